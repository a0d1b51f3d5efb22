#pragma once
#include "support/workdir.h"

#include <QStringList>

#include "app/win_windows.h"
#include "settings/options.h"
#include "settings/win_msgbox.h"

// A work directory for window tests: default settings, message boxes recorded instead of
// shown, and every window closed (before the old directory comes back) at the end.
class WindowWorkDir
{
public:
    explicit WindowWorkDir(bool withLst = true) : m_dir(withLst)
    {
        Opt() = Options();
        MessageBoxSeam::clear();
        MessageBoxSeam::setRecording(true);
    }
    ~WindowWorkDir()
    {
        Windows::CloseAll();
        MessageBoxSeam::clear();
        MessageBoxSeam::setRecording(false);
    }
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }

private:
    WorkDir m_dir;
};

// The texts of the warnings recorded so far, in order.
inline QStringList ShownWarnings()
{
    QStringList out;
    for (const MessageBoxSeam::Shown &m : MessageBoxSeam::shown()) {
        if (m.kind == QLatin1String("warning"))
            out << m.text;
    }
    return out;
}
