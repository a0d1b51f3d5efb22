/*
 * Implements the scripted test server. onNewConnection numbers each socket and feeds its bytes to
 * takeRequest, which cuts one request head out of a per-socket buffer and passes it to handle.
 * handle picks the scripted response, records the request and calls answer, either at once or
 * after delayMs. answer writes the status line and headers, then one of several body modes (plain,
 * endless, partial then reset, trickled), and either closes the socket or re-arms it for
 * keep-alive. Per-connection state lives in dynamic socket properties ("buffer", "handled",
 * "connection", "host"), and the static Gzip helpers build gzip members by hand.
 */
#include "support/http_server.h"
#include "support/deflate_bits.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

#include <memory>

namespace {

// kEndlessCap limits m_bytesSent, the total shared by all sockets, not the bytes sent on one
// socket.
constexpr qint64 kEndlessCap = qint64(4) << 30;   // an endless body still stops somewhere
// The endless pump refills a socket only while its write queue holds less than this.
constexpr qint64 kHighWater = 256 * 1024;          // bytes queued per socket while streaming

// Table-driven checksum for the gzip trailer; the table is built once, on the first call. Passing
// an earlier result as crc continues the checksum, so data can be fed in chunks, as GzipOfRepeated
// does.
quint32 Crc32(const char *data, qint64 size, quint32 crc = 0)
{
    static quint32 table[256];
    static bool ready = false;
    if (!ready) {
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        ready = true;
    }
    // Inverting on entry and on exit is what lets a finished result be passed back in as crc for
    // the next chunk.
    crc = ~crc;
    for (qint64 i = 0; i < size; ++i)
        crc = table[(crc ^ quint8(data[i])) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Little-endian: 0x01020304 becomes the bytes 04 03 02 01.
void PutLe32(QByteArray &out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

// Wraps a raw deflate stream in a fixed 10-byte header and an 8-byte trailer holding the checksum
// and the length. The length is kept modulo 2^32, so a size of 5 GiB is written as 1 GiB.
QByteArray GzipMember(const QByteArray &deflate, quint32 crc, qint64 size)
{
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    out += deflate;
    PutLe32(out, crc);
    PutLe32(out, quint32(size & 0xFFFFFFFF));
    return out;
}

// With linger on and a zero timeout, closing the descriptor sends a reset instead of the normal
// close, so the client sees a broken connection rather than an end of stream.
void SetResetOnClose(QTcpSocket *socket)
{
    const linger l{1, 0};
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

} // namespace

TestHttpServer::Response TestHttpServer::Response::ok(const QByteArray &body, const QByteArray &contentType)
{
    Response r;
    r.body = body;
    r.headers.append({QByteArray("Content-Type"), contentType});
    return r;
}

TestHttpServer::Response TestHttpServer::Response::redirect(const QByteArray &location, int status)
{
    Response r;
    r.status = status;
    r.reason = "Found";
    r.headers.append({QByteArray("Location"), location});
    r.body = "moved";
    return r;
}

// Built on ok(), so an error body also carries Content-Type text/html.
TestHttpServer::Response TestHttpServer::Response::error(int status, const QByteArray &reason, const QByteArray &body)
{
    Response r = ok(body);
    r.status = status;
    r.reason = reason;
    return r;
}

TestHttpServer::TestHttpServer(QObject *parent) : QObject(parent)
{
}

// Sockets are children of m_server; abort() drops each one at once, without flushing what is still
// queued.
TestHttpServer::~TestHttpServer()
{
    if (!m_server)
        return;
    const auto sockets = m_server->findChildren<QTcpSocket *>();
    for (QTcpSocket *s : sockets)
        s->abort();
}

bool TestHttpServer::listen()
{
    // Port 0 lets the system pick a free port, which port() reads back. Calling listen again
    // replaces the previous server.
    m_server = std::make_unique<QTcpServer>();
    connect(m_server.get(), &QTcpServer::newConnection, this, &TestHttpServer::onNewConnection);
    return m_server->listen(QHostAddress::LocalHost, 0);
}

bool TestHttpServer::listenTls()
{
    // A missing file yields an empty array rather than an error, and listen() does not check for
    // it.
    const auto read = [](const char *name) {
        QFile f(QStringLiteral(GATHRO_TEST_DATA "/tls/") + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(read("server.pem")));
    config.setPrivateKey(QSslKey(read("server-key.pem"), QSsl::Rsa));
    // Clients are not asked for a certificate.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(config);
    // Connections count once their handshake is done; a client that refuses the
    // certificate never gets that far.
    connect(server.get(), &QSslServer::pendingConnectionAvailable, this, &TestHttpServer::onNewConnection);
    m_server = std::move(server);
    m_tls = true;
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 TestHttpServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QUrl TestHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(port())
                    .arg(path));
}

// Replaces any earlier list for the path but leaves m_counts as it is, so the next request gets
// the entry at the current count.
void TestHttpServer::setResponses(const QString &path, const QList<Response> &responses)
{
    m_responses.insert(path, responses);
}

// Counts the children of m_server that are still in ConnectedState; sockets that have disconnected
// but wait for deleteLater are not counted.
int TestHttpServer::openConnectionCount() const
{
    int n = 0;
    if (!m_server)
        return 0;
    for (const QTcpSocket *socket : m_server->findChildren<QTcpSocket *>()) {
        if (socket->state() == QAbstractSocket::ConnectedState)
            ++n;
    }
    return n;
}

void TestHttpServer::onNewConnection()
{
    // The socket is parented to m_server before openConnectionCount, so the new connection counts
    // toward m_maxOpen. Bytes that arrived before readyRead was connected raise no signal, hence
    // the direct call to takeRequest.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(m_server.get());
        socket->setProperty("connection", m_connections++);
        m_maxOpen = qMax(m_maxOpen, openConnectionCount());
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { takeRequest(socket); });
        if (socket->bytesAvailable() > 0)
            takeRequest(socket);
    }
}

// One request at a time per connection; with keep-alive, what comes meanwhile waits in
// the buffer for the answer to go out.
void TestHttpServer::takeRequest(QTcpSocket *socket)
{
    // The socket's unread bytes are joined to what earlier calls left in the "buffer" property.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    // While an answer is pending, further bytes are kept as the next request only with keep-alive;
    // without it they are dropped.
    if (socket->property("handled").toBool()) {
        if (m_keepAlive)
            socket->setProperty("buffer", buffer);
        return;
    }
    // Only the head up to the blank line is taken; a request body is not parsed and stays in the
    // buffer. Example: "GET / HTTP/1.1\r\nHost: h\r\n\r\nGET /b..." passes the first head to
    // handle and keeps "GET /b..." for later.
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        socket->setProperty("buffer", buffer);
        return;
    }
    socket->setProperty("buffer", buffer.mid(end + 4));
    socket->setProperty("handled", true);
    handle(socket, buffer.left(end + 4));
}

void TestHttpServer::handle(QTcpSocket *socket, const QByteArray &head)
{
    m_heads.append(head);
    m_requestConnections.append(socket->property("connection").toInt());
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    const QString target = requestLine.size() > 1 ? QString::fromLatin1(requestLine.at(1)) : QString();
    // The exact target is tried first, so "/a?x=1" can be scripted on its own. Otherwise the query
    // is dropped and "/a?x=1" uses the list of "/a". The count and the path sent with
    // requestReceived both use the chosen key.
    QString path = target;
    if (!m_responses.contains(path))
        path = target.section(QLatin1Char('?'), 0, 0);
    // index is this path's request number, counting from 0. With three responses, the fourth
    // request and every later one get the third.
    const int index = m_counts.value(path);
    m_counts[path] = index + 1;

    Response r;
    const QList<Response> list = m_responses.value(path);
    if (list.isEmpty())
        r = Response::error(404, "Not Found", "<html>not found</html>");
    else
        r = list.at(qMin(index, int(list.size()) - 1));
    // m_waiting counts requests that have been handled but not yet passed through answer(), delay
    // included; the maxima record its peak overall and per Host.
    m_maxWaiting = qMax(m_maxWaiting, ++m_waiting);
    QByteArray host;
    // Header names match without regard to case. Splitting on LF leaves a CR that trimmed()
    // removes, and a later Host line overrides an earlier one.
    for (const QByteArray &line : head.split('\n')) {
        if (line.toLower().startsWith("host:"))
            host = line.mid(5).trimmed();
    }
    socket->setProperty("host", host);
    m_maxWaitingByHost[host] = qMax(m_maxWaitingByHost.value(host), ++m_waitingByHost[host]);
    // The clock starts at the first request, so that request arrives at 0 ms.
    if (!m_clock.isValid())
        m_clock.start();
    m_requestTimes.append({host, target, m_clock.elapsed()});
    emit requestReceived(path, index);

    // The timer's context is the socket, so a socket deleted during the delay never gets its
    // answer call; r is copied into the lambda.
    if (r.delayMs > 0)
        QTimer::singleShot(r.delayMs, socket, [this, socket, r] { answer(socket, r); });
    else
        answer(socket, r);
}

void TestHttpServer::send(QTcpSocket *socket, const QByteArray &bytes)
{
    m_bytesSent += socket->write(bytes);
}

void TestHttpServer::answer(QTcpSocket *socket, const Response &r)
{
    // The waiting counts drop here in every mode, neverAnswer included.
    --m_waiting;
    --m_waitingByHost[socket->property("host").toByteArray()];
    if (r.neverAnswer)
        return;
    if (r.closeWithoutAnswer) {
        socket->disconnectFromHost();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + r.reason + "\r\n";
    for (const auto &h : r.headers)
        head += h.first + ": " + h.second + "\r\n";
    if (r.sendContentLength && !r.endless)
        head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    // Keep-alive applies only to plain answers, because each of the other modes ends the
    // connection itself.
    const bool keep = m_keepAlive && !r.endless && r.resetAfter < 0 && r.trickleBytes <= 0;
    head += keep ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    send(socket, head);

    if (r.endless) {
        const QByteArray block = r.body.isEmpty() ? QByteArray(4096, 'x') : r.body;
        // Fills the write queue up to kHighWater, then waits for bytesWritten to drain it. It
        // stops once the client leaves or once all sockets together have sent kEndlessCap bytes.
        auto pump = [this, socket, block] {
            while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < kHighWater
                   && m_bytesSent < kEndlessCap)
                send(socket, block);
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, pump);
        pump();
        return;
    }
    if (r.resetAfter >= 0) {
        send(socket, r.body.left(r.resetAfter));
        // Reset once the partial body is on its way, so the client sees it and then the break.
        auto reset = [socket] {
            // Waits until the queue is empty, so the partial body is handed over before the reset.
            // Each bytesWritten schedules a fresh check 20 ms later.
            if (socket->bytesToWrite() == 0) {
                SetResetOnClose(socket);
                socket->abort();
            }
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, [socket, reset] {
            QTimer::singleShot(20, socket, reset);
        });
        // When no body bytes are written, bytesWritten may never come, so the check is scheduled
        // directly.
        if (r.resetAfter == 0)
            QTimer::singleShot(20, socket, reset);
        return;
    }
    if (r.trickleBytes > 0) {
        // The timer is a child of the socket and ends with it; pos is shared because the lambda is
        // copied into the connection. Example: with a 10-byte body and trickleBytes 4, the ticks
        // send 4, 4 and 2 bytes, and the fourth tick closes.
        auto *timer = new QTimer(socket);
        auto pos = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, socket, [this, socket, timer, pos, body = r.body, n = r.trickleBytes] {
            if (*pos >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            send(socket, body.mid(*pos, n));
            *pos += n;
        });
        timer->start(qMax(1, r.trickleIntervalMs));
        return;
    }
    send(socket, r.body);
    if (!keep) {
        socket->disconnectFromHost();
        return;
    }
    // Clearing "handled" re-opens the socket. The deferred takeRequest serves a request that
    // already waits in the buffer, which no new readyRead would announce.
    socket->setProperty("handled", false);
    QTimer::singleShot(0, socket, [this, socket] { takeRequest(socket); });
}

QByteArray TestHttpServer::Gzip(const QByteArray &data)
{
    // Builds stored deflate blocks of at most 65535 bytes: a header byte (1 on the last block),
    // the length in two little-endian bytes, then its ones' complement. Example: 100000 bytes give
    // blocks of 65535 and 34465. Empty data still gets one empty final block, because do-while
    // runs once.
    QByteArray deflate;
    qsizetype pos = 0;
    do {
        const qsizetype len = qMin<qsizetype>(65535, data.size() - pos);
        const bool last = pos + len >= data.size();
        deflate.append(char(last ? 1 : 0));
        deflate.append(char(len & 0xFF)).append(char(len >> 8));
        deflate.append(char(~len & 0xFF)).append(char((~len >> 8) & 0xFF));
        deflate.append(data.mid(pos, len));
        pos += len;
    } while (pos < data.size());
    return GzipMember(deflate, Crc32(data.constData(), data.size()), data.size());
}

QByteArray TestHttpServer::GzipOfRepeated(char byte, qint64 size)
{
    const quint32 literal = 0x30 + quint8(byte);   // fixed code of literals 0..143
    Q_ASSERT(quint8(byte) < 144);
    // Writes one literal, then back-references of length 258 at distance 1, each repeating the
    // bytes just written, then literals for the rest. Example: size 1000 gives 1 literal, 3
    // references (774 bytes) and 225 literals.
    BitWriter w;
    w.bits(1, 1);   // final block
    w.bits(1, 2);   // fixed Huffman codes
    qint64 left = size;
    if (left > 0) {
        w.huffman(literal, 8);
        --left;
    }
    while (left >= 258) {
        w.huffman(0xC5, 8);   // length 258 (code 285)
        w.huffman(0, 5);      // distance 1
        left -= 258;
    }
    for (; left > 0; --left)
        w.huffman(literal, 8);
    w.huffman(0, 7);          // end of block
    // The checksum runs over a single 1 MiB block in chunks, so memory stays at 1 MiB however
    // large size is.
    quint32 crc = 0;
    const QByteArray block(1 << 20, byte);
    for (qint64 done = 0; done < size; done += block.size())
        crc = Crc32(block.constData(), qMin<qint64>(block.size(), size - done), crc);
    return GzipMember(w.take(), crc, size);
}
