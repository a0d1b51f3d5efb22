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
// What AddLinks did with one line of its list.
enum class Fate { Added, Excluded, Listed, TooLong };
struct LinkFate
{
    QString url;
    Fate fate = Fate::Added;
};

// Appends each line of list (CR LF ends a line) not yet in the table and not excluded,
// at level. A line too long for the URL field is not cut into another address: it is
// left out. With fates, says what became of each line, in order.
bool AddLinks(const QString &list, int level, QString *error = nullptr, QList<LinkFate> *fates = nullptr);
// Whether url fits the table's URL field whole.
bool FitsRecord(const QString &url);
bool AppendLink(const QString &url, int level, QString *error = nullptr);
bool IsExcluded(const QString &url, QString *error = nullptr);
bool IsListed(const QString &url, QString *error = nullptr);

// The bytes of one record, as AppendLink writes it.
QByteArray MakeRecord(const QString &url, int level);

} // namespace Def_Link
