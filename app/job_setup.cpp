#include "app/job_setup.h"

#include "app/resume.h"
#include "links/def_link.h"
#include "rules/rip_model.h"
#include "settings/def_opt.h"
#include "util/paths.h"

#include <QFile>
#include <QFileInfo>

namespace JobSetup {

namespace {
Step Fail(Step step, const QString &message)
{
    step.ok = false;
    step.messages << message;
    return step;
}

bool LinkTableWritable(QString *error)
{
    const QString path = Paths::LinkTable();
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        *error = QStringLiteral("%1: not a regular file").arg(path);
        return false;
    }
    QFile file(path);
    // Opening for writing without truncation changes nothing on disk.
    if (!file.open(QIODevice::ReadWrite)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
} // namespace

Step LoadWorkspace(bool loadSettings)
{
    Step step;
    QString error;
    if (!Paths::EnsureLstFiles(&error))
        step.messages << error;
    RipModel::EnsureSampleFile();
    Def_Link::LinkCount(&error);
    if (!error.isEmpty()) {
        step.messages << error;
    } else if (const qint64 tail = QFileInfo(Paths::LinkTable()).size() % Def_Link::RecordLength) {
        step.messages << QStringLiteral("%1: the last %2 bytes are no whole record of %3 bytes; they are not "
                                        "counted and the next link added goes over them.")
                             .arg(Paths::LinkTable()).arg(tail).arg(Def_Link::RecordLength);
    }
    if (loadSettings) {
        QString warnings;
        if (!Def_Opt::LoadOptions(&error, &warnings))
            step.messages << error;
        else if (!warnings.isEmpty())
            step.messages << warnings;
    }
    return step;
}

Step PrepareStart(const Reload &reload)
{
    Step step;
    QString error;
    if (Def_Opt::SplitRunning()) {
        // A new queue file would be cut under the split that is reading it.
        return Fail(step, QStringLiteral("ReGetﾌｧｲﾙの分割中です。新規ｽﾀｰﾄは分割が終わってから行ってください。\n"
                                         "The queue file is being split; start a new job after the split ends."));
    }
    // The table must take the new job before the last job's queue file is emptied.
    if (!LinkTableWritable(&error))
        return Fail(step, error);
    if (!Def_Opt::SaveOptions(&error))
        step.messages << error;
    step.messages << reload();
    if (!Def_Opt::NewQueueFile(&error))
        return Fail(step, error);
    if (!Def_Opt::SeedLinkTable(Opt().URLroot, &error))
        return Fail(step, error);
    return step;
}

Step PrepareResume(const Reload &reload)
{
    Step step;
    if (Def_Opt::SplitRunning()) {
        return Fail(step, QStringLiteral("ReGetﾌｧｲﾙの分割中です。再開は分割が終わってから行ってください。\n"
                                         "The queue file is being split; resume the job after the split ends."));
    }
    // Before the load, which would create an empty table where there is none.
    QString error = Resume::Problem();
    if (!error.isEmpty())
        return Fail(step, error);
    // The settings as the file holds them: they are the job's.
    step.messages << reload();
    const int next = Def_Link::NextLinkIndex(&error);
    if (!error.isEmpty())
        return Fail(step, error);
    if (next > 0) {
        QString note;
        if (!Resume::PrepareQueueFile(&error, &note))
            return Fail(step, error);
        if (!note.isEmpty())
            step.messages << note;
    }
    return step;
}

} // namespace JobSetup
