#include "util/lib_string.h"
#include "util/codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QVarLengthArray>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace Lib_string {

namespace {
Opener &opener()
{
    static Opener o;
    return o;
}
} // namespace

bool ShellOpen(const QString &target)
{
    if (!opener())
        return false;
    QUrl url = QUrl::fromUserInput(target, QDir::currentPath(), QUrl::AssumeLocalFile);
    if (!url.isValid())
        return false;
    return opener()(url);
}

void SetOpener(Opener o)
{
    opener() = std::move(o);
}

QString GetTempDir()
{
    QString dir = QDir::tempPath();
    if (dir.isEmpty())
        return QString();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

bool SaveText(const QString &content, const QString &fileName, QString *error)
{
    // A fresh private file renamed over the name: a reader never sees half a file, and a
    // symbolic link planted under the name is replaced, never written through.
    const QFileInfo info(fileName);
    QTemporaryFile file(info.absolutePath() + QLatin1Char('/') + info.fileName() + QStringLiteral(".XXXXXX"));
    const QByteArray bytes = Codepage::ToCp932(content + CRLF);
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(fileName, file.errorString());
        return false;
    }
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(fileName).constData()) != 0) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(fileName, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    file.setAutoRemove(false);
    return true;
}

QString LoadText(const QString &fileName, QString *error, bool *ok)
{
    if (ok)
        *ok = false;
    QFile file(fileName);
    const QFileInfo info(fileName);
    if (info.isDir() || (info.exists() && !info.isFile())) {
        if (error)
            *error = QStringLiteral("%1: not a regular file").arg(fileName);
        return QString();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(fileName, file.errorString());
        return QString();
    }
    const QString text = Codepage::FromCp932(file.readAll());
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(fileName, file.errorString());
        return QString();
    }
    if (ok)
        *ok = true;

    QString out;
    out.reserve(text.size() + text.size() / 16 + 2);
    const qsizetype n = text.size();
    qsizetype lineStart = 0;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            out.append(QStringView(text).mid(lineStart, i - lineStart));
            out.append(CRLF);
            i += (i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ? 2 : 1;
            lineStart = i;
        } else {
            ++i;
        }
    }
    if (lineStart < n) {
        out.append(QStringView(text).mid(lineStart));
        out.append(CRLF);
    }
    return out;
}

int InStr(int start, const QString &haystack, const QString &needle, Qt::CaseSensitivity cs)
{
    start = qMax(start, 1);
    if (haystack.isEmpty() || start > haystack.size())
        return 0;
    if (needle.isEmpty())
        return start;
    const qsizetype pos = haystack.indexOf(needle, start - 1, cs);
    return pos < 0 ? 0 : int(pos + 1);
}

QString TrimBlanks(QStringView text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && text.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && text.at(e - 1) == QLatin1Char(' '))
        --e;
    return text.mid(b, e - b).toString();
}

int LineCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    return int(text.count(CRLF));
}

QString GetLine(const QString &text, int n)
{
    if (n < 1)
        return QString();
    qsizetype start = 0;
    for (int line = 1;; ++line) {
        const qsizetype end = FindCrLf(text, start);
        if (end < 0)
            return QString();
        if (line == n)
            return text.mid(start, end - start);
        start = end + 2;
    }
}

QString ExtractAll(const QString &text, const QString &startMark, const QString &endMark)
{
    QString out;
    if (text.isEmpty() || startMark.isEmpty())
        return out;
    qsizetype pos = text.indexOf(startMark, 0, Qt::CaseInsensitive);
    while (pos >= 0) {
        const qsizetype pieceStart = pos + startMark.size();
        const qsizetype next = text.indexOf(startMark, pieceStart, Qt::CaseInsensitive);
        const qsizetype pieceEnd = next < 0 ? text.size() : next;
        const QStringView piece = QStringView(text).mid(pieceStart, pieceEnd - pieceStart);
        // LeftOf with text comparison: an empty end mark gives the empty text.
        if (!endMark.isEmpty()) {
            const qsizetype e = piece.indexOf(endMark, 0, Qt::CaseInsensitive);
            out.append(e < 0 ? piece : piece.left(e));
        }
        out.append(CRLF);
        pos = next;
    }
    return out;
}

