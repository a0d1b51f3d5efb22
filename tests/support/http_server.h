#pragma once
#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <memory>

class QTcpSocket;

// A scripted HTTP/1.1 server on 127.0.0.1 (a free port) for tests that need real network
// faults. Each path has a list of responses: the n-th request to the path gets the n-th
// response, and the last one repeats. Unknown paths get 404. Every connection is closed
// after its response ("Connection: close") unless keep-alive is switched on; listenTls
// serves https with a certificate from tests/data/tls.
//
//   TestHttpServer server;
//   QVERIFY(server.listen());
//   TestHttpServer::Response hang;  hang.neverAnswer = true;
//   server.setResponses("/page", {hang, TestHttpServer::Response::ok(body)});
//   model->setURL(server.url("/page").toString());
//
// Endless bodies and trickles stop by themselves when the client goes away, and every
// connection is dropped when the server is destroyed.
class TestHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Response
    {
        int status = 200;
        QByteArray reason = "OK";
        QList<QPair<QByteArray, QByteArray>> headers;   // added to Content-Length and Connection
        QByteArray body;
        bool sendContentLength = true;
        int delayMs = 0;             // wait this long before answering
        bool neverAnswer = false;    // read the request, then keep the connection silent
        int trickleBytes = 0;        // > 0: send the body in slices of this many bytes...
        int trickleIntervalMs = 0;   // ...one slice every this many milliseconds
        qint64 resetAfter = -1;      // >= 0: send this many body bytes, then reset the connection
        bool endless = false;        // repeat body for ever (no Content-Length), until the client goes
        bool closeWithoutAnswer = false;   // read the request, then close without a byte

        static Response ok(const QByteArray &body, const QByteArray &contentType = "text/html");
        static Response redirect(const QByteArray &location, int status = 302);
        static Response error(int status, const QByteArray &reason, const QByteArray &body);
    };

    explicit TestHttpServer(QObject *parent = nullptr);
    ~TestHttpServer() override;

    bool listen();
    // https with the test authority's certificate for 127.0.0.1 and localhost.
    bool listenTls();
    QUrl url(const QString &path) const;   // http(s)://127.0.0.1:<port><path>
    quint16 port() const;

    // On: plain answers say "Connection: keep-alive" and the connection takes the next
    // request. Answers that end the connection anyway (endless, reset, trickle...) close it.
    void setKeepAlive(bool on) { m_keepAlive = on; }

    void setResponses(const QString &path, const QList<Response> &responses);
    void setResponse(const QString &path, const Response &response) { setResponses(path, {response}); }

    int requestCount(const QString &path) const { return m_counts.value(path); }
    QList<QByteArray> requestHeads() const { return m_heads; }   // every request line and header block
    qint64 bytesSent() const { return m_bytesSent; }
    int connectionCount() const { return m_connections; }
    int openConnectionCount() const;   // connections the client has not closed yet
    // For each request in order, the number of the connection (from 0) it came on.
    QList<int> requestConnections() const { return m_requestConnections; }
    // The most connections open at once, and the most requests waiting for their answer
    // at once, since listen.
    int maxOpenConnections() const { return m_maxOpen; }
    int maxWaitingRequests() const { return m_maxWaiting; }
    // The same for the requests that named host (the Host header, with its port).
    int maxWaitingRequests(const QByteArray &host) const { return m_maxWaitingByHost.value(host); }
    // Every request in order: the Host header, the request target and when it came, in
    // milliseconds from the first request.
    struct Arrival
    {
        QByteArray host;
        QString target;
        qint64 ms = 0;
    };
    QList<Arrival> arrivals() const { return m_requestTimes; }

    // A gzip member inflating to size copies of byte (below 0x90), about 6.5 kB per
    // megabyte: a decompression bomb.
    static QByteArray GzipOfRepeated(char byte, qint64 size);
    // The gzip member of data (stored blocks, no compression).
    static QByteArray Gzip(const QByteArray &data);

signals:
    void requestReceived(const QString &path, int index);   // index counts from 0 per path

private:
    void onNewConnection();
    void takeRequest(QTcpSocket *socket);
    void handle(QTcpSocket *socket, const QByteArray &head);
    void answer(QTcpSocket *socket, const Response &r);
    void send(QTcpSocket *socket, const QByteArray &bytes);

    std::unique_ptr<QTcpServer> m_server;
    bool m_tls = false;
    bool m_keepAlive = false;
    int m_maxOpen = 0;
    int m_waiting = 0;
    int m_maxWaiting = 0;
    QHash<QByteArray, int> m_waitingByHost;
    QHash<QByteArray, int> m_maxWaitingByHost;
    QElapsedTimer m_clock;
    QList<Arrival> m_requestTimes;
    QHash<QString, QList<Response>> m_responses;
    QHash<QString, int> m_counts;
    QList<QByteArray> m_heads;
    qint64 m_bytesSent = 0;
    int m_connections = 0;
    QList<int> m_requestConnections;
};
