#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

// The rule window's controls: the engine's whole state. The rule window `rip` is a view
// of this object; RunRule and the command line use it whether or not the window exists.
class RipModel : public QObject
{
    Q_OBJECT
public:
    // The one object, created and loaded (Form_Load) on first use.
    static RipModel *instance();
    static bool loaded();
    // Closing the rule window unloads it: the next use loads it afresh.
    static void unload();

    // Puts the built-in sample page into lst/rip.txBefore.html when that file is missing.
    // Returns false with a message naming the file when it cannot be written.
    static bool EnsureSampleFile(QString *error = nullptr);
    // The built-in sample page as text: what the input box holds when the file cannot be read.
    static QString SampleText();

    QString Cmd1() const;
    QString URL1() const;
    QString txBefore() const;
    QString txAfter() const;
    QString panel(int n) const;      // status panels 1 to 3
    QStringList cmdList() const;     // the catalogue, after Form_Load
    QStringList urlList() const;     // the sample addresses of URL1

    void setCmd1(const QString &text);
    void setURL1(const QString &text);
    void setTxBefore(const QString &text);
    void setTxAfter(const QString &text);
    void SetStatus(int panel, const QString &text);

    // Runs the rule named in Cmd1 over the fields.
    void ripButton_Click();
    // Whether the last run of ripButton_Click named a rule the engine has.
    bool lastRuleKnown() const;

signals:
    void changed();                          // a field or panel changed
    void findRequested(const QString &word); // "[WordsOr]": select word in both boxes
    void unloading();                        // unload() detaches this object

private:
    RipModel();
    ~RipModel() override;
    void Form_Load();
    struct Private;
    Private *d = nullptr;
};
