#include "support/http_proxy.h"

#include <QTcpSocket>
#include <QUrl>

namespace {
void Refuse(QTcpSocket *client)
{
    // Sends an empty 403 reply that asks for the connection to close, then disconnects once it is
    // written.
    client->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    client->disconnectFromHost();
}
} // namespace

TestHttpProxy::TestHttpProxy(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TestHttpProxy::onNewConnection);
}

TestHttpProxy::~TestHttpProxy()
{
    // Client sockets are made children of m_server below, so this finds every one still open.
    const auto sockets = m_server.findChildren<QTcpSocket *>();
    for (QTcpSocket *s : sockets)
        s->abort();
}

bool TestHttpProxy::listen()
{
    // Port 0 lets the system choose; address() reports the chosen port.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString TestHttpProxy::address() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void TestHttpProxy::onNewConnection()
{
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        client->setParent(&m_server);
        // A socket deletes itself on disconnect, and its upstream child goes with it.
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QTcpSocket::readyRead, this, [this, client] {
            // After forwarding, any further bytes from the client are read and dropped.
            if (client->property("forwarded").toBool()) {
                client->readAll();
                return;
            }
            // The head may arrive in pieces, so bytes build up in "buffer" until the blank line;
            // bytes after the head are dropped.
            const QByteArray buffer = client->property("buffer").toByteArray() + client->readAll();
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                client->setProperty("buffer", buffer);
                return;
            }
            client->setProperty("forwarded", true);
            // end + 4 keeps the blank line's CR LF.
            forward(client, buffer.left(end + 4));
        });
    }
}

void TestHttpProxy::forward(QTcpSocket *client, const QByteArray &head)
{
    QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    const QUrl target = QUrl::fromEncoded(requestLine.value(1));
    if (requestLine.size() != 3 || requestLine.at(0) != "GET" || target.scheme() != QLatin1String("http")
        || target.host() != QLatin1String("127.0.0.1") || target.port() <= 0) {
        ++m_refused;
        Refuse(client);
        return;
    }
    m_targets.append(requestLine.at(1));

    // Sends the path and query to upstream without scheme, host or fragment; an empty path becomes
    // "/".
    QByteArray path = target.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (path.isEmpty())
        path = "/";
    QByteArray upstreamHead = "GET " + path + " HTTP/1.1\r\n";
    // Trimming drops each CR, and empty lines are skipped. Connection headers are replaced by
    // Connection: close, so upstream ends the reply by closing, which triggers the disconnected
    // handler below.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const QByteArray name = line.left(line.indexOf(':')).toLower();
        if (line.isEmpty() || name == "proxy-connection" || name == "connection")
            continue;
        upstreamHead += line + "\r\n";
    }
    upstreamHead += "Connection: close\r\n\r\n";

    auto *upstream = new QTcpSocket(client);
    // The head is written only once the connection stands.
    connect(upstream, &QTcpSocket::connected, upstream, [upstream, upstreamHead] { upstream->write(upstreamHead); });
    connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
    connect(upstream, &QTcpSocket::disconnected, client, [client, upstream] {
        client->write(upstream->readAll());
        client->disconnectFromHost();
    });
    connect(upstream, &QTcpSocket::errorOccurred, client, [client, upstream](QAbstractSocket::SocketError error) {
        // A remote close is left to the disconnected handler; other errors, such as a refused
        // connection, close the client with whatever was read.
        if (error != QAbstractSocket::RemoteHostClosedError) {
            client->write(upstream->readAll());
            client->disconnectFromHost();
        }
    });
    // A client that goes away ends its upstream connection too.
    connect(client, &QTcpSocket::disconnected, upstream, &QTcpSocket::abort);
    upstream->connectToHost(QHostAddress::LocalHost, quint16(target.port()));
}
