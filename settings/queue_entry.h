#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// One entry of the download manager's queue file: 13 lines, each a key and its value,
// the first a semicolon alone. The writer, the repair of a job stopped mid-entry and the
// aria2 reader all go by this definition.
namespace QueueEntry {

constexpr int Lines = 13;
enum Line { Separator = 0, Info, Referer, StoreIn, SaveAs, Advanced, Login, Password, UserName,
            RemoteFileSize, State, RealFileName, Url };

// The key of each line, in order ("Url=" for Url; ";" for Separator, which has no value).
const QStringList &Keys();
bool LineHasKey(QStringView line, int index);
// The value of a line known to have the key of index.
QString Value(const QString &line, int index);

// The entry for one target found on the page referer, saved below the target folder
// ckDir, without the final CR LF.
QString Make(const QString &target, const QString &referer, const QString &ckDir);

// The length of the queue file's bytes up to the end of its last whole entry, starting
// after the header at headerEnd; -1 when its entries do not follow this layout (then
// nothing may be cut).
qint64 WholeEntriesEnd(const QByteArray &bytes, qint64 headerEnd);

} // namespace QueueEntry
