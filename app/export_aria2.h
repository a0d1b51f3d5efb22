#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Turns the download manager's queue file into an input file for aria2, so that a
// harvest can be downloaded on this platform.
struct Aria2Export
{
    QString text;        // the aria2 input file, one entry per exported record
    QStringList notes;   // one line per record that was skipped or refused
    bool ok = false;     // false: the input is not a queue file (or BASE is unusable)
    QString error;       // why, when not ok
    int exported = 0;
};

// queueBytes: the queue file as stored (code page 932). ckDir: the target folder the
// records were written with, as held in the settings. base: the folder every target is
// put under; a relative base is taken from the current directory.
// Each target lands at base + the part of _RealFileName after ckDir + "\", with "\" as
// the folder separator; a record whose paths could leave base is refused with a note.
Aria2Export ConvertQueue(const QByteArray &queueBytes, const QString &ckDir, const QString &base);

// The folder targets go under when none is given: ckDir when it is an absolute path of
// this platform, else downloads/ under the current directory.
QString DefaultAria2Base(const QString &ckDir);

// Reads the queue file at path and converts it; the error and the notes name the file.
// Without baseDir, targets go under DefaultAria2Base(ckDir).
Aria2Export ExportQueueFile(const QString &path, const QString &ckDir, const std::optional<QString> &baseDir);

// Where the aria2 input file of a queue file goes: beside it, "def.wrg" -> "def.aria2.txt".
QString Aria2PathFor(const QString &queuePath);

struct Aria2Written
{
    bool ok = false;
    QString path;        // the file written, when ok
    QString error;       // why nothing was written, when not ok
    QStringList notes;   // records skipped or refused
    int exported = 0;
};

// Converts the queue file that the settings in memory name and writes the aria2 input
// file (UTF-8) beside it, replacing an older one whole.
Aria2Written WriteAria2BesideQueue();

// The command: reads queueFile (default: the queue file the settings name), writes the
// aria2 input file to standard output in UTF-8 and notes to standard error. Returns the
// exit code: 0 when the file was converted (notes or not), 1 when it could not be.
int RunExportAria2(const std::optional<QString> &queueFile, const std::optional<QString> &baseDir);
