#pragma once
#include "fetch/fetch_result.h"

#include <QObject>
#include <QString>

// The seam in front of the network: GET requests, many at once, each ending in a Result.
// A transfer lives on one thread and reports on it; nothing blocks.
class Transfer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~Transfer() override = default;

    // Starts a GET and returns its id (never 0). An address that is no absolute http or
    // https URL still gets an id and finishes at once (from the event loop) with BadAddress.
    virtual quint64 Start(const QString &url, const Fetch::Limits &limits) = 0;
    // Ends that request without a finished signal; harmless for an id that is done.
    virtual void Cancel(quint64 id) = 0;
    virtual int InFlight() const = 0;

signals:
    // The connection states 1 to 6 as the fetch window numbers them (resolving, resolved,
    // connecting, connected, sending, sent), each at most once a request, in order.
    void StateChanged(quint64 id, int state);
    void Finished(quint64 id, const Fetch::Result &result);
};
