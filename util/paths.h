#pragma once
#include <QString>

// Every list and settings file lives in lst/ under the current directory, worked out at
// each use (not at start-up) because the current directory is what names the job.
namespace Paths {
QString LstDir();                       // <cwd>/lst
QString LstFile(const QString &name);   // <cwd>/lst/<name>
QString LinkTable();                    // lst/URL.lst
QString ExclusionList();                // lst/xURL.lst
QString SettingsFile();                 // lst/opt.lst
QString RipSample();                    // lst/rip.txBefore.html
QString JobSettingsFile();              // lst/gathro.ini
QString JobLog();                       // lst/log.lst
// The folder for the lists when gathro is started from the desktop menu, which starts
// programs in the home folder: gathro/ in the documents folder (in the home folder when
// there is none).
QString DefaultWorkFolder();
// Makes dir (and the folders above it) when missing and makes it the current directory;
// false with a message naming it.
bool EnterWorkFolder(const QString &dir, QString *error = nullptr);
// Creates lst/, lst/URL.lst and lst/xURL.lst when missing. Returns false with a message
// naming what could not be created.
bool EnsureLstFiles(QString *error = nullptr);
} // namespace Paths
