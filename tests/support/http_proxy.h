#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// A forward HTTP proxy on 127.0.0.1 (a free port) for tests: it takes
// "GET http://127.0.0.1:<port>/path HTTP/1.1", sends "GET /path" to that server over a
// connection of its own, relays the answer and closes both. It serves 127.0.0.1 only:
// any other host, and CONNECT (no tunnels), get "403 Forbidden".
class TestHttpProxy : public QObject
{
    Q_OBJECT
public:
    explicit TestHttpProxy(QObject *parent = nullptr);
    ~TestHttpProxy() override;

    bool listen();
    QString address() const;   // http://127.0.0.1:<port>

    int requestCount() const { return m_targets.size(); }   // requests forwarded
    QList<QByteArray> targets() const { return m_targets; } // their absolute addresses
    int refusedCount() const { return m_refused; }

private:
    void onNewConnection();
    void forward(QTcpSocket *client, const QByteArray &head);

    QTcpServer m_server;
    QList<QByteArray> m_targets;
    int m_refused = 0;
};
