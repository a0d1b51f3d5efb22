#pragma once
#include <QList>
#include <QString>

// The link table lst/URL.lst: records of exactly 160 bytes (status, level, URL, filler,
// CR LF), walked in record order; and the exclusion test against lst/xURL.lst.
namespace Def_Link {

constexpr int RecordLength = 160;
constexpr int UrlWidth = 135;

// Every operation that can fail takes an error: on return it holds what failed, naming
// the file, or is empty when all went well.

struct NextLink
{
    int index = 0;   // record number from 1; 0: no unvisited record
    int level = 0;
    QString url;
};

int LinkCount(QString *error = nullptr);
// The first unvisited record.
NextLink PeekNext(QString *error = nullptr);
// Up to max unvisited records from record number from (counting from 1) on, in order.
QList<NextLink> PeekUnvisited(int from, int max, QString *error = nullptr);
int NextLinkIndex(QString *error = nullptr);
int NextLinkLevel(QString *error = nullptr);
QString PeekNextLink(QString *error = nullptr);
// Marks the first unvisited record visited and returns its URL.
QString TakeNextLink(QString *error = nullptr);
bool AddLinks(const QString &list, int level, QString *error = nullptr);
bool AppendLink(const QString &url, int level, QString *error = nullptr);
bool IsExcluded(const QString &url, QString *error = nullptr);
bool IsListed(const QString &url, QString *error = nullptr);

// The bytes of one record, as AppendLink writes it.
QByteArray MakeRecord(const QString &url, int level);

} // namespace Def_Link
