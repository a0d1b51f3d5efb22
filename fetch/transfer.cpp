#include "fetch/transfer.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>

#include <climits>

namespace {
bool IsWebScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

const QByteArray UserAgent = "Mozilla/4.0 (compatible; gathro)";

bool IsRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A Location value as servers send it: bytes outside printable ASCII are escaped first, so
// that a raw Shift_JIS path survives as the same bytes.
QUrl LocationUrl(const QByteArray &value)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray escaped;
    escaped.reserve(value.size());
    for (const char c : value) {
        const auto b = uchar(c);
        if (b <= 0x20 || b >= 0x7f) {
            escaped += '%';
            escaped += hex[b >> 4];
            escaped += hex[b & 15];
        } else {
            escaped += c;
        }
    }
    return QUrl::fromEncoded(escaped, QUrl::TolerantMode);
}

QByteArray PlainRequest(const QUrl &url)
{
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port(80) != 80)
        host += ':' + QByteArray::number(url.port());
    QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nUser-Agent: " + UserAgent
                         + "\r\nAccept: */*\r\nAccept-Encoding: gzip, deflate\r\n";
    if (!url.userName().isEmpty()) {
        const QByteArray credentials = url.userName(QUrl::FullyDecoded).toUtf8() + ':'
                                       + url.password(QUrl::FullyDecoded).toUtf8();
        request += "Authorization: Basic " + credentials.toBase64() + "\r\n";
    }
    request += "Connection: close\r\n\r\n";
    return request;
}
} // namespace

InetTransfer::InetTransfer(QObject *parent)
    : QObject(parent), m_nam(new QNetworkAccessManager(this))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &InetTransfer::onTimeout);
    // A connection opened ahead is kept only as long as the next request of a walk takes
    // to come; a server is not held open for a fetch by hand that may never follow.
    m_spareTimer.setSingleShot(true);
    m_spareTimer.setInterval(2000);
    connect(&m_spareTimer, &QTimer::timeout, this, &InetTransfer::dropSpare);
}

InetTransfer::~InetTransfer()
{
    drop();
    dropSpare();
}

void InetTransfer::setRequestTimeout(int seconds)
{
    m_timeoutSeconds = seconds;
}

void InetTransfer::setMaxBytes(qint64 bytes)
{
    m_maxBytes = qMax<qint64>(0, bytes);
}

void InetTransfer::setMaxRedirects(int count)
{
    m_maxRedirects = qMax(0, count);
}

bool InetTransfer::busy() const
{
    return !m_reply.isNull() || !m_socket.isNull();
}

bool InetTransfer::Execute(const QString &text)
{
    Cancel();
    const QUrl url(text.trimmed(), QUrl::TolerantMode);
    if (!url.isValid() || url.isRelative() || !IsWebScheme(url) || url.host().isEmpty())
        return false;
    m_redirects = 0;
    const quint64 attempt = m_attempt;
    if (m_timeoutSeconds > 0)
        m_timer.start(int(qMin<qint64>(qint64(m_timeoutSeconds) * 1000, INT_MAX)));
    // The first state comes before any that the connection brings (a plain connection to
    // an address reports its own states at once).
    emit StateChanged(1);
    if (m_attempt == attempt)
        startRequest(url);
    return true;
}

