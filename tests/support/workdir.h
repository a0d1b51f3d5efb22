#pragma once
#include <QDir>
#include <QTemporaryDir>

#include <memory>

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

// A fresh directory (WorkDir, WindowWorkDir) for each test function of a class, so that no
// test sees the files of the one before:
//   PerTest<WorkDir> m_dir;
//   void init() { QVERIFY(m_dir.enter()); }
//   void cleanup() { m_dir.leave(); }
// A failed init() makes Qt Test skip the function.
template <class Dir>
class PerTest
{
public:
    template <class... Args>
    bool enter(Args... args)
    {
        m_dir.reset();
        m_dir = std::make_unique<Dir>(args...);
        return m_dir->isValid();
    }
    void leave() { m_dir.reset(); }
    QString path() const { return m_dir ? m_dir->path() : QString(); }

private:
    std::unique_ptr<Dir> m_dir;
};
