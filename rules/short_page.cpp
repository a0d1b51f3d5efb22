#include "rules/short_page.h"

#include <QHash>

#include <cctype>

namespace {

// Marks: the private-use area of the first plane, then planes 15 and 16 (without their
// two non-characters each).
constexpr char32_t kBmpFirst = 0xE000;
constexpr char32_t kBmpLast = 0xF8FF;
constexpr char32_t kPlane15 = 0xF0000;
constexpr char32_t kPlane16 = 0x100000;
constexpr quint32 kPerPlane = 0xFFFE;
constexpr quint32 kBmpMarks = kBmpLast - kBmpFirst + 1;
constexpr quint32 kMarks = kBmpMarks + 2 * kPerPlane;

constexpr bool IsMark(char32_t c)
{
    return (c >= kBmpFirst && c <= kBmpLast) || (c >= kPlane15 && c < kPlane15 + kPerPlane)
        || (c >= kPlane16 && c < kPlane16 + kPerPlane);
}

// A code unit that begins a mark (or the page's own private-use character).
constexpr bool MayBeMark(char16_t u)
{
    return (u >= kBmpFirst && u <= kBmpLast) || (u >= 0xDB80 && u <= 0xDBFF);
}

// Characters the parser reads as U+FFFD: C1 controls and non-characters.
constexpr bool ParserReplaces(char32_t c)
{
    return (c >= 0x80 && c <= 0x9F) || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFF) >= 0xFFFE;
}

char32_t MarkOf(quint32 n)
{
    if (n < kBmpMarks)
        return kBmpFirst + n;
    n -= kBmpMarks;
    return n < kPerPlane ? kPlane15 + n : kPlane16 + (n - kPerPlane);
}

quint32 NumberOf(char32_t mark)
{
    if (mark <= kBmpLast)
        return mark - kBmpFirst;
    if (mark < kPlane16)
        return kBmpMarks + (mark - kPlane15);
    return kBmpMarks + kPerPlane + (mark - kPlane16);
}

void AppendUtf8(QByteArray &out, char32_t c)
{
    if (c < 0x10000) {
        const char bytes[3] = {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
        out.append(bytes, 3);
    } else {
        const char bytes[4] = {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)),
                               char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
        out.append(bytes, 4);
    }
}

// The value of a numeric character reference starting at "&#"; 0 when it has no digits
// or its digits overflow (the parser reads those as U+FFFD, no mark).
char32_t NumericReference(QStringView s, qsizetype at)
{
    qsizetype i = at + 2;
    const bool hex = i < s.size() && (s[i] == u'x' || s[i] == u'X');
    if (hex)
        ++i;
    qsizetype end = i;
    while (end < s.size() && s[end].unicode() < 0x80
           && (hex ? std::isxdigit(s[end].unicode()) : std::isdigit(s[end].unicode())))
        ++end;
    bool ok = false;
    const uint value = s.sliced(i, end - i).toUInt(&ok, hex ? 16 : 10);
    return ok ? char32_t(value) : 0;
}

// The character at i (a surrogate pair read as one) and how many code units it takes.
char32_t CodePointAt(QStringView s, qsizetype i, qsizetype &width)
{
    if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
        width = 2;
        return QChar::surrogateToUcs4(s[i], s[i + 1]);
    }
    width = 1;
    return s[i].unicode();
}

// Qt writes a lone surrogate as '?', which would start a query in an address.
QByteArray Utf8(const QString &html)
{
    QString text;
    for (qsizetype i = 0; i < html.size(); ++i) {
        const QChar c = html.at(i);
        if (!c.isSurrogate())
            continue;
        if (c.isHighSurrogate() && i + 1 < html.size() && html.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (text.isNull())
            text = html;
        text[i] = QChar::ReplacementCharacter;
    }
    return (text.isNull() ? html : text).toUtf8();
}

QString ParserText(QStringView run)
{
    QString out;
    out.reserve(run.size());
    for (qsizetype i = 0; i < run.size(); ++i) {
        qsizetype width;
        const char32_t c = CodePointAt(run, i, width);
        if (ParserReplaces(c))
            out += QChar::ReplacementCharacter;
        else
            out += run.sliced(i, width);
        i += width - 1;
    }
    return out;
}

} // namespace

ShortPage::ShortPage(const QString &html, bool shorten)
{
    // A page all in ASCII has no runs to shorten.
    if (QtPrivate::isAscii(QStringView(html))) {
        m_bytes = html.toLatin1();
    } else if (!shorten || !Shorten(html)) {
        m_runs.clear();
        m_replaced.clear();
        m_bytes = Utf8(html);
    }
}

bool ShortPage::Shorten(const QString &html)
{
    const char16_t *s = reinterpret_cast<const char16_t *>(html.constData());
    const qsizetype n = html.size();
    QHash<QStringView, quint32> marks;
    m_bytes.clear();
    m_bytes.reserve(n + n / 4);
    qsizetype i = 0;
    while (i < n) {
        const qsizetype asciiStart = i;
        while (i < n && s[i] < 0x80) {
            if (s[i] == u'&' && i + 1 < n && s[i + 1] == u'#' && IsMark(NumericReference(html, i)))
                return false;
            ++i;
        }
        if (i > asciiStart) {
            const qsizetype at = m_bytes.size();
            m_bytes.resize(at + (i - asciiStart));
            char *to = m_bytes.data() + at;
            for (qsizetype k = asciiStart; k < i; ++k)
                *to++ = char(s[k]);
        }
        if (i >= n)
            break;
        const qsizetype runStart = i;
        bool replaced = false;
        while (i < n && s[i] >= 0x80) {
            const char16_t u = s[i];
            // Kana and kanji: no surrogate, mark or character the parser replaces.
            if (u >= 0xA0 && u < 0xD800) {
                ++i;
                continue;
            }
            char32_t c = u;
            if (QChar::isHighSurrogate(u)) {
                if (i + 1 >= n || !QChar::isLowSurrogate(s[i + 1]))
                    return false;
                c = QChar::surrogateToUcs4(u, s[i + 1]);
                ++i;
            } else if (QChar::isLowSurrogate(u)) {
                return false;
            }
            if (IsMark(c))
                return false;
            replaced = replaced || ParserReplaces(c);
            ++i;
        }
        QStringView run(s + runStart, i - runStart);
        if (replaced) {
            // Kept as the parser would have read it, so names compare as they would.
            m_replaced.push_back(ParserText(run));
            run = m_replaced.back();
        }
        auto it = marks.constFind(run);
        if (it == marks.constEnd()) {
            if (m_runs.size() >= kMarks)
                return false;
            it = marks.insert(run, quint32(m_runs.size()));
            m_runs.push_back(run);
        }
        AppendUtf8(m_bytes, MarkOf(*it));
    }
    return true;
}

QString ShortPage::Text(const char *utf8) const
{
    return Restored(QString::fromUtf8(utf8));
}

QString ShortPage::Restored(QString text) const
{
    if (m_runs.empty())
        return text;
    const qsizetype n = text.size();
    qsizetype first = 0;
    while (first < n && !MayBeMark(text.at(first).unicode()))
        ++first;
    if (first == n)
        return text;
    QString out = text.first(first);
    out.reserve(n + 64);
    for (qsizetype i = first; i < n; ++i) {
        qsizetype width;
        const char32_t c = CodePointAt(text, i, width);
        const quint32 number = IsMark(c) ? NumberOf(c) : quint32(m_runs.size());
        if (number < m_runs.size())
            out += m_runs[number];
        else
            out += QStringView(text).sliced(i, width);
        i += width - 1;
    }
    return out;
}