void InetTransfer::startRequest(const QUrl &url)
{
    if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0) {
        startPlain(url);
        return;
    }
    QNetworkRequest request(url);
    // Redirects are followed here, not by the network layer, so that every hop is vetted
    // (only http and https) and counted.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setHeader(QNetworkRequest::UserAgentHeader, UserAgent);
    // The transfer itself stops at maxBytes, so a compressed body is only inflated that far.
    // The network layer's own guard would inflate the whole body ahead to measure it, and
    // refuses a dense one (a thousand to one) as a bomb: the page would be lost.
    request.setDecompressedSafetyCheckThreshold(-1);

    QNetworkReply *reply = m_nam->get(request);
    m_reply = reply;
    // Without a bounded read buffer the network layer reads (and inflates) ahead without limit.
    reply->setReadBufferSize(65536);
    connect(reply, &QNetworkReply::socketStartedConnecting, this, [this, reply] {
        for (int state : {2, 3}) {
            if (m_reply != reply)
                return;
            emit StateChanged(state);
        }
    });
    connect(reply, &QNetworkReply::requestSent, this, [this, reply] {
        for (int state : {4, 5, 6}) {
            if (m_reply != reply)
                return;
            emit StateChanged(state);
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, &InetTransfer::onReadyRead);
    connect(reply, &QNetworkReply::errorOccurred, this, &InetTransfer::onErrorOccurred);
    connect(reply, &QNetworkReply::finished, this, &InetTransfer::onFinished);
}

void InetTransfer::Cancel()
{
    ++m_attempt;
    drop();
    m_body.clear();
    m_readPos = 0;
}

QByteArray InetTransfer::GetChunk(int size)
{
    if (busy() || size <= 0 || m_readPos >= m_body.size())
        return QByteArray();
    const QByteArray piece = m_body.mid(m_readPos, size);
    m_readPos += piece.size();
    return piece;
}

QUrl InetTransfer::redirectTarget() const
{
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
        return QUrl();
    const QUrl location = m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    return location.isEmpty() ? QUrl() : m_reply->url().resolved(location);
}

void InetTransfer::onReadyRead()
{
    if (!m_reply || sender() != m_reply)
        return;
    if (!redirectTarget().isEmpty()) {
        m_reply->readAll();   // the body of a redirect is not the page
        return;
    }
    const qint64 room = m_maxBytes - m_body.size();
    if (room > 0)
        m_body += m_reply->read(room);
    // Holding all that the reader can take, stop receiving: the rest of the body is never read.
    if (m_body.size() >= m_maxBytes) {
        if (m_reply->error() == QNetworkReply::NoError || deliveredStatus())
            complete();
        else
            fail();
    }
}

void InetTransfer::onFinished()
{
    if (!m_reply || sender() != m_reply)
        return;
    const QUrl next = redirectTarget();
    if (!next.isEmpty()) {
        follow(next);
        return;
    }
    if ((m_reply->error() == QNetworkReply::NoError || deliveredStatus()) && !cutShort()) {
        const qint64 room = m_maxBytes - m_body.size();
        if (room > 0)
            m_body += m_reply->read(room);
        complete();
    } else {
        fail();
    }
}

// A failure that is no error status of the server ends the attempt here: after some of
// them (a body that cannot be inflated) the network layer never reports the reply finished,
// and the attempt would wait for its whole time-out.
void InetTransfer::onErrorOccurred()
{
    if (!m_reply || sender() != m_reply || deliveredStatus())
        return;
    fail();
}

// Every hop is vetted: only http and https, and at most maxRedirects of them.
bool InetTransfer::follow(const QUrl &next)
{
    if (!next.isValid() || !IsWebScheme(next) || next.host().isEmpty() || ++m_redirects > m_maxRedirects) {
        fail();
        return false;
    }
    dropReply();
    dropSocket();
    m_body.clear();
    startRequest(next);
    return true;
}

void InetTransfer::startPlain(const QUrl &url, bool useSpare)
{
    const QString host = url.host();
    const quint16 port = quint16(url.port(80));
    QTcpSocket *socket = useSpare ? takeSpare(host, port) : nullptr;
    m_onSpare = socket != nullptr;
    if (!socket) {
        socket = new QTcpSocket(this);
        socket->setProxy(QNetworkProxy::NoProxy);
        // The socket stops reading from the connection while this much waits unread.
        socket->setReadBufferSize(65536);
    }
    m_socket = socket;
    m_plainUrl = url;
    m_connecting = false;
    m_received = 0;
    m_reader.reset(m_maxBytes);
    connect(socket, &QAbstractSocket::stateChanged, this, &InetTransfer::onPlainState);
    connect(socket, &QAbstractSocket::connected, this, &InetTransfer::onPlainConnected);
    connect(socket, &QIODevice::bytesWritten, this, &InetTransfer::onPlainWritten);
    connect(socket, &QIODevice::readyRead, this, &InetTransfer::onPlainRead);
    connect(socket, &QAbstractSocket::disconnected, this, &InetTransfer::onPlainClosed);
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
        if (m_socket != socket)
            return;
        if (error == QAbstractSocket::RemoteHostClosedError)
            onPlainClosed();
        else if (!retryOffSpare())
            fail();
    });
    if (!m_onSpare) {
        socket->connectToHost(host, port);
        return;
    }
    // Opened ahead: its states so far are reported now.
    m_connecting = true;
    for (int state : {2, 3}) {
        emit StateChanged(state);
        if (m_socket != socket)
            return;
    }
    if (socket->state() == QAbstractSocket::ConnectedState)
        sendPlainRequest();
}

void InetTransfer::onPlainState()
{
    QTcpSocket *socket = m_socket;
    if (!socket || sender() != socket || m_connecting || socket->state() != QAbstractSocket::ConnectingState)
        return;
    m_connecting = true;
    for (int state : {2, 3}) {
        if (m_socket != socket)
            return;
        emit StateChanged(state);
    }
}

void InetTransfer::onPlainConnected()
{
    if (!m_socket || sender() != m_socket)
        return;
    sendPlainRequest();
}

void InetTransfer::sendPlainRequest()
{
    QTcpSocket *socket = m_socket;
    emit StateChanged(4);
    if (m_socket != socket)
        return;
    const QByteArray request = PlainRequest(m_plainUrl);
    m_requestLeft = request.size();
    emit StateChanged(5);
    if (m_socket != socket)
        return;
    socket->write(request);
    // Sent now rather than on the next pass of the event loop.
    socket->flush();
}

void InetTransfer::onPlainWritten(qint64 bytes)
{
    if (!m_socket || sender() != m_socket || m_requestLeft <= 0)
        return;
    m_requestLeft -= bytes;
    if (m_requestLeft <= 0)
        emit StateChanged(6);
}

