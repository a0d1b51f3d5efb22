/*
 * Lists starting places for a folder choice and moves between folders from them. Every path goes
 * through Clean, which makes it absolute and drops ".", ".." and doubled separators. This way
 * List's duplicate check, IndexOf's prefix match and Parent compare paths in the same form.
 */
#include "settings/places.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace Places {

namespace {
QString Clean(const QString &path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

// The match stops at a "/" boundary, so "/mnt/a" does not hold "/mnt/ab". The root is a special
// case because place plus "/" would give "//".
bool Holds(const QString &place, const QString &dir)
{
    if (place == QStringLiteral("/"))
        return dir.startsWith(QLatin1Char('/'));
    return dir == place || dir.startsWith(place + QLatin1Char('/'));
}
} // namespace

QList<Place> List()
{
    QList<Place> places;
    // A path already listed is skipped, so the first label wins: a volume mounted at "/" keeps the
    // label "/".
    auto add = [&places](const QString &label, const QString &rawPath) {
        const QString path = Clean(rawPath);
        for (const Place &p : places)
            if (p.path == path)
                return;
        places.append({label, path});
    };
    add(QStringLiteral("/"), QStringLiteral("/"));
    add(QDir::homePath(), QDir::homePath());
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady())
            continue;
        const QString name = volume.name();
        const QString root = volume.rootPath();
        add(name.isEmpty() ? root : QStringLiteral("%1 [%2]").arg(root, name), root);
    }
    return places;
}

int IndexOf(const QList<Place> &places, const QString &dir)
{
    const QString clean = Clean(dir);
    int best = -1;
    for (int i = 0; i < places.size(); ++i) {
        // The longest matching path wins: for "/home/u/x", both "/" and "/home/u" match, and home
        // is chosen.
        if (Holds(places[i].path, clean) && (best < 0 || places[i].path.size() > places[best].path.size()))
            best = i;
    }
    return best;
}

QStringList SubFolders(const QString &dir, bool *ok)
{
    const QFileInfo info(dir);
    // An unlistable folder must be told apart from an empty one.
    if (dir.isEmpty() || !info.isDir() || !info.isReadable() || !info.isExecutable()) {
        if (ok)
            *ok = false;
        return {};
    }
    if (ok)
        *ok = true;
    return QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

QString Parent(const QString &dir)
{
    const QString clean = Clean(dir);
    if (clean == QStringLiteral("/"))
        return QString();
    QDir d(clean);
    // Returns the empty text when cdUp fails.
    return d.cdUp() ? Clean(d.absolutePath()) : QString();
}

} // namespace Places
