/*
 * Runs http and https requests through one curl multi handle driven by the Qt event loop. Start
 * builds an easy handle whose private data is a Request, and curl's callbacks record progress,
 * headers and body into that Request. onSocket and onTimer turn curl's socket and timeout wishes
 * into socket notifiers and one single-shot timer, and each firing goes through act. act calls
 * multi_socket_action, then collect moves finished requests from active to finished, then report
 * emits state steps and results once curl has returned. Requests that cannot start skip curl and
 * go straight to finished, signalled by a queued call.
 */
#include "fetch/curl_transfer.h"

#include <QHash>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include "fetch/curl_api.h"

#include <climits>
#include <map>
#include <mutex>

namespace {

// Loaded by the first transfer made; the calls below run only once it has been.
const CurlApi *Curl()
{
    // Returns null if loading failed. Callers here run only when a multi handle exists, and the
    // constructor makes one only after Get succeeded.
    return CurlApi::Get();
}

QUrl WebUrl(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QUrl();
    return url;
}

QByteArray Env(const char *name)
{
    return qgetenv(name).trimmed();
}

// Whether curl sends a request for url to a proxy taken from the environment: the same
// variables in the same order as curl reads them. Only used to name a failure.
bool EnvProxyFor(const QUrl &url)
{
    // Only https also tries the upper-case HTTPS_PROXY; plain http reads only http_proxy before
    // the all_proxy pair.
    const bool https = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    QByteArray proxy = https ? Env("https_proxy") : Env("http_proxy");
    if (proxy.isEmpty() && https)
        proxy = Env("HTTPS_PROXY");
    if (proxy.isEmpty())
        proxy = Env("all_proxy");
    if (proxy.isEmpty())
        proxy = Env("ALL_PROXY");
    if (proxy.isEmpty())
        return false;
    QByteArray noProxy = Env("no_proxy");
    if (noProxy.isEmpty())
        noProxy = Env("NO_PROXY");
    if (noProxy == "*")
        return false;
    const QByteArray host = url.host().toLower().toUtf8();
    for (QByteArray entry : noProxy.split(',')) {
        entry = entry.trimmed().toLower();
        if (entry.startsWith('.'))
            entry.remove(0, 1);
        if (!entry.isEmpty() && (host == entry || host.endsWith('.' + entry)))
            return false;
    }
    return true;
}

QByteArray DefaultUserAgent()
{
    return QByteArrayLiteral("gathro/" GATHRO_VERSION);
}

// An empty result leaves CAINFO unset in Start, so curl uses its built-in default.
QByteArray DefaultCaFile()
{
    QByteArray file = Env("CURL_CA_BUNDLE");
    if (file.isEmpty())
        file = Env("SSL_CERT_FILE");
    return file;
}

// One running transfer. It is owned through the active map and deleted in discard, and it reaches
// curl's callbacks as their user pointer. error is curl's error buffer, so it must live as long as
// the easy handle.
struct Request
{
    quint64 id = 0;
    CURL *easy = nullptr;
    Fetch::Limits limits;
    Fetch::Result result;
    char error[CURL_ERROR_SIZE] = {};
    bool viaProxy = false;

    // The header block of the response being read.
    qint64 headerBytes = 0;
    // These block fields are reset at each status line, so after a redirect or an interim answer
    // only the latest block counts. blockRetryAfter stays -1 when there is no Retry-After.
    QByteArray blockType;
    bool blockHasLocation = false;
    int blockRetryAfter = -1;

    bool full = false;            // the body holds maxBytes
    bool skipped = false;         // textOnly and the final type is no text
    bool headerTooLarge = false;
    bool headersDone = false;     // the final response's header block has ended
    bool socketOpened = false;
    bool connected = false;
    bool answered = false;
    // report raises this one step at a time up to reached(), so every state number in between is
    // signalled in order.
    int reported = 0;             // the last state signalled
};

// A result waiting to be signalled. report first emits the states from reported+1 up to reached,
// then Finished, so listeners see each step even when a request ends within one curl call.
struct Ended
{
    Fetch::Result result;
    int reported = 0;   // states signalled so far...
    int reached = 0;    // ...and the state the request got to
};

// Notifiers are created lazily per direction, so either pointer may be null.
struct Watch
{
    QSocketNotifier *read = nullptr;
    QSocketNotifier *write = nullptr;
};

} // namespace

