#pragma once
#include "app/crawl.h"
#include "settings/job_settings.h"
#include "settings/options.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class Transfer;

// The fetch window's three number boxes, which a job fetches by: the page size limit, the
// attempts and the time-out in seconds, each read as a number at its next use.
struct FetchSettings
{
    QString DataMax = QStringLiteral("200000");
    QString retry = QStringLiteral("4");
    QString timeout = QStringLiteral("60");
};

// One walk over the link table lst/URL.lst, from its first unvisited record to the end,
// on a thread of its own. The caller prepares the files (a new job or a resumed one);
// windows and the command line observe the job through its signals, which arrive on the
// thread that made the job. Options, fetch settings and the exclusion list take effect
// at their next use.
class Job : public QObject
{
    Q_OBJECT
public:
    explicit Job(QObject *parent = nullptr);
    // Stops a running walk and waits for its thread.
    ~Job() override;

    // Makes the transfer the walk fetches with, on the job's thread; by default a
    // libcurl transfer with the environment's proxy.
    using TransferFactory = std::function<Transfer *()>;
    void setTransferFactory(TransferFactory factory);

    enum class Kind { Start, Resume };
    // Starts the walk; false when one is running already. settings hold for the whole run.
    // The job log tells a new job from a resumed one.
    bool Run(const Options &options, const FetchSettings &fetch = FetchSettings(),
             const JobSettings &settings = JobSettings(), Kind kind = Kind::Start);
    bool running() const;
    // Any thread.
    void setOptions(const Options &options);
    void setFetchSettings(const FetchSettings &fetch);
    // Ends the walk at the next page boundary: the page in progress stays unvisited, every
    // file whole. Finished follows.
    void Stop();
    // Ends the fetch attempt in progress as failed; the next attempt follows, if any.
    void Skip();

signals:
    // The main window's status panels 1 to 3.
    void status(int panel, const QString &text);
    // The walk reached record index of count, with that URL.
    void recordReached(int index, int count, const QString &url);
    // Every second at most, and for the first record: for unattended runs.
    void progress(int index, int count, int targets, const QString &url);
    // The page the walk is processing (the fetch and rule windows show it).
    void pageFetched(const QString &url, const QString &html);
    // What the fetch window's panels show of the fetch in progress.
    void fetchStatus(int panel, const QString &text);
    // Requests under way (pages fetched ahead included).
    void inFlight(int count);
    // A list the page steps made (the rule window's output box shows it).
    void listShown(const QString &list);
    // A page's steps are done, with what the job log says of it.
    void pageDone(const JobLog::Page &page);
    void finished(const Crawler::Result &result);

public:
    struct Private;

private:
    std::unique_ptr<Private> d;
};

Q_DECLARE_METATYPE(Crawler::Result)
Q_DECLARE_METATYPE(JobLog::Page)
