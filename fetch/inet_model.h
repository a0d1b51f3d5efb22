#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

#include "fetch/fetch_result.h"

class Transfer;

// The fetch window's state and its fetch procedure, usable without the window: a caller
// sets URL, calls Get_Click and reads HTML once fetchEnded comes. The window `inet` is a
// view of this object and writes its edits back into it.
class InetModel : public QObject
{
    Q_OBJECT
public:
    static InetModel *instance();   // created on first use

    // Number boxes, read as numbers each time they are used.
    QString DataMax = QStringLiteral("200000");
    QString retry = QStringLiteral("4");
    QString timeout = QStringLiteral("60");
    QString URL;
    QString HTML;
    QString panel(int n) const;      // status panels 1 to 3
    void setPanel(int n, const QString &text);
    // Requests a running job has under way, pages fetched ahead included.
    int inFlight() const { return m_inFlight; }
    void setInFlight(int count);

    void setDataMax(const QString &text);
    void setRetry(const QString &text);
    void setTimeout(const QString &text);
    void setURL(const QString &text);
    void setHTML(const QString &text);

    // Starts fetching URL into HTML, in up to `retry` attempts, and returns at once;
    // fetchEnded follows (never from inside this call) when the last attempt has ended,
    // successfully or not.
    void Get_Click();
    // Ends the current attempt as failed and starts the next one.
    void Skip_Click();
    // Saves HTML in the temporary directory as inetsjis.html and opens it in the browser.
    void Browser_Click();
    // Shows a state of the transfer (1 to 6, 11) in panel 3.
    void Inet1_StateChanged(int state);

    // One fetch at a time: a Get_Click while one is running is refused and leaves every
    // field as it is.
    bool fetching() const;
    Transfer *Inet1() const;
    // What the last attempt came to.
    Fetch::Result lastResult() const;

    // Pieces of 1024 bytes that ReadResponse reads for a DataMax text: DataMax / 1024
    // rounded half to even, plus one; at least 1 and at most the store's 513.
    static int PiecesFor(const QString &dataMax);
    // Panel 3's text for a state of the transfer (1 to 6, 11); empty for any other.
    static QString StateText(int state);
    // The fourteen sample addresses the URL box offers for trying the window by hand;
    // the box starts with the second one.
    static QStringList SampleAddresses();

signals:
    void changed();                  // any field or panel changed
    void htmlChanged();              // HTML changed (also reported by changed)
    void fetchEnded();               // the fetch Get_Click started is over
    void skipRequested();            // Skip was pressed

private:
    int m_inFlight = 0;
    void startAttempt();
    void onFinished(quint64 id, const Fetch::Result &result);
    void attemptFailed(const Fetch::Result &result);
    void endFetch();
    void ReadResponse(const QByteArray &body);
    explicit InetModel(QObject *parent = nullptr);
    ~InetModel() override;
    struct Private;
    Private *d = nullptr;
};