void InetTransfer::onPlainRead()
{
    QTcpSocket *socket = m_socket;
    if (!socket)
        return;
    char buffer[65536];
    while (m_socket == socket) {
        const qint64 n = socket->read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        m_received += n;
        const HttpResponseReader::State state = m_reader.feed(buffer, n);
        if (state == HttpResponseReader::State::Head)
            continue;
        plainProgress();
        if (state != HttpResponseReader::State::Body)
            return;
    }
}

void InetTransfer::onPlainClosed()
{
    QTcpSocket *socket = m_socket;
    if (!socket)
        return;
    onPlainRead();   // what arrived before the end still counts
    if (m_socket != socket)
        return;
    if (retryOffSpare())
        return;
    m_reader.finish();
    plainProgress();
}

// A connection opened ahead that the server closed before answering anything says
// nothing about the page: the request goes again over a new connection.
bool InetTransfer::retryOffSpare()
{
    if (!m_onSpare || m_received > 0)
        return false;
    const QUrl url = m_plainUrl;
    dropSocket();
    startPlain(url, false);
    return true;
}

// Opens a connection to the server of the page just read, for the next request: a walk
// asks the same server again at once, and the connection is then already there.
void InetTransfer::openSpare(const QUrl &url)
{
    dropSpare();
    auto *socket = new QTcpSocket(this);
    socket->setProxy(QNetworkProxy::NoProxy);
    socket->setReadBufferSize(65536);
    m_spare = socket;
    m_spareHost = url.host();
    m_sparePort = quint16(url.port(80));
    // Anything from the server before a request, or the end, makes it useless.
    connect(socket, &QIODevice::readyRead, this, &InetTransfer::dropSpare);
    connect(socket, &QAbstractSocket::disconnected, this, &InetTransfer::dropSpare);
    connect(socket, &QAbstractSocket::errorOccurred, this, &InetTransfer::dropSpare);
    m_spareTimer.start();
    socket->connectToHost(m_spareHost, m_sparePort);
}

// The connection opened ahead, when it leads to host and port and may still be used.
QTcpSocket *InetTransfer::takeSpare(const QString &host, quint16 port)
{
    QTcpSocket *socket = m_spare;
    if (!socket)
        return nullptr;
    const bool usable = host == m_spareHost && port == m_sparePort && socket->bytesAvailable() == 0
                        && (socket->state() == QAbstractSocket::ConnectedState
                            || socket->state() == QAbstractSocket::ConnectingState);
    if (!usable) {
        dropSpare();
        return nullptr;
    }
    m_spare = nullptr;
    m_spareTimer.stop();
    disconnect(socket, nullptr, this, nullptr);
    return socket;
}

void InetTransfer::dropSpare()
{
    m_spareTimer.stop();
    if (QTcpSocket *socket = m_spare) {
        m_spare = nullptr;
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        socket->deleteLater();
    }
}

// Acts on what the response has shown so far: a redirect as soon as its header block is
// in, the page once complete, a broken response at once.
void InetTransfer::plainProgress()
{
    using State = HttpResponseReader::State;
    const State state = m_reader.state();
    if (state == State::Failed) {
        fail();
        return;
    }
    if (state == State::Head)
        return;
    if (IsRedirect(m_reader.status())) {
        const QByteArray location = m_reader.header("Location");
        if (!location.isEmpty()) {
            follow(m_plainUrl.resolved(LocationUrl(location)));
            return;
        }
    }
    if (state == State::Complete) {
        m_body = m_reader.takeBody();
        complete();
    }
}

void InetTransfer::onTimeout()
{
    if (busy())
        fail();
}

// A server's answer with an error status still carries a page; only transport failures
// (refused, reset, cut short, timed out) fail the attempt.
bool InetTransfer::deliveredStatus() const
{
    // A content error under a success status is the network layer's, not the server's.
    if (!m_reply || m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() < 400)
        return false;
    switch (m_reply->error()) {
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

// The network layer sometimes reports a connection broken mid-body as a normal end; an
// uncompressed body shorter than its Content-Length is a broken transfer all the same.
bool InetTransfer::cutShort() const
{
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (!length.isValid())
        return false;
    const QByteArray encoding = m_reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return false;
    return m_body.size() + m_reply->bytesAvailable() < length.toLongLong();
}

void InetTransfer::fail()
{
    drop();
    m_body.clear();
    m_readPos = 0;
    emit StateChanged(11);
}

void InetTransfer::complete()
{
    const bool plain = !m_socket.isNull();
    const QUrl url = m_plainUrl;
    drop();
    m_readPos = 0;
    if (plain)
        openSpare(url);
    emit StateChanged(12);
}

void InetTransfer::drop()
{
    m_timer.stop();
    dropReply();
    dropSocket();
}

void InetTransfer::dropSocket()
{
    if (QTcpSocket *socket = m_socket) {
        m_socket = nullptr;
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        socket->deleteLater();
    }
    m_requestLeft = 0;
}

void InetTransfer::dropReply()
{
    if (QNetworkReply *reply = m_reply) {
        m_reply = nullptr;
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
}
