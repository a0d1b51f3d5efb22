#pragma once
#include <QString>

// The link table lst/URL.lst: records of exactly 160 bytes (status, level, URL, filler,
// CR LF), walked in record order; and the exclusion test against lst/xURL.lst.
namespace Def_Link {

constexpr int RecordLength = 160;
constexpr int UrlWidth = 135;

int LinkCount();
int NextLinkIndex();
int NextLinkLevel();
QString PeekNextLink();
QString TakeNextLink();
void AddLinks(const QString &list, int level);
void AppendLink(const QString &url, int level);
bool IsExcluded(const QString &url);
bool IsListed(const QString &url);

// The bytes of one record, as AppendLink writes it.
QByteArray MakeRecord(const QString &url, int level);

// The last failure of a table operation (a file that could not be opened or written),
// with the file named; empty when the last operation went well.
QString LastError();

} // namespace Def_Link
