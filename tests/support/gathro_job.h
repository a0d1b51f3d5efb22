#pragma once
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QTimer>

#include <QList>
#include <QMetaType>
#include <QPair>

#include <memory>

// One run of the built program in a working directory, watched from the test's event loop
// (so that a server living in the test process keeps answering). Its peak resident memory
// is measured exactly when /usr/bin/time is there (GNU time's %M) and the job is not
// meant to be killed; otherwise VmHWM is sampled every 50 ms while the child runs, which
// misses a peak reached in its last moments.
//
//   GathroJob job(dir.path());
//   job.start({"--start"});
//   QVERIFY(job.waitFinished(120000));
//   QCOMPARE(job.exitCode(), 0);
class GathroJob : public QObject
{
    Q_OBJECT
public:
    enum class Memory { Exact, Sampled };
    explicit GathroJob(const QString &workDir, Memory memory = Memory::Exact, QObject *parent = nullptr);
    ~GathroJob() override;

    void start(const QStringList &args);
    // Waits in the event loop; false when the time ran out (the child is then killed).
    bool waitFinished(int ms);
    // start, then waitFinished: empty when the program ended with exit code 0, else what
    // went wrong (with its standard error).
    QString runToEnd(const QStringList &args, int ms);
    // SIGKILL, then waits for the child to be reaped.
    void kill();

    bool running() const { return m_proc.state() != QProcess::NotRunning; }
    qint64 pid() const { return m_pid; }
    int exitCode() const { return m_proc.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_proc.exitStatus(); }
    QByteArray stderrText() const { return m_err; }
    qint64 peakKiB() const { return m_peakKiB; }
    bool peakExact() const { return m_timeFile != nullptr; }
    qint64 elapsedMs() const { return m_elapsed; }

private:
    void sample();

    QProcess m_proc;
    Memory m_memory;
    std::unique_ptr<QTemporaryFile> m_timeFile;
    QTimer m_poll;
    QElapsedTimer m_clock;
    QByteArray m_err;
    qint64 m_pid = 0;
    qint64 m_peakKiB = 0;
    qint64 m_elapsed = 0;
    bool m_done = false;
};

namespace JobFiles {

// The 35 lines of lst/opt.lst: root URL, depth limit, .jpg and .zip targets; blanks
// around ck_x1 (which a save trims) make the file a saved one differs from.
QByteArray Settings(const QString &root, const QString &level, const QString &x1 = QString());

// Empty when bytes form a well-formed link table: whole 160-byte records, each with the
// status "0" or "5", a level of digits padded with blanks, a URL field of printable
// characters, 18 blanks and CR LF. With tornTailAllowed, bytes beyond the last whole
// record are no record and are not checked. Otherwise a description of the first fault.
QString LinkTableFault(const QByteArray &bytes, bool tornTailAllowed = false);

// Empty when bytes form a well-formed queue file: the header line, then 13-line records
// with the keys in order; every line ends with CR LF and holds no other control character.
// With tornTailAllowed, the last record may be cut anywhere (also the file may be empty,
// as when a job is stopped between the truncation and the header).
QString QueueFileFault(const QByteArray &bytes, bool tornTailAllowed = false);

// The URL fields of the whole records of a link table, blanks removed, and their status bytes.
QStringList TableUrls(const QByteArray &bytes);
QByteArray TableStatuses(const QByteArray &bytes);

QByteArray Read(const QString &path);
bool Write(const QString &path, const QByteArray &bytes);

// The queue file's first line, with its CR LF.
inline const QByteArray QueueHeader = "; Created by ReGet Free (jp) version 1.6 (build 447)\r\n";

// One link table record: status, level, URL (bytes as stored), blanks, CR LF.
QByteArray Record(char status, int level, const QByteArray &url);

// The files a whole job leaves, as worked out by hand: the table's rows (all visited) with
// their URLs in code page 932, and the queue's entries after the header. The entries are
// for the default target folder and addresses whose only reserved characters are ':' and '?'.
using Rows = QList<QPair<int, QString>>;         // level, URL
using Entries = QList<QPair<QString, QString>>;  // target, referring page
QByteArray VisitedTable(const Rows &rows);
QByteArray QueueRecord(const QString &target, const QString &referer);
QByteArray Queue(const Entries &entries);

// Compares the file at path with want; on a difference the whole file goes to the log
// first. Does nothing once the test has failed.
void ExpectFile(const QString &path, const QByteArray &want);

} // namespace JobFiles

// Columns of Qt Test data tables.
Q_DECLARE_METATYPE(JobFiles::Rows)
Q_DECLARE_METATYPE(JobFiles::Entries)
