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

} // namespace JobLog
