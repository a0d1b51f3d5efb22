#include "app/job_cli.h"

#include "app/job.h"
#include "app/job_setup.h"
#include "app/stop_signals.h"
#include "settings/job_settings.h"
#include "settings/options.h"
#include "util/paths.h"

#include <QCoreApplication>
#include <cstdio>

namespace JobCli {

namespace {
void Print(const QString &text)
{
    std::fprintf(stderr, "gathro: %s\n", text.toLocal8Bit().constData());
}

void Print(const QStringList &messages)
{
    for (const QString &message : messages)
        Print(message);
}
} // namespace

int ExitCode(const Crawler::Result &result)
{
    if (result.outcome == Crawler::Outcome::Stopped)
        return 1;
    if (result.rootFailed)
        return 3;
    return 0;
}

int Run(Mode mode, const std::optional<QString> &rootUrl)
{
    // A resume checks for a job before it loads anything: the load would create an empty
    // link table where there is none.
    const JobSetup::Reload reload = [] { return JobSetup::LoadWorkspace(true).messages; };
    if (mode == Mode::Start) {
        Print(reload());
        if (rootUrl)
            Opt().URLroot = *rootUrl;
    }
    const JobSetup::Step step = mode == Mode::Start ? JobSetup::PrepareStart(reload)
                                                    : JobSetup::PrepareResume(reload);
    Print(step.messages);
    if (!step.ok)
        return 1;

    Job job;
    QObject::connect(&job, &Job::progress, &job, [](int n, int count, int targets, const QString &url) {
        std::fprintf(stderr, "gathro: record %d of %d, %d targets, %s\n", n, count, targets,
                     url.toLocal8Bit().constData());
    });
    int code = 0;
    QObject::connect(&job, &Job::finished, &job, [&code](const Crawler::Result &result) {
        if (result.outcome == Crawler::Outcome::Stopped)
            Print(result.error);
        Print(result.summary.Text());
        code = ExitCode(result);
        QCoreApplication::quit();
    });
    // A signal to stop ends the walk between two pages and leaves every file whole, with
    // the page in progress still unvisited.
    StopSignals::Install([&job](int) { job.Stop(); });
    const JobSettingsStore::Loaded settings = JobSettingsStore::Load(Paths::JobSettingsFile());
    Print(settings.warnings);
    job.Run(Opt(), FetchSettings(), settings.settings, mode == Mode::Start ? Job::Kind::Start : Job::Kind::Resume);
    QCoreApplication::exec();
    if (const int sig = StopSignals::Received()) {
        std::fprintf(stderr, "gathro: stopped by signal %d; 'gathro --resume' goes on with the job\n", sig);
        return 128 + sig;
    }
    return code;
}

} // namespace JobCli
