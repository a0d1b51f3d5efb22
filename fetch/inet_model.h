#pragma once
#include <QObject>
#include <QString>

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

signals:
    void changed();                  // any field or panel changed

private:
    explicit InetModel(QObject *parent = nullptr);
    struct Private;
    Private *d = nullptr;
};
