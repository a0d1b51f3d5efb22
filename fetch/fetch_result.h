#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>

// What one fetch of one address came to: delivered (with whatever status the server gave:
// an error status with a body is still a page), or failed with its reason.
namespace Fetch {

enum class Failure {
    None,              // delivered
    BadAddress,        // not an absolute http or https URL
    HostNotFound,      // the name did not resolve
    Refused,           // nobody listens there
    TimedOut,          // the whole attempt took longer than its time-out
    Broken,            // the connection was reset or closed before the body ended
    TooManyRedirects,  // more than the allowed number of redirects
    RedirectRefused,   // a redirect to something other than http or https
    HeaderTooLarge,    // the header block passed its cap
    BadResponse,       // not HTTP, or a body that does not decode
    Tls,               // the TLS handshake or the certificate failed
    Proxy,             // the proxy could not be reached or refused the request
    Cancelled,         // ended by the program (Skip, stop)
    Other,
};

// A short English phrase for a reason, as logs and messages show it ("refused", "timed out").
QString FailureText(Failure failure);

// Whether a Content-Type value (any case, parameters allowed) names text a page can be read
// from: text/*, application/xhtml+xml, any +xml, json or javascript. No type at all counts
// as text, since many servers send none for their pages.
bool IsTextType(const QByteArray &contentType);

// A Retry-After value (delta-seconds or an HTTP date) as seconds from now; -1 when it is
// neither. A date in the past is 0.
int RetryAfterSeconds(QByteArrayView value, const QDateTime &now);

struct Limits
{
    qint64 maxBytes = 525312;   // body bytes kept at most; the transfer ends once it holds them
    int timeoutSeconds = 60;    // over the whole attempt; 0 or less: none
    int maxRedirects = 10;
    // A response whose Content-Type is not text ends after its headers, with an empty body.
    bool textOnly = false;
};

struct Result
{
    Failure failure = Failure::Other;
    QString detail;              // the engine's own words, for logs
    int status = 0;              // HTTP status of the last response, 0 when none came
    QString finalUrl;            // after redirects
    QByteArray contentType;      // as the server sent it, lower case, parameters kept
    QByteArray body;             // decoded (gzip, deflate, br), at most maxBytes
    bool skippedBody = false;    // textOnly and the type was not text: body left unread
    int retryAfterSeconds = -1;  // the final response's Retry-After, in seconds; -1 when none

    bool delivered() const { return failure == Failure::None; }
};

} // namespace Fetch

Q_DECLARE_METATYPE(Fetch::Result)
