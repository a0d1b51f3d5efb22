#include "links/def_link.h"
#include "util/codepage.h"
#include "util/lib_string.h"
#include "util/paths.h"
#include "util/vbnum.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStringList>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace Def_Link {

namespace {

// Records read per block: large enough that a scan is a few reads, small enough that a
// huge table is never held whole.
constexpr qint64 BlockRecords = 4096;
constexpr qint64 FirstBlockRecords = 16;
constexpr int StatusOffset = 0;
constexpr int LevelOffset = 1;
constexpr int LevelWidth = 4;
constexpr int UrlOffset = 5;

// The failure of the operation in progress; each public function hands it to its caller.
QString &lastError()
{
    static QString error;
    return error;
}

// The table's caches are shared by every thread that uses the table.
QMutex &tableMutex()
{
    static QMutex mutex;
    return mutex;
}

// Holds the table for one public operation and hands its failure to the caller.
class Operation
{
public:
    explicit Operation(QString *error) : m_lock(&tableMutex()), m_error(error) { lastError().clear(); }
    ~Operation()
    {
        if (m_error)
            *m_error = lastError();
    }
    bool failed() const { return !lastError().isEmpty(); }

private:
    QMutexLocker<QMutex> m_lock;
    QString *m_error;
};

void SetError(const QString &message)
{
    lastError() = message;
}

// Bumped by every write this module makes, so a cached view can tell that the table
// changed even when the file's size and time stamp look the same.
quint64 &generation()
{
    static quint64 value = 0;
    return value;
}

// A field's text with blanks removed at both ends.
QString FieldText(const char *bytes, int width)
{
    bool ascii = true;
    for (int i = 0; i < width; ++i) {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        int b = 0;
        int e = width;
        while (b < e && bytes[b] == ' ')
            ++b;
        while (e > b && bytes[e - 1] == ' ')
            --e;
        return QString::fromLatin1(bytes + b, e - b);
    }
    return Lib_string::TrimBlanks(Codepage::FromCp932(QByteArray(bytes, width)));
}

bool IsUnvisited(const char *record)
{
    return record[StatusOffset] == '0';
}

QString UrlOf(const char *record)
{
    return FieldText(record + UrlOffset, UrlWidth);
}

int LevelOf(const char *record)
{
    // The table's own writer puts plain digits between blanks: read those directly, as
    // every refill of the fetch-ahead window reads dozens of levels.
    const char *f = record + LevelOffset;
    int i = 0;
    while (i < LevelWidth && f[i] == ' ')
        ++i;
    int level = 0;
    const int firstDigit = i;
    while (i < LevelWidth && f[i] >= '0' && f[i] <= '9')
        level = level * 10 + (f[i++] - '0');
    const bool digits = i > firstDigit;
    while (i < LevelWidth && f[i] == ' ')
        ++i;
    if (digits && i == LevelWidth)
        return level;
    const double v = VbNum::RoundHalfEven(VbNum::Val(FieldText(record + LevelOffset, LevelWidth)));
    if (!std::isfinite(v))
        return 0;
    return int(qBound(double(std::numeric_limits<int>::min()), v, double(std::numeric_limits<int>::max())));
}

// Opens the table, creating an empty one when there is none.
bool OpenTable(QFile &file, bool forWrite)
{
    const QString path = Paths::LinkTable();
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        SetError(QStringLiteral("%1: not a regular file").arg(path));
        return false;
    }
    file.setFileName(path);
    // Unbuffered: reads are whole blocks or single records, and a buffer would read 16 KB
    // around every record looked up.
    const QIODevice::OpenMode mode = ((forWrite || !info.exists()) ? QIODevice::ReadWrite : QIODevice::ReadOnly)
                                     | QIODevice::Unbuffered;
    if (!file.open(mode)) {
        SetError(QStringLiteral("%1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

// Calls visit(recordNumber, recordBytes) for each whole record until it returns false.
template<typename Visit>
void ForEachRecord(QFile &file, Visit visit, qint64 from = 0)
{
    const qint64 count = file.size() / RecordLength;
    qint64 n = from;
    // Small first reads: the walk's scans usually stop at the first record they read.
    qint64 want = FirstBlockRecords;
    while (n < count) {
        const qint64 chunk = qMin(want, count - n);
        want = qMin(want * 4, BlockRecords);
        if (!file.seek(n * RecordLength)) {
            SetError(QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()));
            return;
        }
        const QByteArray block = file.read(chunk * RecordLength);
        const qint64 whole = block.size() / RecordLength;
        for (qint64 i = 0; i < whole; ++i) {
            if (!visit(n + i + 1, block.constData() + i * RecordLength))
                return;
        }
        if (whole < chunk) {
            if (file.error() != QFileDevice::NoError)
                SetError(QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()));
            return;
        }
        n += chunk;
    }
}

// What identifies one state of a file: a rewrite, a truncation or a replacement changes it.
struct Stamp
{
    bool exists = false;
    bool regular = false;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    qint64 ctimeNs = 0;
    quint64 inode = 0;
    quint64 device = 0;
    quint64 generation = 0;
    bool operator==(const Stamp &) const = default;
};

Stamp StampOf(const QString &path)
{
    Stamp s;
    s.generation = generation();
#ifdef Q_OS_UNIX
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.exists = true;
    s.regular = S_ISREG(st.st_mode);
    s.size = qint64(st.st_size);
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ctimeNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    s.inode = quint64(st.st_ino);
    s.device = quint64(st.st_dev);
#else
    const QFileInfo info(path);
    s.exists = info.exists();
    s.regular = info.isFile();
    s.size = info.size();
    s.mtimeNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
    s.ctimeNs = info.metadataChangeTime().toMSecsSinceEpoch() * 1000000;
#endif
    return s;
}

// What this module last learned of the table: records 1 to `visited` are all visited.
// It holds while the file is in the state `stamp` names; this module's own writes carry
// it forward, because an append or a status set to "5" never makes an earlier record
// unvisited. Any other change to the file (a truncation, an edit) fails the stamp and the
// next scan starts from the first record again.
struct Unvisited
{
    qint64 number = 0; // 0: none
    QByteArray record;
};

struct ScanHint
{
    bool valid = false;
    Stamp stamp;
    qint64 visited = 0;
    // The first unvisited record itself, while the table is in the state `stamp`.
    bool haveNext = false;
    Unvisited next;
};

ScanHint &scanHint()
{
    static ScanHint hint;
    return hint;
}

// True when the hint describes the table in the state `now`, taken just before a write of ours.
bool HintCurrent(const Stamp &now)
{
    const ScanHint &h = scanHint();
    return h.valid && h.stamp == now;
}

// After a write of ours: the hint stays true for the new state `after`, or is dropped.
void CarryHint(bool wasCurrent, const Stamp &after, qint64 visited = -1)
{
    ScanHint &h = scanHint();
    if (!wasCurrent) {
        h.valid = false;
        h.haveNext = false;
        return;
    }
    h.stamp = after;
    if (visited >= 0)
        h.visited = visited;
    // Marking a record visited moves the first unvisited one; an append moves it only
    // when there was none.
    if (visited >= 0 || h.next.number == 0)
        h.haveNext = false;
}

Unvisited FirstUnvisited(QFile &file)
{
    // The walk asks for the first unvisited record several times per link; the visited
    // records in front of it need not be read again while the table is as last seen.
    ScanHint &hint = scanHint();
    const Stamp now = StampOf(Paths::LinkTable());
    const qint64 count = file.size() / RecordLength;
    const qint64 from = (hint.valid && hint.stamp == now) ? qMin(hint.visited, count) : 0;
    Unvisited found;
    ForEachRecord(file, [&](qint64 n, const char *record) {
        if (!IsUnvisited(record))
            return true;
        found.number = n;
        found.record = QByteArray(record, RecordLength);
        return false;
    }, from);
    if (lastError().isEmpty() && file.size() / RecordLength == count) {
        hint.valid = true;
        hint.stamp = now;
        hint.visited = found.number ? found.number - 1 : count;
        hint.haveNext = true;
        hint.next = found;
    } else {
        hint.valid = false;
        hint.haveNext = false;
    }
    return found;
}

Unvisited FindFirstUnvisited()
{
    lastError().clear();
    // The walk asks for the next record several times per link: while the table is as
    // last seen, the record found then is still the answer.
    const ScanHint &hint = scanHint();
    if (hint.valid && hint.haveNext) {
        const Stamp now = StampOf(Paths::LinkTable());
        if (now.regular && now == hint.stamp)
            return hint.next;
    }
    QFile file;
    if (!OpenTable(file, false))
        return {};
    return FirstUnvisited(file);
}

// The exclusion list's entries: every line of the file; a missing list excludes nothing.
QStringList ExclusionEntries()
{
    const QString path = Paths::ExclusionList();
    if (!QFileInfo::exists(path))
        return {};
    QString error;
    bool ok = false;
    const QString text = Lib_string::LoadText(path, &error, &ok);
    if (!ok) {
        SetError(error);
        return {};
    }
    QStringList pieces = text.split(Lib_string::CRLF);
    pieces.removeLast(); // what follows the final CR LF
    return pieces;
}

// The exclusion list as it stands, read again only when the file has changed: the walk
// asks for it on every page, and the list is seldom edited.
QStringList CurrentExclusions()
{
    static bool have = false;
    static Stamp seen;
    static QStringList entries;
    Stamp now = StampOf(Paths::ExclusionList());
    now.generation = 0;   // counts writes to the link table, not to this file
    if (have && now == seen)
        return entries;
    const QString earlier = lastError();
    lastError().clear();
    QStringList read = ExclusionEntries();
    Stamp after = StampOf(Paths::ExclusionList());
    after.generation = 0;
    have = lastError().isEmpty() && after == now;
    if (lastError().isEmpty())
        lastError() = earlier;
    seen = now;
    entries = read;
    return read;
}

bool ExcludedBy(const QStringList &entries, const QString &url)
{
    for (const QString &entry : entries) {
        if (Lib_string::InStr(1, url, entry, Qt::CaseInsensitive) > 0)
            return true;
    }
    return false;
}

// A record's URL field as the table reads it (blanks removed at both ends), without
// allocating for the usual all-ASCII field.
struct FieldView
{
    QLatin1StringView ascii; // set when the field is all ASCII
    QString decoded;         // otherwise
    bool isAscii = true;
};

bool AllAscii(const char *bytes, int width)
{
    int i = 0;
    for (; i + 8 <= width; i += 8) {
        quint64 word;
        std::memcpy(&word, bytes + i, 8);
        if (word & 0x8080808080808080ULL)
            return false;
    }
    for (; i < width; ++i) {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            return false;
    }
    return true;
}

FieldView FieldViewOf(const char *bytes, int width)
{
    FieldView view;
    if (!AllAscii(bytes, width)) {
        view.isAscii = false;
        view.decoded = Lib_string::TrimBlanks(Codepage::FromCp932(QByteArray(bytes, width)));
        return view;
    }
    int b = 0;
    int e = width;
    // Fields are mostly padding: skip the trailing blanks a word at a time.
    static constexpr quint64 Blanks8 = 0x2020202020202020ULL;
    while (e - 8 >= b) {
        quint64 word;
        std::memcpy(&word, bytes + e - 8, 8);
        if (word != Blanks8)
            break;
        e -= 8;
    }
    while (e > b && bytes[e - 1] == ' ')
        --e;
    while (b < e && bytes[b] == ' ')
        ++b;
    view.ascii = QLatin1StringView(bytes + b, e - b);
    return view;
}

FieldView UrlFieldView(const char *record)
{
    return FieldViewOf(record + UrlOffset, UrlWidth);
}

constexpr quint64 FnvBasis = 14695981039346656037ULL;
constexpr quint64 FnvPrime = 1099511628211ULL;

quint64 UnitHash(QLatin1StringView text)
{
    quint64 h = FnvBasis;
    for (const char c : text) {
        h ^= quint64(static_cast<unsigned char>(c));
        h *= FnvPrime;
    }
    return h;
}

quint64 UnitHash(const QString &text)
{
    quint64 h = FnvBasis;
    for (const QChar c : text) {
        h ^= quint64(c.unicode());
        h *= FnvPrime;
    }
    return h;
}

quint64 FieldHash(const FieldView &field)
{
    return field.isAscii ? UnitHash(field.ascii) : UnitHash(field.decoded);
}

// Record numbers by the hash of their URL field, for the whole table, so that an AddLinks
// call reads only the records whose URL may equal one of its lines instead of the whole
// table. Valid while the file is in the state `stamp`; this module's appends extend it.
// A hash match is always confirmed against the record's URL field, kept here without its
// trailing padding (a blank is never the second byte of a double-byte character).
struct UrlIndex
{
    bool valid = false;
    Stamp stamp;
    QMultiHash<quint64, qint64> records;
    QByteArray fields;          // the fields of records 1, 2, ... one after another
    std::vector<qint64> ends;   // where the field of record n ends in `fields`: ends[n - 1]

    void clear()
    {
        records.clear();
        fields.clear();
        ends.clear();
    }

    // Record n must be the next one: the index always covers records 1 to ends.size().
    // view is the record's field as UrlFieldView gives it.
    bool add(qint64 n, const char *record, const FieldView &view)
    {
        if (n != qint64(ends.size()) + 1)
            return false;
        if (view.isAscii) {
            fields.append(view.ascii.data(), view.ascii.size());
        } else {
            const char *field = record + UrlOffset;
            int width = UrlWidth;
            while (width > 0 && field[width - 1] == ' ')
                --width;
            fields.append(field, width);
        }
        records.insert(FieldHash(view), n);
        ends.push_back(fields.size());
        return true;
    }

    void reserve(qint64 count)
    {
        records.reserve(count);
        ends.reserve(size_t(count));
        fields.reserve(count * 64);
    }

    FieldView field(qint64 n) const
    {
        const qint64 begin = n > 1 ? ends[size_t(n - 2)] : 0;
        return FieldViewOf(fields.constData() + begin, int(ends[size_t(n - 1)] - begin));
    }
};

UrlIndex &urlIndex()
{
    static UrlIndex index;
    return index;
}

bool IndexCurrent(const Stamp &now)
{
    const UrlIndex &ix = urlIndex();
    return ix.valid && ix.stamp == now;
}

// After a write of ours: record number `appended` (0: none) joins the index, which then
// describes the state `after`; an index that was not current is dropped.
void CarryIndex(bool wasCurrent, const Stamp &after, qint64 appended = 0, const QByteArray &record = {})
{
    UrlIndex &ix = urlIndex();
    if (!wasCurrent || (appended > 0 && !ix.add(appended, record.constData(), UrlFieldView(record.constData())))) {
        ix.valid = false;
        ix.clear();
        return;
    }
    ix.stamp = after;
}

// The view that one AddLinks call keeps of the table and the exclusion list. Only the
// lines of the call's own list can be asked about, so one pass over the table marks
// which of them are listed; appends made by the call mark more. The table is held for
// the whole call, and an edit of the exclusion list counts from the next call.
class LinkView
{
public:
    void AddCandidate(const QString &line)
    {
        if (m_index.contains(line))
            return;
        const int i = int(m_candidates.size());
        m_candidates.append(line);
        m_index.insert(line, i);
        m_byHash.insert(UnitHash(line), i);
        m_listed.push_back(false);
        if (line.size() <= UrlWidth)
            m_lengths[size_t(line.size())] = true;
    }

    // Both files are read once a call; the call's own appends are carried by Appended.
    void Refresh()
    {
        if (!m_haveTable)
            ScanTable();
        if (!m_haveExclusions) {
            m_exclusions = CurrentExclusions();
            m_haveExclusions = true;
        }
    }

    bool Excluded(const QString &url) const { return ExcludedBy(m_exclusions, url); }
    bool Listed(const QString &url) const
    {
        const int i = m_index.value(url, -1);
        return i >= 0 && m_listed[size_t(i)];
    }

    // Records what the table now holds after this call appended a record itself.
    void Appended(const QByteArray &record)
    {
        Mark(UrlFieldView(record.constData()));
        m_tableStamp = StampOf(Paths::LinkTable());
    }

    void Invalidate() { m_haveTable = false; }

private:
    void Mark(const FieldView &field)
    {
        const qsizetype length = field.isAscii ? field.ascii.size() : field.decoded.size();
        if (length >= qsizetype(m_lengths.size()) || !m_lengths[size_t(length)])
            return;
        const quint64 h = field.isAscii ? UnitHash(field.ascii) : UnitHash(field.decoded);
        for (auto it = m_byHash.constFind(h); it != m_byHash.cend() && it.key() == h; ++it) {
            const QString &candidate = m_candidates.at(it.value());
            if (field.isAscii ? candidate == field.ascii : candidate == field.decoded)
                m_listed[size_t(it.value())] = true;
        }
    }

    void ScanTable()
    {
        std::fill(m_listed.begin(), m_listed.end(), false);
        m_haveTable = false;
        UrlIndex &ix = urlIndex();
        const Stamp now = StampOf(Paths::LinkTable());
        if (now.regular && ix.valid && ix.stamp == now) {
            m_tableStamp = now;
            // Only the records whose URL hashes like a line of the list can list it.
            for (const QString &candidate : std::as_const(m_candidates)) {
                const quint64 h = UnitHash(candidate);
                for (auto it = ix.records.constFind(h); it != ix.records.cend() && it.key() == h; ++it)
                    Mark(ix.field(it.value()));
            }
            m_haveTable = true;
            return;
        }
        QFile file;
        if (!OpenTable(file, false))
            return;
        m_tableStamp = StampOf(Paths::LinkTable());
        const QString earlier = lastError();
        lastError().clear();
        ix.valid = false;
        ix.clear();
        bool indexed = true;
        ix.reserve(file.size() / RecordLength);
        ForEachRecord(file, [&](qint64 n, const char *record) {
            const FieldView field = UrlFieldView(record);
            indexed = indexed && ix.add(n, record, field);
            Mark(field);
            return true;
        });
        if (indexed && lastError().isEmpty() && StampOf(Paths::LinkTable()) == m_tableStamp) {
            ix.valid = true;
            ix.stamp = m_tableStamp;
            lastError() = earlier;
        } else {
            ix.clear();
        }
        m_haveTable = true;
    }

    QStringList m_candidates;
    QHash<QString, int> m_index;
    QMultiHash<quint64, int> m_byHash;
    std::vector<bool> m_listed;
    // Lengths of the candidates; no field is longer than the URL width.
    std::vector<bool> m_lengths = std::vector<bool>(UrlWidth + 1, false);
    Stamp m_tableStamp;
    QStringList m_exclusions;
    bool m_haveTable = false;
    bool m_haveExclusions = false;
};

// Appends one record; returns false (with LastError set) when it could not be written whole.
bool WriteRecord(const QByteArray &record)
{
    QFile file;
    if (!OpenTable(file, true))
        return false;
    // A torn tail left by an earlier failure is no record: the new record goes over it.
    const qint64 count = file.size() / RecordLength;
    const Stamp before = StampOf(Paths::LinkTable());
    const bool hintCurrent = HintCurrent(before);
    const bool indexCurrent = IndexCurrent(before);
    ++generation();
    if (!file.seek(count * RecordLength) || file.write(record) != record.size() || !file.flush()) {
        const QString message = QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
        // Through the name, after closing: the open file would first try again to write
        // what it still holds, fail, and cut nothing.
        file.close();
        QFile::resize(file.fileName(), count * RecordLength);
        CarryHint(false, {});
        CarryIndex(false, {});
        SetError(message);
        return false;
    }
    file.close();
    const Stamp after = StampOf(Paths::LinkTable());
    CarryHint(hintCurrent, after);
    CarryIndex(indexCurrent, after, count + 1, record);
    return true;
}

} // namespace

QByteArray MakeRecord(const QString &url, int level)
{
    QByteArray record;
    record.reserve(RecordLength);
    record.append('0');
    // The field holds four characters; levels stay far below that in any real crawl.
    record.append(QByteArray::number(qBound(-999, level, 9999)).leftJustified(LevelWidth, ' '));
    record.append(Codepage::ToCp932Fixed(url, UrlWidth).leftJustified(UrlWidth, ' ', true));
    record.append(18, ' ');
    record.append("\r\n", 2);
    return record;
}

int LinkCount(QString *error)
{
    Operation op(error);
    const Stamp now = StampOf(Paths::LinkTable());
    if (now.regular)
        return int(qMin<qint64>(now.size / RecordLength, std::numeric_limits<int>::max()));
    QFile file;
    if (!OpenTable(file, false))
        return 0;
    return int(qMin<qint64>(file.size() / RecordLength, std::numeric_limits<int>::max()));
}

NextLink PeekNext(QString *error)
{
    Operation op(error);
    const Unvisited found = FindFirstUnvisited();
    if (!found.number)
        return {};
    return {int(qMin<qint64>(found.number, std::numeric_limits<int>::max())), LevelOf(found.record.constData()),
            UrlOf(found.record.constData())};
}

QList<NextLink> PeekUnvisited(int from, int max, QString *error)
{
    Operation op(error);
    QList<NextLink> found;
    if (max <= 0)
        return found;
    QFile file;
    if (!OpenTable(file, false))
        return found;
    ForEachRecord(file, [&](qint64 n, const char *record) {
        if (IsUnvisited(record))
            found.append({int(qMin<qint64>(n, std::numeric_limits<int>::max())), LevelOf(record), UrlOf(record)});
        return found.size() < max;
    }, qMax(0, from - 1));
    return found;
}

int NextLinkIndex(QString *error)
{
    return PeekNext(error).index;
}

int NextLinkLevel(QString *error)
{
    return PeekNext(error).level;
}

QString PeekNextLink(QString *error)
{
    return PeekNext(error).url;
}

QString TakeNextLink(QString *error)
{
    Operation op(error);
    QFile file;
    if (!OpenTable(file, true))
        return QString();
    const Unvisited found = FirstUnvisited(file);
    if (!found.number)
        return QString();
    // Only the status byte changes; the rest of the record stays as it is on disk.
    const Stamp before = StampOf(Paths::LinkTable());
    const bool hintCurrent = HintCurrent(before);
    const bool indexCurrent = IndexCurrent(before);
    ++generation();
    if (!file.seek((found.number - 1) * RecordLength) || file.write("5", 1) != 1 || !file.flush()) {
        CarryHint(false, {});
        CarryIndex(false, {});
        SetError(QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()));
        return QString();
    }
    file.close();
    const Stamp after = StampOf(Paths::LinkTable());
    CarryHint(hintCurrent, after, found.number);
    CarryIndex(indexCurrent, after);
    return UrlOf(found.record.constData());
}

