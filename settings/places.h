#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// The places a folder choice starts from on this platform (in place of drive letters):
// the file-system root, the home folder and the mounted volumes.
namespace Places {

struct Place
{
    QString label;   // what the list shows
    QString path;    // absolute, clean, without a trailing "/" except for the root
};

// Root first, then home, then every ready mounted volume; no path twice.
QList<Place> List();
// Index of the place that holds dir (the longest matching path), or -1.
int IndexOf(const QList<Place> &places, const QString &dir);

// The folders directly inside dir, sorted by name ignoring case, hidden ones left out.
// ok is false (and the result empty) when dir is not a folder that can be listed.
QStringList SubFolders(const QString &dir, bool *ok);
// The folder above dir, or the empty text at the root.
QString Parent(const QString &dir);

} // namespace Places
