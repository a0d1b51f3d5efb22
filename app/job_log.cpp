/*
 * Writes and reads the job log: a CP932 text file of CR LF lines, each a tab-separated record
 * whose first field is its kind (job, page, link or end). Writers build each line with Joined,
 * which turns any tab or line end inside a field into a space, and hand whole batches to Append.
 * Append writes a batch in one go and first ends a torn last line. KeepBounded moves an oversized
 * log aside before a new job. Reader reads only what was added since its last Update, keeping the
 * byte offset after the last whole line and the file's first 64 bytes, and Line turns each record
 * into Contents.
 */
#include "app/job_log.h"

#include "util/codepage.h"
#include "util/lib_string.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace JobLog {

namespace {

// Fields never hold a tab or a line end: URLs are cleaned before they get here, and the
// other fields are words and numbers. Written straight into the line: a page's links make
// thousands of fields, and copying each one was a fifth of a job's time.
void AddField(QString &line, QStringView field)
{
    // The scan starts where this field begins, so the tabs already placed between earlier fields
    // are left alone.
    const qsizetype start = line.size();
    line += field;
    for (qsizetype i = start; i < line.size(); ++i) {
        const char16_t c = line.at(i).unicode();
        if (c == u'\t' || c == u'\r' || c == u'\n')
            line[i] = u' ';
    }
}

// A page line and its link lines go out in one write and one flush; on failure error holds "path:
// reason" and false is returned.
bool Append(const QString &path, const QStringList &lines, QString *error)
{
    QString text;
    for (const QString &line : lines) {
        text += line;
        text += Lib_string::CRLF;
    }
    QFile file(path);
    QByteArray bytes = Codepage::ToCp932(text);
    // ReadWrite rather than write-only, because the last byte is read back below.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append)) {
        if (error)
            *error = u"%1: %2"_s.arg(path, file.errorString());
        return false;
    }
    // A kill mid-line leaves a torn last line; the next line must not be glued to it.
    if (file.size() > 0) {
        // Example: a file ending in "page\t2\tht" gets "\r\n" before the new bytes, so the
        // fragment stands alone as a line with three fields, which Reader::Line passes over.
        file.seek(file.size() - 1);
        if (file.read(1) != "\n")
            bytes.prepend("\r\n");
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        if (error)
            *error = u"%1: %2"_s.arg(path, file.errorString());
        return false;
    }
    return true;
}

QString Joined(std::initializer_list<QStringView> fields)
{
    QString line;
    // One extra character per field for its tab; the last one is left spare.
    qsizetype size = 0;
    for (QStringView f : fields)
        size += f.size() + 1;
    line.reserve(size);
    bool first = true;
    for (QStringView f : fields) {
        if (!first)
            line += u'\t';
        first = false;
        AddField(line, f);
    }
    return line;
}

} // namespace

// Sum of the per-reason counts: {("no attempt", 2), ("robots.txt", 1)} gives 3.
int Summary::failedCount() const
{
    int n = 0;
    for (const auto &reason : failed)
        n += reason.second;
    return n;
}

QString Summary::Text() const
{
    QString failedText;
    if (!failed.isEmpty()) {
        QStringList parts;
        for (const auto &reason : failed)
            parts << u"%1 %2"_s.arg(reason.second).arg(reason.first);
        failedText = u" (%1)"_s.arg(parts.join(u", "_s));
    }
    return u"%1 pages fetched, %2 failed%3; %4 links in the table; %5 targets written to %6"_s
        .arg(fetched)
        .arg(failedCount())
        .arg(failedText)
        .arg(links)
        .arg(targets)
        .arg(queueFile);
}

// completeBaseName keeps everything but the last suffix: "job.log" gives "job.old.log" in the same
// folder.
QString OldLogPath(const QString &path)
{
    const QFileInfo info(path);
    return info.dir().filePath(info.completeBaseName() + u".old."_s + info.suffix());
}

// Only a regular file larger than maxBytes is moved; a missing or small log returns true
// untouched. An existing old log is removed first, since QFile::rename does not replace a file.
bool KeepBounded(const QString &path, qint64 maxBytes, QString *error)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= maxBytes)
        return true;
    const QString old = OldLogPath(path);
    if (QFileInfo::exists(old) && !QFile::remove(old)) {
        if (error)
            *error = u"%1: cannot be replaced"_s.arg(old);
        return false;
    }
    if (!QFile::rename(path, old)) {
        if (error)
            *error = u"%1: cannot be moved to %2"_s.arg(path, old);
        return false;
    }
    return true;
}

bool AppendJob(const QString &path, const QString &kind, const QString &root, QString *error)
{
    return Append(path, {Joined({u"job"_s, kind, QDateTime::currentDateTime().toString(Qt::ISODate), root})}, error);
}

