// The link table's scans and AddLinks on arbitrary table files, exclusion lists and lists.
#include "fuzz_support.h"

#include "links/def_link.h"
#include "util/codepage.h"
#include "util/paths.h"

#include <QHash>
#include <QSet>
#include <QStringList>

using FuzzSupport::Check;
using Def_Link::RecordLength;

namespace {

QString TrimBlanks(const QString &text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && text.at(b) == u' ')
        ++b;
    while (e > b && text.at(e - 1) == u' ')
        --e;
    return text.mid(b, e - b);
}

// The URL fields of the table's whole records, blanks removed at both ends.
QStringList Fields(const QByteArray &table)
{
    QStringList fields;
    for (qsizetype at = 0; at + RecordLength <= table.size(); at += RecordLength)
        fields << TrimBlanks(Codepage::FromCp932(table.mid(at + 5, Def_Link::UrlWidth)));
    return fields;
}

// A line that the table stores and reads back exactly: printable ASCII, no blanks at
// either end, short enough for the field.
bool Plain(const QString &line)
{
    if (line.isEmpty() || line.size() > Def_Link::UrlWidth)
        return false;
    if (line.front() == u' ' || line.back() == u' ')
        return false;
    for (const QChar c : line) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

} // namespace

static void Input(FuzzSupport::Reader &in)
{
    const int level = int(int8_t(in.Byte()));
    const int mode = in.Byte();
    const QByteArrayView table = in.Piece();
    const QByteArrayView exclusions = in.Piece();
    const QString list = (mode & 1) ? FuzzSupport::Text(in.Rest(), mode >> 1)
                                    : Codepage::FromCp932(in.Rest().toByteArray());

    const QString tablePath = Paths::LinkTable();
    FuzzSupport::WriteFile(tablePath, table);
    FuzzSupport::WriteFile(Paths::ExclusionList(), exclusions);

    const int count = Def_Link::LinkCount();
    Check(count == table.size() / RecordLength, "LinkCount counts whole records");
    const int next = Def_Link::NextLinkIndex();
    Check(next >= 0 && next <= count, "NextLinkIndex within the table");
    if (next > 0)
        Check(table[(next - 1) * RecordLength] == '0', "the next link is unvisited");
    for (int i = 1; i < next; ++i)
        Check(table[(i - 1) * RecordLength] != '0', "no unvisited record before the next");
    const int nextLevel = Def_Link::NextLinkLevel();
    if (next == 0)
        Check(nextLevel == 0, "no next link, level 0");
    const QString peek = Def_Link::PeekNextLink();
    if (next == 0)
        Check(peek.isEmpty(), "no next link, no URL");

    const QStringList before = Fields(table.toByteArray());
    QString error;
    Check(Def_Link::AddLinks(list, level, &error) && error.isEmpty(),
          "AddLinks reports no failure in a writable folder");

    const QByteArray after = FuzzSupport::ReadFile(tablePath);
    if (after.size() != table.size()) {
        // Appended records replace a torn tail and are whole.
        Check(after.size() % RecordLength == 0, "the table ends on a record boundary");
        Check(after.size() > qsizetype(count) * RecordLength, "records were appended");
        Check(after.left(qsizetype(count) * RecordLength) == table.first(qsizetype(count) * RecordLength).toByteArray(),
              "the records before stay as they were");
        for (qsizetype at = qsizetype(count) * RecordLength; at < after.size(); at += RecordLength) {
            Check(after[at] == '0', "an appended record is unvisited");
            Check(after.mid(at + RecordLength - 2, 2) == "\r\n", "an appended record ends with CR LF");
        }
    } else {
        Check(after == table.toByteArray(), "nothing appended, nothing changed");
    }

    // Each plain line that no exclusion matches is in the table afterwards, and added at
    // most once. Lines that the table stores in another form (blanks at the ends, cut at
    // the field width) are compared as given, so each occurrence of them may add one more
    // record that reads back as the plain line.
    const QStringList fieldsAfter = Fields(after);
    QHash<QString, int> was;
    QHash<QString, int> now;
    for (const QString &f : before)
        ++was[f];
    for (const QString &f : fieldsAfter)
        ++now[f];
    QStringList all;
    for (qsizetype at = 0;;) {
        const qsizetype end = list.indexOf(QStringLiteral("\r\n"), at);
        if (end < 0)
            break;
        all << list.mid(at, end - at);
        at = end + 2;
    }
    const QSet<QString> lines(all.cbegin(), all.cend());
    QHash<QString, int> storedOtherwise;
    for (const QString &line : all) {
        const QString stored = TrimBlanks(Codepage::FromCp932(Codepage::ToCp932Fixed(line, Def_Link::UrlWidth)));
        if (stored != line && !Def_Link::IsExcluded(line))
            ++storedOtherwise[stored];
    }
    for (const QString &line : lines) {
        if (!Plain(line))
            continue;
        if (Def_Link::IsExcluded(line)) {
            Check(now.value(line) - was.value(line) <= storedOtherwise.value(line), "an excluded line is not added");
            continue;
        }
        Check(now.value(line) >= 1, "a new line is added");
        Check(now.value(line) - was.value(line) <= 1 + storedOtherwise.value(line), "a line is added once");
        Check(Def_Link::IsListed(line), "an added line is listed");
    }

    // Taking the next link marks it visited and moves on.
    const int nextAfter = Def_Link::NextLinkIndex();
    if (next > 0)
        Check(nextAfter == next, "appending does not change the next link");
    const QString taken = Def_Link::TakeNextLink();
    if (nextAfter > 0) {
        if (next > 0)
            Check(taken == peek, "TakeNextLink takes what PeekNextLink showed");
        const QByteArray marked = FuzzSupport::ReadFile(tablePath);
        Check(marked[(nextAfter - 1) * RecordLength] == '5', "the taken record is marked visited");
        const int later = Def_Link::NextLinkIndex();
        Check(later == 0 || later > nextAfter, "the next link moves on");
    } else {
        Check(taken.isEmpty(), "nothing to take");
    }
}

GATHRO_FUZZ_TARGET(FuzzSupport::NothingToPrepare, Input)
