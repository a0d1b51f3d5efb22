/*
 * Finds the README to show: first the installed copy under share/doc/gathro, relative to the
 * application folder, then the source-tree copy, otherwise an empty path.
 */
#include "app/homepage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace HomePage {

QString ReadmePath(const QString &appDir, const QString &sourceReadme)
{
    const QString installed =
        QDir::cleanPath(appDir + QStringLiteral("/../share/doc/gathro/README.md"));
    if (QFileInfo(installed).isFile())
        return installed;
    if (!sourceReadme.isEmpty() && QFileInfo(sourceReadme).isFile())
        return QDir::cleanPath(sourceReadme);
    return QString();
}

QString ReadmePath()
{
    // The source path comes from the GATHRO_SOURCE_README macro.
    return ReadmePath(QCoreApplication::applicationDirPath(), QStringLiteral(GATHRO_SOURCE_README));
}

} // namespace HomePage