struct CurlTransfer::Private
{
    QString loadError;   // why libcurl is not there, when it is not
    CurlTransfer *q = nullptr;
    CurlOptions options;
    QByteArray userAgent;
    QByteArray caFile;
    QByteArray proxy;
    CURLM *multi = nullptr;
    CURLSH *share = nullptr;
    QTimer *timer = nullptr;
    QHash<curl_socket_t, Watch> watches;
    std::map<quint64, Request *> active;
    std::map<quint64, Ended> finished;   // reported once curl has returned
    // Ids start at 1 and are never reused within one object.
    quint64 lastId = 0;
    // Keeps at most one queued report pending at a time.
    bool reportPosted = false;

    static int onSocket(CURL *, curl_socket_t socket, int what, void *user, void *)
    {
        static_cast<Private *>(user)->watch(socket, what);
        return 0;
    }

    // A negative ms stops the timer. Otherwise the value is clamped to INT_MAX because QTimer
    // takes an int, and 0 fires on the next event loop pass.
    static int onTimer(CURLM *, long ms, void *user)
    {
        QTimer *timer = static_cast<Private *>(user)->timer;
        if (ms < 0)
            timer->stop();
        else
            timer->start(int(qMin<long>(ms, INT_MAX)));
        return 0;
    }

    // Gets one header line with its line ending. Returning a count other than length makes curl
    // abort the transfer with a write error.
    static size_t onHeader(char *data, size_t size, size_t count, void *user)
    {
        auto *r = static_cast<Request *>(user);
        const size_t length = size * count;
        const QByteArrayView line(data, qsizetype(length));
        r->answered = true;
        // A new status line opens a new header block, as after a redirect or an interim answer.
        if (line.startsWith("HTTP/")) {
            r->headerBytes = 0;
            r->blockType.clear();
            r->blockHasLocation = false;
            r->blockRetryAfter = -1;
        }
        r->headerBytes += qint64(length);
        // The whole block is counted, not one line. Going past kMaxHeaderBytes aborts, and finish
        // reports HeaderTooLarge for it, since curl sees only a write error.
        if (r->headerBytes > kMaxHeaderBytes) {
            r->headerTooLarge = true;
            return 0;
        }
        const QByteArrayView text = line.trimmed();
        // The blank line ends the block. endOfBlock refusing it stops the transfer before any body
        // arrives.
        if (text.isEmpty())
            return endOfBlock(r) ? length : 0;
        const qsizetype colon = text.indexOf(':');
        // Lines with no colon, or starting with one, such as the status line, are passed through
        // unread.
        if (colon <= 0)
            return length;
        // Names are lowered so the matches below ignore case.
        const QByteArray name = text.first(colon).trimmed().toByteArray().toLower();
        const QByteArrayView value = text.sliced(colon + 1).trimmed();
        if (name == "content-type")
            r->blockType = value.toByteArray().toLower();
        else if (name == "location" && !value.isEmpty())
            r->blockHasLocation = true;
        else if (name == "retry-after")
            r->blockRetryAfter = Fetch::RetryAfterSeconds(value, QDateTime::currentDateTimeUtc());
        return length;
    }

    // The end of a header block: the final response's type is known here, so a response
    // that is no text ends before its body.
    static bool endOfBlock(Request *r)
    {
        long code = 0;
        Curl()->easy_getinfo(r->easy, CURLINFO_RESPONSE_CODE, &code);
        if (code < 200)
            return true;   // an interim answer, or a proxy's tunnel
        // A 3xx without Location falls through and is treated as the final response.
        if (code >= 300 && code < 400 && r->blockHasLocation)
            return true;   // curl follows it (or fails for too many)
        r->result.contentType = r->blockType;
        r->result.retryAfterSeconds = r->blockRetryAfter;
        r->headersDone = true;
        if (r->limits.textOnly && !Fetch::IsTextType(r->blockType)) {
            r->skipped = true;
            // This refusal surfaces as CURLE_WRITE_ERROR, which finish treats as success with
            // skippedBody set.
            return false;
        }
        return true;
    }