bool AppendLink(const QString &url, int level, QString *error)
{
    Operation op(error);
    return WriteRecord(MakeRecord(url, level));
}

bool IsExcluded(const QString &url, QString *error)
{
    Operation op(error);
    return ExcludedBy(ExclusionEntries(), url);
}

bool IsListed(const QString &url, QString *error)
{
    Operation op(error);
    QFile file;
    if (!OpenTable(file, false))
        return false;
    bool listed = false;
    ForEachRecord(file, [&](qint64, const char *record) {
        const FieldView field = UrlFieldView(record);
        if (field.isAscii ? url == field.ascii : url == field.decoded) {
            listed = true;
            return false;
        }
        return true;
    });
    return listed;
}

bool FitsRecord(const QString &url)
{
    // Most addresses are ASCII: one byte a character.
    if (url.size() <= UrlWidth && QtPrivate::isAscii(url))
        return true;
    return Codepage::ToCp932(url).size() <= UrlWidth;
}

bool AddLinks(const QString &list, int level, QString *error, QList<LinkFate> *fates)
{
    Operation op(error);
    LinkView view;
    for (qsizetype at = 0;;) {
        const qsizetype end = Lib_string::FindCrLf(list, at);
        if (end < 0)
            break;
        view.AddCandidate(list.mid(at, end - at));
        at = end + 2;
    }
    QString failure;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype end = Lib_string::FindCrLf(list, pos);
        if (end < 0)
            break;
        const QString line = list.mid(pos, end - pos);
        pos = end + 2;
        view.Refresh();
        if (!lastError().isEmpty() && failure.isEmpty())
            failure = lastError();
        const auto told = [&](Fate fate) {
            if (fates)
                fates->append({line, fate});
        };
        if (view.Excluded(line)) {
            told(Fate::Excluded);
            continue;
        }
        if (view.Listed(line)) {
            told(Fate::Listed);
            continue;
        }
        if (!FitsRecord(line)) {
            told(Fate::TooLong);
            continue;
        }
        const QByteArray record = MakeRecord(line, level);
        if (WriteRecord(record)) {
            view.Appended(record);
            told(Fate::Added);
        } else {
            if (failure.isEmpty())
                failure = lastError();
            view.Invalidate();
        }
    }
    lastError() = failure;
    return failure.isEmpty();
}

} // namespace Def_Link
