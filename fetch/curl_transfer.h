#pragma once
#include "fetch/transfer.h"

#include <QByteArray>
#include <QString>

#include <memory>

struct CurlOptions
{
    // "http://host:port" and the like; empty: the environment's http_proxy, https_proxy
    // and no_proxy, as curl reads them.
    QString proxy;
    int maxHostConnections = 4;
    int maxTotalConnections = 8;
    QByteArray userAgent;   // empty: "gathro/<version>"
    QString caFile;         // empty: $CURL_CA_BUNDLE, else $SSL_CERT_FILE, else curl's own
};

// The transfer on libcurl's multi interface, driven by the event loop of the thread the
// object lives on: sockets are watched by socket notifiers and curl's timer is one
// single-shot timer. Connections are kept and reused, cookies are kept in memory for the
// life of the object, and https may use HTTP/2.
//
// Nothing is reported from inside curl: states and results are collected in curl's
// callbacks and signalled once curl has returned, so a slot may start or cancel requests.
class CurlTransfer : public Transfer
{
    Q_OBJECT
public:
    explicit CurlTransfer(const CurlOptions &options = {}, QObject *parent = nullptr);
    ~CurlTransfer() override;

    quint64 Start(const QString &url, const Fetch::Limits &limits) override;
    void Cancel(quint64 id) override;
    int InFlight() const override;

    // The cap on one response's header block.
    static constexpr qint64 kMaxHeaderBytes = 64 * 1024;

    struct Private;

private:
    std::unique_ptr<Private> d;
};