    static size_t onWrite(char *data, size_t size, size_t count, void *user)
    {
        auto *r = static_cast<Request *>(user);
        const size_t length = size * count;
        r->answered = true;
        if (r->skipped)
            return 0;
        QByteArray &body = r->result.body;
        // maxBytes is clamped to at least 0 in Start. For example, with maxBytes 100, a body of 90
        // and a chunk of 30, room is 10, so 10 bytes are appended, the body reaches 100, full is
        // set and 0 is returned. With maxBytes 0, nothing is appended and the first non-empty
        // chunk sets full.
        const qint64 room = r->limits.maxBytes - body.size();
        if (room > 0)
            body.append(data, qsizetype(qMin<qint64>(room, qint64(length))));
        // Holding all that is wanted, the transfer stops: the rest is never read or inflated.
        if (body.size() >= r->limits.maxBytes && length > 0) {
            r->full = true;
            return 0;
        }
        return length;
    }

    // Only marks progress for reached(); returning OK lets curl go on using the socket.
    static int onSockopt(void *user, curl_socket_t, curlsocktype)
    {
        static_cast<Request *>(user)->socketOpened = true;
        return CURL_SOCKOPT_OK;
    }

    static int onPrereq(void *user, char *, char *, int, int)
    {
        static_cast<Request *>(user)->connected = true;
        return CURL_PREREQFUNC_OK;
    }

    // CURL_POLL_REMOVE means curl is done with the socket, so both notifiers go. Otherwise the
    // entry is created if needed, and each direction is switched on or off from the IN and OUT
    // bits, so INOUT enables both.
    void watch(curl_socket_t socket, int what)
    {
        if (what == CURL_POLL_REMOVE) {
            const auto it = watches.find(socket);
            if (it == watches.end())
                return;
            drop(it->read);
            drop(it->write);
            watches.erase(it);
            return;
        }
        Watch &w = watches[socket];
        setWanted(w.read, socket, QSocketNotifier::Read, what & CURL_POLL_IN);
        setWanted(w.write, socket, QSocketNotifier::Write, what & CURL_POLL_OUT);
    }

    // A notifier is made only when first wanted, parented to q so it dies with the object.
    // Afterwards it is only enabled or disabled and reused. Its activation tells curl which
    // direction is ready.
    void setWanted(QSocketNotifier *&notifier, curl_socket_t socket, QSocketNotifier::Type type, bool wanted)
    {
        if (!notifier && !wanted)
            return;
        if (!notifier) {
            notifier = new QSocketNotifier(qintptr(socket), type, q);
            const int event = type == QSocketNotifier::Read ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
            QObject::connect(notifier, &QSocketNotifier::activated, q, [this, socket, event] { act(socket, event); });
        }
        notifier->setEnabled(wanted);
    }

    // The notifier may be the one whose signal is running, and its descriptor may come back
    // for a new socket at once: it is switched off now and deleted later.
    static void drop(QSocketNotifier *notifier)
    {
        if (!notifier)
            return;
        notifier->setEnabled(false);
        notifier->deleteLater();
    }

    void act(curl_socket_t socket, int event)
    {
        // A slot run by report may delete the CurlTransfer, so report checks self before each
        // step.
        QPointer<CurlTransfer> self(q);
        int running = 0;
        Curl()->multi_socket_action(multi, socket, event, &running);
        collect();
        report(self);
    }

    // The state a request has got to, from what curl's callbacks saw.
    static int reached(const Request *r)
    {
        // A socket being opened gives 3, a finished connect gives 5, and a sent request or any
        // answer byte gives 6; otherwise the state is 1. Because report steps by one, 2 and 4 are
        // signalled on the way to 3 and 5.
        int state = 1;
        if (r->socketOpened)
            state = 3;
        if (r->connected)
            state = 5;
        long sent = 0;
        if (r->connected && Curl()->easy_getinfo(r->easy, CURLINFO_REQUEST_SIZE, &sent) == CURLE_OK && sent > 0)
            state = 6;
        if (r->answered)
            state = 6;
        return state;
    }

