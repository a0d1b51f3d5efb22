/*
 * Converts the download manager's queue file into an aria2 input file. The bytes are decoded from
 * code page 932 and split into lines, and the header line is checked. Then fixed-size records are
 * walked, and every line must start with its record key. Each record whose URL and paths check out
 * becomes a URL line followed by indented dir, out and optional referer options; a record is
 * skipped with a note when its URL is unusable, its paths fall outside the settings' target
 * folder, or its target path was already claimed. RunExportAria2 loads the settings, reads the
 * file, and sends the text to standard output and the notes and errors to standard error.
 */
#include "app/export_aria2.h"
#include "settings/def_opt.h"
#include "settings/options.h"
#include "settings/queue_entry.h"
#include "util/codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <cstdio>

namespace {

using QueueEntry::LineHasKey;
using QueueEntry::Value;
// The number of lines in one queue record; the enum gives the offsets of the lines used here
// within a record.
constexpr int RecordLines = QueueEntry::Lines;
enum Line { Referer = QueueEntry::Referer, StoreIn = QueueEntry::StoreIn,
            RealFileName = QueueEntry::RealFileName, Url = QueueEntry::Url };

bool IsControl(QChar c)
{
    // C0 control characters and DEL.
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

bool HasControl(const QString &text)
{
    for (QChar c : text) {
        if (IsControl(c))
            return true;
    }
    return false;
}

// aria2 drops blanks and tabs at both ends of an option value.
bool HasOuterBlank(const QString &text)
{
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    // An empty text has no outer blank.
    return !text.isEmpty() && (blank(text.front()) || blank(text.back()));
}

// The queue writer turns control characters of the target folder into "x"; the prefix is
// compared in the same form.
QString FolderAsWritten(QString folder)
{
    // A folder of "D:\a\tb", with a tab, is compared as "D:\axb".
    for (QChar &c : folder) {
        if (IsControl(c))
            c = QLatin1Char('x');
    }
    return folder;
}

struct Lines
{
    QStringList lines;
    // The lines vector holds each line without its line end.
    bool lastEnded = true;   // false when the file's last line has no line end
};

// Lines end at CR LF, a lone CR or a lone LF; a last line without a line end still counts.
Lines SplitLines(const QString &text)
{
    Lines out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        out.lines.append(text.mid(start, i - start));
        // For "a\r\nb\rc\n" the lines are "a", "b" and "c", with lastEnded true; "a\nb" gives "a"
        // and "b", with lastEnded false; empty text gives no lines.
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < text.size()) {
        out.lines.append(text.mid(start));
        out.lastEnded = false;
    }
    return out;
}

// A relative path from a record, split into its segments; "\" and "/" both separate.
// Returns an empty optional with the reason when a segment could leave the base folder
// or cannot be written into the aria2 file.
std::optional<QStringList> SafeSegments(const QString &path, bool folder, QString *why)
{
    QStringList segments = path.split(QRegularExpression(QStringLiteral("[\\\\/]")));
    // A folder written with a trailing separator, such as "site\img\", drops the empty last
    // segment.
    if (folder && segments.size() > 1 && segments.back().isEmpty())
        segments.removeLast();
    // An empty folder path is the target folder itself and yields no segments.
    if (folder && segments.size() == 1 && segments.front().isEmpty())
        return QStringList();
    for (const QString &segment : segments) {
        // An empty segment comes from a leading separator, a doubled one such as "a\\b", or an
        // empty file path.
        if (segment.isEmpty()) {
            *why = path.startsWith(QLatin1Char('\\')) || path.startsWith(QLatin1Char('/'))
                       ? QStringLiteral("an absolute path")
                       : QStringLiteral("an empty path segment");
            return std::nullopt;
        }
        if (segment == QLatin1String(".") || segment == QLatin1String("..")) {
            *why = QStringLiteral("a \"%1\" path segment").arg(segment);
            return std::nullopt;
        }
        if (HasControl(segment)) {
            *why = QStringLiteral("a control character");
            return std::nullopt;
        }
    }
    return segments;
}

bool IsHttpUrl(const QString &url)
{
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
           || url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QString Quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

QString DefaultAria2Base(const QString &ckDir)
{
    const QString dir = ckDir.trimmed();
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    // Only a folder in this platform's own form is used: "/home/u/dl/" gives "/home/u/dl", while
    // "C:\dl" has a drive and a backslash and falls back to downloads/.
    const bool native = QDir::isAbsolutePath(dir) && !dir.contains(QLatin1Char('\\'))
                        && !drive.match(dir).hasMatch() && !HasControl(dir);
    if (native)
        return QDir::cleanPath(dir);
    return QDir::current().absoluteFilePath(QStringLiteral("downloads"));
}

Aria2Export ConvertQueue(const QByteArray &queueBytes, const QString &ckDir, const QString &base)
{
    Aria2Export result;
    // The base is checked before anything is read, because it becomes every entry's dir.
    if (base.trimmed().isEmpty() || HasControl(base)) {
        result.error = QStringLiteral("the download folder %1 is empty or holds a control character")
                           .arg(Quoted(base));
        return result;
    }
    // A relative base is resolved against the current directory, and a slash is added so segments
    // can be appended directly.
    QString baseDir = QDir::cleanPath(QDir::current().absoluteFilePath(base));
    if (!baseDir.endsWith(QLatin1Char('/')))
        baseDir += QLatin1Char('/');

    // The whole file is decoded before splitting, so the header and the record keys are compared
    // as Unicode text.
    const Lines split = SplitLines(Codepage::FromCp932(queueBytes));
    const QStringList &lines = split.lines;
    if (lines.isEmpty() || lines.front() != Def_Opt::QueueHeader) {
        result.error = QStringLiteral("not a queue file: the first line is not %1").arg(Quoted(Def_Opt::QueueHeader));
        return result;
    }

    // Only paths under ckDir plus "\" are accepted, and the part after the prefix is what is
    // placed under base.
    const QString prefix = FolderAsWritten(ckDir) + QLatin1Char('\\');
    QHash<QString, int> taken;   // target path -> record number that claimed it
    QString text;
    int record = 0;
    for (qsizetype first = 1; first < lines.size(); first += RecordLines) {
        ++record;
        const int lineNo = int(first) + 1;
        // Only the last record can have fewer lines than a full record.
        const qsizetype have = qMin<qsizetype>(RecordLines, lines.size() - first);
        for (int k = 0; k < have; ++k) {
            // A wrong key on any line fails the whole conversion, not just that record.
            if (!LineHasKey(lines.at(first + k), k)) {
                result.error = QStringLiteral("not a queue file: line %1 should begin with %2 (record %3), "
                                              "but reads %4")
                                   .arg(lineNo + k)
                                   .arg(Quoted(QueueEntry::Keys().at(k)))
                                   .arg(record)
                                   .arg(Quoted(lines.at(first + k).left(80)));
                // A failed result keeps only the error; the notes of earlier records are cleared.
                result.text.clear();
                result.notes.clear();
                return result;
            }
        }
        const auto note = [&](const QString &what) {
            result.notes.append(QStringLiteral("record %1 (line %2): %3").arg(record).arg(lineNo).arg(what));
        };
        // A file cut off during a write: the last record may end early, or its last line
        // (the URL) may be cut short without its line end.
        if (have < RecordLines) {
            note(QStringLiteral("incomplete, %1 of %2 lines; skipped").arg(have).arg(RecordLines));
            break;
        }
        // Only the final record is affected: its URL line is the file's last line and has no line
        // end.
        if (!split.lastEnded && first + RecordLines == lines.size()) {
            note(QStringLiteral("its last line has no line end, so the URL may be cut short; skipped"));
            break;
        }

        const QString url = Value(lines.at(first + Url), Url);
        if (url.trimmed().isEmpty()) {
            note(QStringLiteral("empty Url; skipped"));
            continue;
        }
        // A URL holding a control character could break the one-URL-per-line input file, so it is
        // skipped.
        if (!IsHttpUrl(url) || HasControl(url)) {
            note(QStringLiteral("Url %1 is not an http:// or https:// URL on one line; skipped").arg(Quoted(url)));
            continue;
        }
        const QString storeIn = Value(lines.at(first + StoreIn), StoreIn);
        const QString realName = Value(lines.at(first + RealFileName), RealFileName);
        // Both paths must carry the prefix, because the parts after it are split and joined under
        // base.
        if (!storeIn.startsWith(prefix) || !realName.startsWith(prefix)) {
            note(QStringLiteral("StoreIn or _RealFileName is not inside the target folder %1 of the settings; "
                                "skipped")
                     .arg(Quoted(ckDir)));
            continue;
        }
        QString why;
        const auto folder = SafeSegments(storeIn.mid(prefix.size()), true, &why);
        if (!folder) {
            note(QStringLiteral("StoreIn holds %1; refused").arg(why));
            continue;
        }
        const auto file = SafeSegments(realName.mid(prefix.size()), false, &why);
        if (!file) {
            note(QStringLiteral("_RealFileName holds %1; refused").arg(why));
            continue;
        }
        // out is relative to dir: StoreIn is the folder when it holds the file, else the
        // file's own path decides and dir is the base.
        QStringList dirSegments = *folder;
        // With ckDir "D:\dl", StoreIn "D:\dl\site\img" and _RealFileName "D:\dl\site\img\a.jpg",
        // dir is base/site/img/ and out is "a.jpg". With _RealFileName "D:\dl\other\b.jpg", the
        // folder is not a leading part of the file path, so dir is base and out is "other/b.jpg".
        if (file->size() <= dirSegments.size() || file->mid(0, dirSegments.size()) != dirSegments)
            dirSegments.clear();
        const QString out = file->mid(dirSegments.size()).join(QLatin1Char('/'));
        // Checked after joining, because out is what is written as the option value.
        if (HasOuterBlank(out)) {
            note(QStringLiteral("the file name %1 begins or ends with a blank, which aria2 would drop; refused")
                     .arg(Quoted(out)));
            continue;
        }
        QString dir = baseDir;
        if (!dirSegments.isEmpty())
            dir += dirSegments.join(QLatin1Char('/')) + QLatin1Char('/');
        const QString target = dir + out;
        // The first record that claims a target path keeps it; later records with the same path
        // are skipped with a note.
        if (const auto it = taken.constFind(target); it != taken.cend()) {
            note(QStringLiteral("saves to the same file as record %1 (%2); skipped").arg(*it).arg(Quoted(target)));
            continue;
        }
        taken.insert(target, record);

        // The URL starts the entry and each option line is indented; the indentation ties the
        // options to the URL above them.
        text += url + QLatin1Char('\n');
        text += QStringLiteral(" dir=") + dir + QLatin1Char('\n');
        text += QStringLiteral(" out=") + out + QLatin1Char('\n');
        const QString referer = Value(lines.at(first + Referer), Referer);
        // A referer with a control character is left out, but the record is still exported.
        if (HasControl(referer))
            note(QStringLiteral("RefererStr holds a control character; exported without a referer"));
        else if (!referer.trimmed().isEmpty())
            text += QStringLiteral(" referer=") + referer.trimmed() + QLatin1Char('\n');
        // The record asks for this one file: a torrent or metalink target is saved, not followed.
        text += QStringLiteral(" follow-torrent=false\n follow-metalink=false\n");
        // exported counts entries written, while notes count records skipped or refused.
        ++result.exported;
    }
    result.text = text;
    result.ok = true;
    return result;
}

namespace {

void PrintError(const QString &message)
{
    // Every message is prefixed with "gathro: " and written in UTF-8.
    const QByteArray bytes = (QStringLiteral("gathro: ") + message + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

} // namespace

int RunExportAria2(const std::optional<QString> &queueFile, const std::optional<QString> &baseDir)
{
    QString error;
    // Loading the settings must come first, because the queue file path and ck_dir are read from
    // them.
    if (!Def_Opt::LoadOptions(&error)) {
        PrintError(error);
        return 1;
    }
    // A given queue file takes precedence; otherwise the path comes from the settings, and an
    // empty path means the settings could not name one.
    QString path = queueFile.value_or(QString());
    if (!queueFile) {
        path = Def_Opt::QueueFilePath(&error);
        if (path.isEmpty()) {
            PrintError(error);
            return 1;
        }
    }
    QFile file(path);
    // A missing path or a folder gets its own message before the file is opened.
    if (!QFileInfo(path).isFile()) {
        PrintError(QStringLiteral("%1: there is no queue file here").arg(path));
        return 1;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        PrintError(QStringLiteral("%1: %2").arg(path, file.errorString()));
        return 1;
    }
    const QByteArray bytes = file.readAll();
    // A read error after a successful open is reported the same way as an open error.
    if (file.error() != QFileDevice::NoError) {
        PrintError(QStringLiteral("%1: %2").arg(path, file.errorString()));
        return 1;
    }
    file.close();

    const QString ckDir = Opt().ck_dir;
    // DefaultAria2Base is used only when no base folder was given.
    const QString base = baseDir.value_or(DefaultAria2Base(ckDir));
    const Aria2Export result = ConvertQueue(bytes, ckDir, base);
    if (!result.ok) {
        PrintError(QStringLiteral("%1: %2").arg(path, result.error));
        return 1;
    }
    // Notes do not change the exit code; a file with only skipped records still returns 0.
    for (const QString &note : result.notes)
        PrintError(QStringLiteral("%1: %2").arg(path, note));

    const QByteArray out = result.text.toUtf8();
    // A short write or a failed flush of standard output returns 1.
    if (std::fwrite(out.constData(), 1, size_t(out.size()), stdout) != size_t(out.size())
        || std::fflush(stdout) != 0) {
        PrintError(QStringLiteral("could not write the aria2 input file to standard output"));
        return 1;
    }
    return 0;
}
