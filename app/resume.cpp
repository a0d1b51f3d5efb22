/*
 * Checks and repairs the files a stopped job left so that the job can be resumed. Problem only
 * inspects. It tests that the link table exists, is a regular file, opens for reading and holds at
 * least one record, and then that the settings file exists. It returns the first failure as a
 * message. PrepareQueueFile leaves the queue file ending on a whole entry: it recreates a missing,
 * empty or cut-short file, refuses one with a foreign start, and cuts off a half-written last
 * entry.
 */
#include "app/resume.h"

#include "links/def_link.h"
#include "settings/def_opt.h"
#include "settings/queue_entry.h"
#include "util/codepage.h"
#include "util/paths.h"

#include <QFile>
#include <QFileInfo>

namespace Resume {

QString Problem()
{
    const QString table = Paths::LinkTable();
    const QFileInfo info(table);
    if (!info.exists()) {
        return QStringLiteral("%1: there is no link table, so there is no job to resume; "
                              "start one with --start.").arg(table);
    }
    if (!info.isFile())
        return QStringLiteral("%1: not a regular file").arg(table);
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("%1: %2").arg(table, file.errorString());
    // A table shorter than one record counts as holding no job. A longer table with a partial tail
    // passes here.
    if (file.size() < Def_Link::RecordLength) {
        return QStringLiteral("%1: the link table holds no record, so there is no job to resume; "
                              "start one with --start.").arg(table);
    }
    const QString settings = Paths::SettingsFile();
    if (!QFileInfo(settings).isFile()) {
        return QStringLiteral("%1: there is no settings file; the job's root URL and options come from it, "
                              "so the job cannot be resumed.").arg(settings);
    }
    return QString();
}

bool PrepareQueueFile(QString *error, QString *note)
{
    // For an empty path, error is left as QueueFilePath set it.
    const QString path = Def_Opt::QueueFilePath(error);
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // Stopped between the truncation of a new queue file and its header: empty.
    if (!info.exists() || info.size() == 0)
        return Def_Opt::NewQueueFile(error);
    if (!info.isFile()) {
        if (error)
            *error = QStringLiteral("%1: not a regular file").arg(path);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    // The header is compared as the file stores it: the text in CP932, followed by CR LF.
    const QByteArray header = Codepage::ToCp932(Def_Opt::QueueHeader) + "\r\n";
    if (!bytes.startsWith(header)) {
        // Empty files were handled above, so this holds only when the file is a strict start of
        // the header, such as its first few bytes. Such a file is recreated; a file that differs
        // anywhere is refused.
        if (header.startsWith(bytes))   // the header itself was cut short
            return Def_Opt::NewQueueFile(error);
        if (error) {
            *error = QStringLiteral("%1: the file does not begin with the queue file header, so it is no "
                                    "queue file of a job; it was left as it is and nothing was resumed.").arg(path);
        }
        return false;
    }
    // Scanning starts right after the header. When the end returned lies before the file's end,
    // the bytes after it are an unfinished entry. For example, 1000 bytes whose whole entries end
    // at 940 are cut to 940, and the note reports 60 bytes.
    const qint64 end = QueueEntry::WholeEntriesEnd(bytes, header.size());
    if (end >= 0 && end < bytes.size()) {
        if (!QFile::resize(path, end)) {
            if (error)
                *error = QStringLiteral("%1: the incomplete last entry cannot be cut").arg(path);
            return false;
        }
        if (note) {
            *note = QStringLiteral("%1: the last %2 bytes were an entry cut short when the job stopped; "
                                   "they were removed, and the page they came from is walked again.")
                        .arg(path).arg(bytes.size() - end);
        }
    }
    // Cleared on success, so a message left by an earlier call is not read as a failure.
    if (error)
        error->clear();
    return true;
}

} // namespace Resume
