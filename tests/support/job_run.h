#pragma once
#include "app/job.h"
#include "settings/def_opt.h"
#include "util/paths.h"

#include <QSignalSpy>

#include <optional>

// A job of the test's own process run to its end in the event loop: its result, or nothing
// when it did not start or did not end within ms.
inline std::optional<Crawler::Result> RunToEnd(Job &job, const Options &options, const FetchSettings &fetch,
                                               int ms, const JobSettings &settings = JobSettings(),
                                               Job::Kind kind = Job::Kind::Start)
{
    QSignalSpy finished(&job, &Job::finished);
    if (!job.Run(options, fetch, settings, kind) || !finished.wait(ms))
        return std::nullopt;
    return finished.at(0).at(0).value<Crawler::Result>();
}

// Few attempts and a short time-out, for pages of the test's own server.
inline FetchSettings QuickFetch(const QString &retry, const QString &timeout)
{
    FetchSettings fetch;
    fetch.retry = retry;
    fetch.timeout = timeout;
    return fetch;
}

// The lst/ files of a new job in the current directory, as the program starts one: the
// list files, an empty queue and a table holding only the root. False with error set when
// one cannot be written.
inline bool NewJobFiles(const Options &options, QString *error)
{
    return Paths::EnsureLstFiles(error) && Def_Opt::NewQueueFile(options, error)
           && Def_Opt::SeedLinkTable(options.URLroot, error);
}
