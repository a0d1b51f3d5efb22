#pragma once
#include <QList>
#include <QString>

class QWidget;

// Every message box of the program goes through here, so that tests answer questions and
// read warnings instead of blocking on a modal dialog.
class MessageBoxSeam
{
public:
    struct Shown
    {
        QString kind;   // "question", "warning" or "information"
        QString title;
        QString text;
    };

    // OK/Cancel question with the exclamation icon; true when the answer is OK.
    static bool question(QWidget *parent, const QString &title, const QString &text);
    static void warning(QWidget *parent, const QString &title, const QString &text);
    static void information(QWidget *parent, const QString &title, const QString &text);

    // Test side. While recording, no dialog is shown: every call is kept in shown(), and a
    // question takes the next queued answer, or Cancel when none is queued (the safe answer).
    static void setRecording(bool on);
    static void setNextAnswer(bool ok);   // also turns recording on
    static QList<Shown> shown();
    static void clear();                  // forgets the calls and the queued answers

    // Unattended runs: nothing is shown, every message goes to standard error, and a
    // question gets Cancel.
    static void setUnattended(bool on);
};
