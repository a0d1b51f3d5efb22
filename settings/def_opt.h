#pragma once
#include "settings/options.h"

#include <QString>
#include <functional>

// The settings store (lst/opt.lst) and the queue file for the download manager.
namespace Def_Opt {

// Reads lst/opt.lst into Opt(), field by field; a missing or short file, or a line that
// cannot be converted, leaves the remaining fields as they are. Emits reloaded().
// Returns false (with a message naming the file) when the file exists but cannot be read.
bool LoadOptions(QString *error = nullptr, QString *warnings = nullptr);

// Creates the ck_dir folder where this platform can, then writes lst/opt.lst through a
// temporary file renamed over the old one. Returns false with a message on failure.
bool SaveOptions(QString *error = nullptr);
// The 35 lines of the settings file for a record, each followed by CR LF.
QString SettingsText(const Options &options);

// Empties lst/URL.lst and adds the trimmed root at level 0.
bool SeedLinkTable(const QString &root, QString *error = nullptr);

// Path of the queue file: lst/ plus ex_wrg trimmed. Empty with a message when ex_wrg
// holds a path separator or is absolute (nothing outside lst/ may be created or cut).
QString QueueFilePath(const Options &options, QString *error = nullptr);
QString QueueFilePath(QString *error = nullptr);   // with Opt()
inline const QString QueueHeader = QStringLiteral("; Created by ReGet Free (jp) version 1.6 (build 447)");
bool NewQueueFile(const Options &options, QString *error = nullptr);
bool NewQueueFile(QString *error = nullptr);   // with Opt()
// Any thread: appends and the split take turns on the file.
bool AppendQueueEntries(const Options &options, const QString &targets, const QString &referer,
                        QString *error = nullptr);
bool AppendQueueEntries(const QString &targets, const QString &referer, QString *error = nullptr);   // with Opt()
QString SafeFileName(const QString &text);

// The split of the queue file into numbered parts. report is called with "Go", "Done"
// or an error message, as the options window's c_split2 label shows them.
void SplitQueueFile(const std::function<void(const QString &)> &report);
// True while a split runs.
bool SplitRunning();

} // namespace Def_Opt
