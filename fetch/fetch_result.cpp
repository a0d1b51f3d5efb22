/*
 * Helpers for reading a fetch's outcome: a fixed phrase for each Failure, a test of whether a
 * Content-Type names readable text, and the conversion of a Retry-After header into seconds. Each
 * is a pure function of its arguments, and RetryAfterSeconds takes the current time as a parameter
 * instead of reading the clock.
 */
#include "fetch/fetch_result.h"

#include <climits>

namespace Fetch {

QString FailureText(Failure failure)
{
    switch (failure) {
    case Failure::None: return QStringLiteral("delivered");
    case Failure::BadAddress: return QStringLiteral("bad address");
    case Failure::HostNotFound: return QStringLiteral("host not found");
    case Failure::Refused: return QStringLiteral("refused");
    case Failure::TimedOut: return QStringLiteral("timed out");
    case Failure::Broken: return QStringLiteral("broken");
    case Failure::TooManyRedirects: return QStringLiteral("too many redirects");
    case Failure::RedirectRefused: return QStringLiteral("redirect refused");
    case Failure::HeaderTooLarge: return QStringLiteral("header too large");
    case Failure::BadResponse: return QStringLiteral("bad response");
    case Failure::Tls: return QStringLiteral("TLS failure");
    case Failure::Proxy: return QStringLiteral("proxy failure");
    case Failure::Cancelled: return QStringLiteral("cancelled");
    // Other, and any value outside the listed cases, falls through to the generic phrase below.
    case Failure::Other: break;
    }
    return QStringLiteral("failed");
}

bool IsTextType(const QByteArray &contentType)
{
    QByteArray type = contentType;
    // Parameters after the first ';' are dropped before comparing, so "Text/HTML; charset=utf-8"
    // becomes "text/html" and counts as text.
    const qsizetype semicolon = type.indexOf(';');
    if (semicolon >= 0)
        type.truncate(semicolon);
    type = type.trimmed().toLower();
    if (type.isEmpty() || type.startsWith("text/"))
        return true;
    if (!type.startsWith("application/"))
        return false;
    // Skips the 12 characters of "application/". For "application/rss+xml" the subtype is
    // "rss+xml", which passes the "+xml" test.
    const QByteArrayView sub = QByteArrayView(type).sliced(12);
    return sub == "xhtml+xml" || sub.endsWith("+xml") || sub == "xml" || sub == "json" || sub.endsWith("+json")
           || sub == "javascript" || sub == "x-javascript" || sub == "ecmascript";
}

int RetryAfterSeconds(QByteArrayView value, const QDateTime &now)
{
    const QByteArray text = value.trimmed().toByteArray();
    if (text.isEmpty())
        return -1;
    // Only an unsigned run of digits is delta-seconds. Anything with a sign, blank or letter, such
    // as "-5", is tried as a date instead.
    bool digits = true;
    for (const char c : text)
        digits = digits && c >= '0' && c <= '9';
    if (digits) {
        bool ok = false;
        const qlonglong n = text.toLongLong(&ok);
        // A count too long for a qlonglong makes toLongLong fail, and that is read as the largest
        // wait. A valid count above INT_MAX is clamped the same way.
        return ok ? int(qMin<qlonglong>(n, INT_MAX)) : INT_MAX;
    }
    // HTTP dates name their zone "GMT", which the RFC 2822 reader takes as a numeric zone.
    QString date = QString::fromLatin1(text);
    if (date.endsWith(QLatin1String(" GMT")) || date.endsWith(QLatin1String(" UTC")))
        date = date.chopped(4) + QLatin1String(" +0000");
    const QDateTime at = QDateTime::fromString(date, Qt::RFC2822Date);
    if (!at.isValid())
        return -1;
    // A far future date is capped at INT_MAX, just as a past one is raised to 0.
    return int(qBound<qint64>(0, now.secsTo(at), qint64(INT_MAX)));
}

} // namespace Fetch
