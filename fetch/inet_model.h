#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

class InetTransfer;

// The fetch window's state and its fetch procedure, usable without the window: the crawl
// sets URL, calls Get_Click and reads HTML when it returns. The window `inet` is a view
// of this object and writes its edits back into it.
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

    void setDataMax(const QString &text);
    void setRetry(const QString &text);
    void setTimeout(const QString &text);
    void setURL(const QString &text);
    void setHTML(const QString &text);

    // Fetches URL into HTML; returns when the fetch has ended, successfully or not,
    // waiting in the event loop meanwhile.
    void Get_Click();
    void Skip_Click();
    // Saves HTML in the temporary directory as inetsjis.html and opens it in the browser.
    void Browser_Click();
    // State notifications of the transfer control (1 to 6, 11, 12).
    void Inet1_StateChanged(int state);

    // One fetch at a time: a Get_Click started while another one waits (from a handler
    // run inside that wait) is refused and returns at once, leaving every field as it is.
    bool fetching() const;
    InetTransfer *Inet1() const;

    // Pieces of 1024 bytes that ReadResponse reads for a DataMax text: DataMax / 1024
    // rounded half to even, plus one; at least 1 and at most the store's 513.
    static int PiecesFor(const QString &dataMax);
    // The fourteen sample addresses the URL box offers for trying the window by hand;
    // the box starts with the second one.
    static QStringList SampleAddresses();

signals:
    void changed();                  // any field or panel changed
    void htmlChanged();              // HTML changed (also reported by changed)

private:
    void ReadResponse();
    explicit InetModel(QObject *parent = nullptr);
    ~InetModel() override;
    struct Private;
    Private *d = nullptr;
};