    void collect()
    {
        int left = 0;
        // Drains curl's messages; only CURLMSG_DONE ends a request. The Request comes back through
        // CURLINFO_PRIVATE, which Start set.
        while (CURLMsg *msg = Curl()->multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            CURL *easy = msg->easy_handle;
            const CURLcode code = msg->data.result;
            Request *r = nullptr;
            Curl()->easy_getinfo(easy, CURLINFO_PRIVATE, &r);
            if (r)
                finish(r, code);
        }
    }

    void finish(Request *r, CURLcode code)
    {
        Fetch::Result &result = r->result;
        long status = 0;
        // Status and final URL are read here because discard below frees the easy handle.
        Curl()->easy_getinfo(r->easy, CURLINFO_RESPONSE_CODE, &status);
        result.status = int(status);
        char *url = nullptr;
        if (Curl()->easy_getinfo(r->easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url)
            result.finalUrl = QString::fromUtf8(url);
        // Our own refusal in onWrite or endOfBlock shows up as CURLE_WRITE_ERROR, and that counts
        // as success when the body was full or skipped.
        if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && (r->full || r->skipped))) {
            result.failure = Fetch::Failure::None;
            if (r->skipped) {
                result.skippedBody = true;
                result.body.clear();
            }
        } else {
            // headerTooLarge is checked first because curl saw only the write error from
            // onHeader's refusal.
            result.failure = r->headerTooLarge ? Fetch::Failure::HeaderTooLarge : failureOf(r, code);
            result.detail = QString::fromUtf8(r->error[0] ? r->error : Curl()->easy_strerror(code)).trimmed();
            if (result.failure == Fetch::Failure::HeaderTooLarge)
                result.detail = QStringLiteral("header block over %1 bytes (%2)").arg(kMaxHeaderBytes).arg(result.detail);
            // On failure the body is cleared, so partial data never reaches Finished.
            result.body.clear();
        }
        // reached is taken before discard, because it may query the easy handle.
        Ended &f = finished[r->id];
        f.reported = r->reported;
        f.reached = reached(r);
        f.result = std::move(result);
        active.erase(r->id);
        discard(r);
    }

    Fetch::Failure failureOf(Request *r, CURLcode code) const
    {
        using F = Fetch::Failure;
        long proxyCode = 0;
        // A proxy answer of 300 or more to the tunnel request means the proxy refused, whatever
        // code curl gave, so this is checked before the switch.
        Curl()->easy_getinfo(r->easy, CURLINFO_HTTP_CONNECTCODE, &proxyCode);
        if (r->viaProxy && proxyCode >= 300)
            return F::Proxy;
        switch (code) {
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            // The address itself was vetted before the start: after a redirect status this
            // is where it led; otherwise the answer was no HTTP (curl takes it for HTTP/0.9).
            return r->result.status >= 300 && r->result.status < 400 ? F::RedirectRefused : F::BadResponse;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_PROXY:
            return F::Proxy;
        case CURLE_COULDNT_RESOLVE_HOST:
            return F::HostNotFound;
        case CURLE_COULDNT_CONNECT:
            return r->viaProxy ? F::Proxy : F::Refused;
        case CURLE_OPERATION_TIMEDOUT:
            return F::TimedOut;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return F::Broken;
        case CURLE_TOO_MANY_REDIRECTS:
            return F::TooManyRedirects;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
            return F::BadResponse;
        case CURLE_OUT_OF_MEMORY:
            // Before the header block ends this is curl's own cap on one header line.
            return r->headersDone ? F::Other : F::HeaderTooLarge;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CLIENTCERT:
        case CURLE_USE_SSL_FAILED:
            return F::Tls;
        default:
            return F::Other;
        }
    }

    // The handle leaves the multi before it is freed. The Request is deleted here, so callers must
    // already have removed it from active or stopped reading that map.
    void discard(Request *r)
    {
        Curl()->multi_remove_handle(multi, r->easy);
        Curl()->easy_cleanup(r->easy);
        delete r;
    }

    void postReport()
    {
        // Coalesces: many Starts in one pass cause one queued report.
        if (reportPosted)
            return;
        reportPosted = true;
        QMetaObject::invokeMethod(
            q,
            [this, self = QPointer<CurlTransfer>(q)] {
                // The flag is cleared before reporting, so a slot calling Start can post again.
                reportPosted = false;
                report(self);
            },
            Qt::QueuedConnection);
    }

    // Signals what happened since the last report. A slot may start, cancel or delete
    // anything, so every step looks again.
    void report(const QPointer<CurlTransfer> &self)
    {
        // The ids are copied first because emitting may start, cancel or finish requests and so
        // change active.
        QList<quint64> ids;
        for (const auto &[id, r] : active)
            ids << id;
        for (const quint64 id : ids) {
            for (;;) {
                if (!self)
                    return;
                const auto it = active.find(id);
                if (it == active.end())
                    break;
                Request *r = it->second;
                if (r->reported >= reached(r))
                    break;
                emit q->StateChanged(id, ++r->reported);
            }
        }
        // The lowest id is always taken. The result is moved out and the entry erased before
        // Finished is emitted, so a slot that cancels or starts requests sees consistent maps.
        while (self && !finished.empty()) {
            const auto it = finished.begin();
            const quint64 id = it->first;
            Ended &f = it->second;
            if (f.reported < f.reached) {
                emit q->StateChanged(id, ++f.reported);
                continue;
            }
            const Fetch::Result result = std::move(f.result);
            finished.erase(it);
            emit q->Finished(id, result);
        }
    }
};

