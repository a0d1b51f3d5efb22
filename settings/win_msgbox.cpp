/*
 * Routes every message box of the program through one shared state. With recording off, each call
 * opens a real Qt dialog. With recording on, the call is appended to a list instead and is echoed
 * to standard error when unattended; a question then takes the next queued answer. The switches
 * only set the flags and the queue in one function-local static, so they act on every later call
 * from anywhere in the program.
 */
#include "settings/win_msgbox.h"

#include <QMessageBox>
#include <QQueue>
#include <cstdio>

namespace {
// Shared by all the static members; recording decides between a real dialog and a kept record.
struct SeamState
{
    bool recording = false;
    bool unattended = false;
    QQueue<bool> answers;
    QList<MessageBoxSeam::Shown> shown;
};

SeamState &state()
{
    static SeamState s;
    return s;
}
} // namespace

bool MessageBoxSeam::question(QWidget *parent, const QString &title, const QString &text)
{
    SeamState &s = state();
    if (s.recording) {
        s.shown.append({QStringLiteral("question"), title, text});
        if (s.unattended)
            std::fprintf(stderr, "gathro: %s: %s\n", qPrintable(title), qPrintable(text));
        // Each queued answer is used once, in the order setNextAnswer queued them; an empty queue
        // answers false, the same as Cancel.
        return s.answers.isEmpty() ? false : s.answers.dequeue();
    }
    // OK is the default button, so Enter answers OK; any other way of closing the box gives false.
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

void MessageBoxSeam::warning(QWidget *parent, const QString &title, const QString &text)
{
    SeamState &s = state();
    if (s.recording) {
        s.shown.append({QStringLiteral("warning"), title, text});
        if (s.unattended)
            std::fprintf(stderr, "gathro: %s: %s\n", qPrintable(title), qPrintable(text));
        return;
    }
    QMessageBox::warning(parent, title, text);
}

void MessageBoxSeam::information(QWidget *parent, const QString &title, const QString &text)
{
    SeamState &s = state();
    if (s.recording) {
        s.shown.append({QStringLiteral("information"), title, text});
        if (s.unattended)
            std::fprintf(stderr, "gathro: %s: %s\n", qPrintable(title), qPrintable(text));
        return;
    }
    QMessageBox::information(parent, title, text);
}

void MessageBoxSeam::setRecording(bool on)
{
    state().recording = on;
}

void MessageBoxSeam::setNextAnswer(bool ok)
{
    state().recording = true;
    state().answers.enqueue(ok);
}

QList<MessageBoxSeam::Shown> MessageBoxSeam::shown()
{
    return state().shown;
}

// Leaves the recording and unattended flags as they are.
void MessageBoxSeam::clear()
{
    state().shown.clear();
    state().answers.clear();
}

void MessageBoxSeam::setUnattended(bool on)
{
    state().unattended = on;
    // Turning unattended off also stops recording, even when setRecording or setNextAnswer had
    // turned it on.
    state().recording = on;
}
