#pragma once
#include <QDir>
#include <QTemporaryDir>

// A working directory of the test's own, so that lst/ files never touch the source tree or
// another test running at the same time; the old directory comes back on destruction.
class WorkDir
{
public:
    explicit WorkDir(bool withLst = true)
        : m_old(QDir::currentPath())
    {
        m_ok = m_dir.isValid() && QDir::setCurrent(m_dir.path())
               && (!withLst || QDir().mkdir(QStringLiteral("lst")));
    }
    ~WorkDir() { QDir::setCurrent(m_old); }
    bool isValid() const { return m_ok; }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_old;
    bool m_ok = false;
};
