/*
 * Builds each list and settings path from the current directory at the moment of the call, so once
 * EnterWorkFolder changes that directory, every later path and EnsureLstFiles refer to the new
 * folder's lst/.
 */
#include "util/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace Paths {

QString LstDir()
{
    return QDir::currentPath() + QStringLiteral("/lst");
}

QString LstFile(const QString &name)
{
    return LstDir() + QLatin1Char('/') + name;
}

QString LinkTable() { return LstFile(QStringLiteral("URL.lst")); }
QString ExclusionList() { return LstFile(QStringLiteral("xURL.lst")); }
QString SettingsFile() { return LstFile(QStringLiteral("opt.lst")); }
QString RipSample() { return LstFile(QStringLiteral("rip.txBefore.html")); }
QString JobSettingsFile() { return LstFile(QStringLiteral("gathro.ini")); }
QString JobLog() { return LstFile(QStringLiteral("log.lst")); }

QString DefaultWorkFolder()
{
    // An empty documents location falls back to the home folder.
    QString base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (base.isEmpty())
        base = QDir::homePath();
    return QDir(base).filePath(QStringLiteral("gathro"));
}

bool EnterWorkFolder(const QString &dir, QString *error)
{
    const QFileInfo info(dir);
    // A file already under the name is refused rather than replaced.
    if (info.exists() && !info.isDir()) {
        if (error)
            *error = QStringLiteral("%1: is not a folder").arg(dir);
        return false;
    }
    // mkpath also makes any missing parent folders.
    if (!info.exists() && !QDir().mkpath(dir)) {
        if (error)
            *error = QStringLiteral("%1: cannot be made").arg(dir);
        return false;
    }
    if (!QDir::setCurrent(dir)) {
        if (error)
            *error = QStringLiteral("%1: cannot be entered").arg(dir);
        return false;
    }
    return true;
}

bool EnsureLstFiles(QString *error)
{
    const QString dir = LstDir();
    // An existing lst/ is reused as it is.
    if (!QFileInfo(dir).isDir() && !QDir().mkpath(dir)) {
        if (error)
            *error = QStringLiteral("%1: the folder cannot be created").arg(dir);
        return false;
    }
    for (const QString &path : {LinkTable(), ExclusionList()}) {
        // An existing list is never rewritten, even when empty; a missing one is created empty by
        // opening it for writing, and QFile closes it at the end of the loop body.
        if (QFileInfo::exists(path))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(path, file.errorString());
            return false;
        }
    }
    return true;
}

} // namespace Paths
