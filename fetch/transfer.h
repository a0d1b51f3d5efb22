#pragma once
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "fetch/http_reader.h"

class QNetworkAccessManager;
class QNetworkReply;
class QTcpSocket;

// The fetch window's transfer control: one asynchronous HTTP(S) GET at a time, reporting
// its progress as numbered states (1 to 6 while the request goes out, 11 for any failure
// or time-out, 12 when the response is complete). After 12 the body is handed out in
// pieces by GetChunk.
//
// Plain http goes over a connection of our own, read on this thread as bytes arrive; https
// goes through Qt's network access manager.
//
// Memory stays bounded: the transfer keeps at most maxBytes of body and completes as soon
// as it holds them, however long (or however strongly compressed) the body is.
class InetTransfer : public QObject
{
    Q_OBJECT
public:
    explicit InetTransfer(QObject *parent = nullptr);
    ~InetTransfer() override;

    // Bounds the whole attempt, from the start of the request to the last byte; 0 or
    // less means no time-out.
    void setRequestTimeout(int seconds);
    void setMaxBytes(qint64 bytes);
    void setMaxRedirects(int count);

    // Starts a GET. Returns false, without any state, for an address that is not an
    // absolute http or https URL.
    bool Execute(const QString &url);
    // Ends the request in progress without any further state; harmless when idle.
    void Cancel();
    bool busy() const;

    // The next piece of up to size bytes of the completed body; empty when exhausted.
    QByteArray GetChunk(int size);

    // Bytes of body held (at most maxBytes).
    qint64 bodySize() const { return m_body.size(); }

signals:
    void StateChanged(int state);

private:
    void onReadyRead();
    void onFinished();
    void onErrorOccurred();
    void startRequest(const QUrl &url);
    bool follow(const QUrl &next);
    void startPlain(const QUrl &url, bool useSpare = true);
    void sendPlainRequest();
    bool retryOffSpare();
    void openSpare(const QUrl &url);
    QTcpSocket *takeSpare(const QString &host, quint16 port);
    void dropSpare();
    void onPlainState();
    void onPlainConnected();
    void onPlainWritten(qint64 bytes);
    void onPlainRead();
    void onPlainClosed();
    void plainProgress();
    void dropSocket();
    QUrl redirectTarget() const;
    void dropReply();
    void onTimeout();
    void fail();
    void complete();
    void drop();
    bool deliveredStatus() const;
    bool cutShort() const;

    QNetworkAccessManager *m_nam = nullptr;
    QPointer<QNetworkReply> m_reply;
    QPointer<QTcpSocket> m_socket;
    HttpResponseReader m_reader;
    QUrl m_plainUrl;
    qint64 m_requestLeft = 0;
    qint64 m_received = 0;        // bytes the current connection has delivered
    bool m_connecting = false;
    bool m_onSpare = false;       // the current request uses a connection opened ahead
    QPointer<QTcpSocket> m_spare;
    QString m_spareHost;
    quint16 m_sparePort = 0;
    QTimer m_spareTimer;
    QTimer m_timer;
    QByteArray m_body;
    qint64 m_readPos = 0;
    qint64 m_maxBytes = 525312;
    int m_timeoutSeconds = 60;
    int m_maxRedirects = 10;
    int m_redirects = 0;
    quint64 m_attempt = 0;   // counts Cancel calls: a handler may end the attempt under us
};
