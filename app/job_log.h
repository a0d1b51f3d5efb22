#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// The job log lst/log.lst: what became of every page a job fetched and of every link the
// pages gave, appended as the walk goes (Shift_JIS, CR LF, fields split by tabs, so other
// programs can read it). A job's lines begin with a "job" line and end with an "end" line:
//   job    start|resume  <time>  <root URL>
//   page   <level>  <URL>  ok|failed  <HTTP status>  <kanji code or reason>  <found>  <kept>  <targets>  <final URL>
//   link   <page URL>  <link URL>  <fate>  <detail>
//   end    finished|ended|stopped  <pages fetched>  <pages failed>  <links in the table>  <targets>  <queue file>
namespace JobLog {

struct Page
{
    int level = 0;
    QString url;
    bool delivered = false;
    int status = 0;          // HTTP status, 0 when no answer came
    QString detail;          // the kanji code when delivered, else the reason it failed
    int found = 0;
    int kept = 0;
    int targets = 0;
    QString finalUrl;        // after redirects; empty when the same as url
};

struct Link
{
    QString page;
    QString url;
    QString fate;
    QString detail;
};

struct Summary
{
    QString outcome;         // "finished", "ended" or "stopped"
    int fetched = 0;         // pages delivered
    QList<QPair<QString, int>> failed;   // pages failed, by reason, in order of first failure
    int links = 0;           // records in the link table
    int targets = 0;         // queue entries written
    QString queueFile;

    int failedCount() const;
    // The summary as the end of a job shows it, in one line.
    QString Text() const;
};

// A new job's log starts afresh once the log has grown past maxBytes: the old one moves
// to log.old.lst beside it (replacing the one before), so the log never fills the disk and
// the last jobs stay readable. Resumes never call this: a job and its resumes stay in one
// file. False with a message naming the file when the log could not be moved (the job
// then goes on appending to it).
constexpr qint64 kMaxBytes = 64 * 1024 * 1024;
bool KeepBounded(const QString &path, qint64 maxBytes = kMaxBytes, QString *error = nullptr);
QString OldLogPath(const QString &path);

// Each returns false with a message naming the file when it cannot write.
bool AppendJob(const QString &path, const QString &kind, const QString &root, QString *error = nullptr);
bool AppendPage(const QString &path, const Page &page, const QList<Link> &links, QString *error = nullptr);
bool AppendEnd(const QString &path, const Summary &summary, QString *error = nullptr);

struct Contents
{
    QList<Page> pages;
    QList<Link> links;
    QStringList jobs;        // the "job" lines' kinds, in order
    bool ended = false;      // the last job has its "end" line
    Summary summary;         // of the last "end" line
};

// The log's lines of its last job (all jobs with allJobs); a torn last line is skipped.
Contents Read(const QString &path, bool allJobs = false, QString *error = nullptr);

// Follows a log as a running job appends to it: each Update reads only the lines added
// since the last, and starts over when the log was moved aside and begun anew.
class Reader
{
public:
    explicit Reader(const QString &path, bool allJobs = false) : m_path(path), m_allJobs(allJobs) {}
    // False with a message naming the file when there is no log to read.
    bool Update(QString *error = nullptr);
    const Contents &contents() const { return m_contents; }

private:
    void Line(const QStringList &fields);

    QString m_path;
    bool m_allJobs;
    qint64 m_offset = 0;     // bytes read, up to the end of the last whole line
    QByteArray m_head;       // the log's first bytes, to know it again
    Contents m_contents;
};

} // namespace JobLog