bool AppendPage(const QString &path, const Page &page, const QList<Link> &links, QString *error)
{
    QStringList lines;
    lines << Joined({u"page"_s, QString::number(page.level), page.url, page.delivered ? u"ok"_s : u"failed"_s,
                     QString::number(page.status), page.detail, QString::number(page.found),
                     QString::number(page.kept), QString::number(page.targets), page.finalUrl});
    for (const Link &link : links)
        lines << Joined({u"link"_s, link.page, link.url, link.fate, link.detail});
    return Append(path, lines, error);
}

bool AppendEnd(const QString &path, const Summary &s, QString *error)
{
    QStringList failed;
    for (const auto &reason : s.failed)
        failed << u"%1=%2"_s.arg(reason.first).arg(reason.second);
    // Reasons are stored as "reason=count" joined by commas; Line splits them on ',' and then on
    // the first '='.
    return Append(path, {Joined({u"end"_s, s.outcome, QString::number(s.fetched), failed.join(u',')
                                 , QString::number(s.links), QString::number(s.targets), s.queueFile})},
                  error);
}

Contents Read(const QString &path, bool allJobs, QString *error)
{
    // A fresh Reader starts at offset 0, so this reads the whole file once.
    Reader reader(path, allJobs);
    reader.Update(error);
    return reader.contents();
}

bool Reader::Update(QString *error)
{
    QFile file(m_path);
    // On failure every piece of state is reset, so the next successful Update reads from the
    // start.
    if (!QFileInfo(m_path).isFile() || !file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = u"%1: %2"_s.arg(m_path, QFileInfo::exists(m_path) ? file.errorString() : u"no job log"_s);
        m_contents = Contents();
        m_offset = 0;
        m_head.clear();
        return false;
    }
    constexpr qsizetype kHead = 64;
    const QByteArray head = file.read(kHead);
    // A file shorter than the offset, or one whose head no longer begins with the head seen last
    // time, counts as replaced, and contents are rebuilt from byte 0. A file that only grew still
    // starts with its old, possibly shorter, head.
    if (file.size() < m_offset || !head.startsWith(m_head)) {
        m_contents = Contents();
        m_offset = 0;
    }
    m_head = head;
    if (!file.seek(m_offset)) {
        if (error)
            *error = u"%1: %2"_s.arg(m_path, file.errorString());
        return false;
    }
    const QByteArray added = file.readAll();
    // Whole lines only: a CR LF pair never occurs inside a Shift_JIS character.
    const qsizetype whole = added.lastIndexOf("\r\n");
    if (whole < 0)
        return true;   // nothing new, or only a torn last line
    // Example: 100 new bytes whose last CR LF is at 90 advance the offset by 92; the 8 bytes after
    // it are read again next time.
    m_offset += whole + 2;
    const QString text = Codepage::FromCp932(added.first(whole + 2));
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = Lib_string::FindCrLf(text, start);
        if (end < 0)
            break;
        Line(text.mid(start, end - start).split(u'\t'));
        start = end + 2;
    }
    return true;
}

void Reader::Line(const QStringList &f)
{
    Contents &out = m_contents;
    const QString &kind = f.value(0);
    // Without allJobs a job line drops the earlier pages and links, so they describe only the
    // latest job, while jobs keeps every kind seen.
    if (kind == u"job") {
        if (!m_allJobs) {
            out.pages.clear();
            out.links.clear();
        }
        out.jobs << f.value(1);
        out.ended = false;
    } else if (kind == u"page" && f.size() >= 9) {
        Page p;
        p.level = f.at(1).toInt();
        p.url = f.at(2);
        p.delivered = f.at(3) == u"ok";
        p.status = f.at(4).toInt();
        p.detail = f.at(5);
        p.found = f.at(6).toInt();
        p.kept = f.at(7).toInt();
        p.targets = f.at(8).toInt();
        p.finalUrl = f.value(9);
        out.pages << p;
    } else if (kind == u"link" && f.size() >= 4) {
        out.links << Link{f.at(1), f.at(2), f.at(3), f.value(4)};
    } else if (kind == u"end" && f.size() >= 7) {
        Summary s;
        s.outcome = f.at(1);
        s.fetched = f.at(2).toInt();
        for (const QString &reason : f.at(3).split(u',', Qt::SkipEmptyParts))
            s.failed.append({reason.section(u'=', 0, 0), reason.section(u'=', 1).toInt()});
        s.links = f.at(4).toInt();
        s.targets = f.at(5).toInt();
        s.queueFile = f.at(6);
        out.summary = s;
        out.ended = true;
    }
}

} // namespace JobLog