namespace {

char16_t AsciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// Whether line holds word in any letter case, for a word already lowered that is all
// ASCII. Empty when the line holds a character beyond ASCII: case folding can make one of
// those equal to an ASCII letter (the Kelvin sign to "k"), so Qt's own comparison decides.
std::optional<bool> AsciiContains(QStringView line, const char16_t *word, qsizetype length)
{
    if (!QtPrivate::isAscii(line))
        return std::nullopt;
    const char16_t *p = line.utf16();
    const qsizetype n = line.size();
    const char16_t first = word[0];
    const bool firstIsLetter = first >= u'a' && first <= u'z';
    for (qsizetype i = 0; i + length <= n; ++i) {
        if (!firstIsLetter) {
            // A word such as ".jpg" starts with a character that has no other case: the
            // vector search finds its candidates.
            i = FindChar(line.first(n - length + 1), first, i);
            if (i < 0)
                return false;
        } else if (AsciiLower(p[i]) != first) {
            continue;
        }
        qsizetype k = 1;
        while (k < length && AsciiLower(p[i + k]) == word[k])
            ++k;
        if (k == length)
            return true;
    }
    return false;
}

} // namespace

qsizetype FindChar(QStringView text, char16_t c, qsizetype from)
{
    if (from >= text.size())
        return -1;
    const QStringView rest = text.sliced(qMax<qsizetype>(0, from));
    const char16_t *hit = QtPrivate::qustrchr(rest, c);
    return hit == rest.utf16() + rest.size() ? -1 : hit - text.utf16();
}

qsizetype FindCrLf(QStringView text, qsizetype from)
{
    for (qsizetype cr = FindChar(text, u'\r', from); cr >= 0; cr = FindChar(text, u'\r', cr + 1)) {
        if (cr + 1 >= text.size())
            return -1;
        if (text.at(cr + 1) == u'\n')
            return cr;
    }
    return -1;
}

QString FilterLines(const QString &text, const QString &word)
{
    // Called for every check of every page's links: the common case (an ASCII word, ASCII
    // lines) is compared here, anything else by Qt's caseless search.
    QVarLengthArray<char16_t, 64> lowered;
    bool asciiWord = true;
    for (const QChar c : word) {
        asciiWord = asciiWord && c.unicode() < 0x80;
        lowered.append(AsciiLower(c.unicode()));
    }
    QString out;
    const QStringView all(text);
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = FindCrLf(all, start);
        if (end < 0)
            break;
        const QStringView line = all.mid(start, end - start);
        // An empty word is found in every non-empty line and in no empty one.
        bool keep = !line.isEmpty();
        if (keep && !word.isEmpty()) {
            std::optional<bool> found;
            if (asciiWord)
                found = AsciiContains(line, lowered.constData(), lowered.size());
            keep = found ? *found : line.contains(word, Qt::CaseInsensitive);
        }
        if (keep) {
            out.append(line);
            out.append(CRLF);
        }
        start = end + 2;
    }
    return out;
}

namespace {
// Walks the word list and calls visit(word) for each CR LF-terminated line until it returns false.
template<typename Visit>
bool WalkWords(const QString &wordList, Visit visit)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = FindCrLf(wordList, start);
        if (end < 0)
            return true;
        if (!visit(wordList.mid(start, end - start)))
            return false;
        start = end + 2;
    }
}

bool FoundBinary(const QString &text, const QString &word)
{
    return InStr(1, text, word, Qt::CaseSensitive) > 0;
}
} // namespace

QString FirstWordFound(const QString &text, const QString &wordList)
{
    QString found;
    WalkWords(wordList, [&](const QString &word) {
        if (FoundBinary(text, word)) {
            found = word;
            return false;
        }
        return true;
    });
    return found;
}

bool AllWordsFound(const QString &text, const QString &wordList)
{
    return WalkWords(wordList, [&](const QString &word) { return FoundBinary(text, word); });
}

} // namespace Lib_string
