#pragma once
#include <QString>
#include <QUrl>

// What the main window's picture opens: the README installed with the program, or the
// source tree's one when the program runs from its build folder.
namespace HomePage {

// The first README that exists: appDir/../share/doc/gathro/README.md, else sourceReadme.
// Empty when neither is there.
QString ReadmePath(const QString &appDir, const QString &sourceReadme);

// The same for the running program; sourceReadme is the README of the tree it was built from.
QString ReadmePath();

} // namespace HomePage