CurlTransfer::CurlTransfer(const CurlOptions &options, QObject *parent) : Transfer(parent), d(new Private)
{
    // Registered so Fetch::Result can travel through queued connections.
    qRegisterMetaType<Fetch::Result>();
    d->q = this;
    d->options = options;
    d->userAgent = options.userAgent.isEmpty() ? DefaultUserAgent() : options.userAgent;
    d->caFile = options.caFile.isEmpty() ? DefaultCaFile() : options.caFile.toLocal8Bit();
    d->proxy = options.proxy.trimmed().toUtf8();
    d->timer = new QTimer(this);
    d->timer->setSingleShot(true);
    // Timer expiry is reported to curl as a timeout on no socket.
    connect(d->timer, &QTimer::timeout, this, [this] { d->act(CURL_SOCKET_TIMEOUT, 0); });

    // Without the library every request fails at once, saying why.
    if (!CurlApi::Get(&d->loadError))
        return;
    d->multi = Curl()->multi_init();
    Curl()->multi_setopt(d->multi, CURLMOPT_SOCKETFUNCTION, &Private::onSocket);
    Curl()->multi_setopt(d->multi, CURLMOPT_SOCKETDATA, d.get());
    Curl()->multi_setopt(d->multi, CURLMOPT_TIMERFUNCTION, &Private::onTimer);
    Curl()->multi_setopt(d->multi, CURLMOPT_TIMERDATA, d.get());
    // Limits are clamped to at least 1. The connection cache size follows the total limit.
    Curl()->multi_setopt(d->multi, CURLMOPT_MAX_HOST_CONNECTIONS, long(qMax(1, options.maxHostConnections)));
    Curl()->multi_setopt(d->multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, long(qMax(1, options.maxTotalConnections)));
    Curl()->multi_setopt(d->multi, CURLMOPT_MAXCONNECTS, long(qMax(1, options.maxTotalConnections)));

    // Only this object's thread uses the share, so it needs no locks.
    d->share = Curl()->share_init();
    // Cookies are shared among this object's handles. Setting COOKIEFILE to "" in Start switches
    // the cookie engine on without reading a file.
    Curl()->share_setopt(d->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

CurlTransfer::~CurlTransfer()
{
    if (!d->multi)
        return;
    // Requests still running are freed without any signal, and finished results waiting to be
    // reported are dropped with the object.
    for (const auto &[id, r] : d->active)
        d->discard(r);
    d->active.clear();
    Curl()->multi_cleanup(d->multi);
    Curl()->share_cleanup(d->share);
}

quint64 CurlTransfer::Start(const QString &text, const Fetch::Limits &limits)
{
    // The id is assigned before validation, so even a request that cannot start gets an id and a
    // Finished signal.
    const quint64 id = ++d->lastId;
    const QUrl url = WebUrl(text);
    CURL *easy = url.isEmpty() || !d->multi ? nullptr : Curl()->easy_init();
    if (!easy) {
        Ended &f = d->finished[id];
        // The detail is chosen in order: a bad address first, then the missing library, then curl
        // refusing an easy handle. For example, Start("mailto:x") gives BadAddress.
        f.result.failure = url.isEmpty() ? Fetch::Failure::BadAddress : Fetch::Failure::Other;
        f.result.detail = url.isEmpty() ? QStringLiteral("not an absolute http or https address: ") + text.trimmed()
                          : !d->multi   ? d->loadError
                                        : QStringLiteral("curl could not start a transfer");
        d->postReport();
        return id;
    }

    auto *r = new Request;
    r->id = id;
    r->easy = easy;
    r->limits = limits;
    r->limits.maxBytes = qMax<qint64>(0, limits.maxBytes);
    // Only decides how failureOf names a failure; curl chooses the proxy itself.
    r->viaProxy = !d->proxy.isEmpty() || EnvProxyFor(url);

    // The fragment is dropped because it is never sent to the server.
    Curl()->easy_setopt(easy, CURLOPT_URL, url.toEncoded(QUrl::RemoveFragment).constData());
    Curl()->easy_setopt(easy, CURLOPT_PRIVATE, r);
    Curl()->easy_setopt(easy, CURLOPT_ERRORBUFFER, r->error);
    Curl()->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Redirects to other schemes fail with UNSUPPORTED_PROTOCOL, which failureOf reports as
    // RedirectRefused after a 3xx.
    Curl()->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    Curl()->easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    Curl()->easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    Curl()->easy_setopt(easy, CURLOPT_MAXREDIRS, long(qMax(0, limits.maxRedirects)));
    // A timeout of 0 or less sets no limit. Otherwise seconds become milliseconds, clamped to
    // LONG_MAX.
    if (limits.timeoutSeconds > 0)
        Curl()->easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(qMin<qint64>(qint64(limits.timeoutSeconds) * 1000, LONG_MAX)));
    // An empty string offers every encoding curl supports and decodes the body, so maxBytes counts
    // decoded bytes.
    Curl()->easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    // HTTP/2 is tried only over https. PIPEWAIT prefers waiting to multiplex on an existing
    // connection over opening a new one.
    Curl()->easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
    Curl()->easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
    Curl()->easy_setopt(easy, CURLOPT_USERAGENT, d->userAgent.constData());
    Curl()->easy_setopt(easy, CURLOPT_SHARE, d->share);
    Curl()->easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    if (!d->proxy.isEmpty())
        Curl()->easy_setopt(easy, CURLOPT_PROXY, d->proxy.constData());
    if (!d->caFile.isEmpty())
        Curl()->easy_setopt(easy, CURLOPT_CAINFO, d->caFile.constData());
    Curl()->easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Private::onWrite);
    Curl()->easy_setopt(easy, CURLOPT_WRITEDATA, r);
    Curl()->easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Private::onHeader);
    Curl()->easy_setopt(easy, CURLOPT_HEADERDATA, r);
    Curl()->easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &Private::onSockopt);
    Curl()->easy_setopt(easy, CURLOPT_SOCKOPTDATA, r);
    Curl()->easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Private::onPrereq);
    Curl()->easy_setopt(easy, CURLOPT_PREREQDATA, r);

    d->active[id] = r;
    const CURLMcode added = Curl()->multi_add_handle(d->multi, easy);
    // If the handle cannot join the multi, the request is undone and becomes a finished failure
    // carrying curl's message.
    if (added != CURLM_OK) {
        d->active.erase(id);
        Curl()->easy_cleanup(easy);
        delete r;
        Ended &f = d->finished[id];
        f.result.failure = Fetch::Failure::Other;
        f.result.detail = QString::fromUtf8(Curl()->multi_strerror(added));
    }
    // The first state is signalled from the event loop too, never from inside Start.
    d->postReport();
    return id;
}

// Removes the request without any signal, including a finished result not yet reported, so no
// Finished comes for that id afterwards. An unknown id does nothing.
void CurlTransfer::Cancel(quint64 id)
{
    const auto it = d->active.find(id);
    if (it != d->active.end()) {
        Request *r = it->second;
        d->active.erase(it);
        d->discard(r);
    }
    d->finished.erase(id);
}

int CurlTransfer::InFlight() const
{
    // Counts both running requests and ended ones whose results are not yet signalled.
    return int(d->active.size() + d->finished.size());
}
