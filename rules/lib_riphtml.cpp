#include "rules/lib_riphtml.h"
#include "rules/rip_model.h"

#include "links/def_link.h"
#include "util/lib_string.h"

#include <QSet>
#include <QVarLengthArray>

#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace Lib_ripHTML {

namespace {

const QString kHttp = QStringLiteral("http://");
const QString kHttps = QStringLiteral("https://");

// The characters that end an absolute link: whatever follows the first of them goes.
bool EndsLink(QChar c)
{
    switch (c.unicode()) {
    case ' ': case '#': case '%': case '<': case '>': case '"':
    case '{': case '}': case '|': case '\\': case '^': case '[': case ']':
        return true;
    default:
        return false;
    }
}

// Finds a marker with text comparison. Scanning for one of its characters that has no
// case (an ASCII character other than a letter) with an exact search and checking the
// marker around each hit finds the same occurrences as a search that folds the case of
// every character, at a fraction of the cost.
class MarkerFinder
{
public:
    explicit MarkerFinder(const QString &marker)
        : m_marker(marker)
    {
        // Characters that stand everywhere in HTML make poor anchors.
        static const QString common = u"\"<> /\r\n"_s;
        int best = -1;
        for (qsizetype i = 0; i < marker.size(); ++i) {
            const char16_t c = marker.at(i).unicode();
            if (c >= 0x80 || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
                continue;
            const int rank = common.contains(QChar(c)) ? 1 : 2;
            if (rank > best) {
                best = rank;
                m_anchorAt = i;
            }
        }
        m_usable = best > 0;
        for (const QChar c : marker) {
            const char16_t u = c.unicode();
            m_ascii = m_ascii && u < 0x80;
            m_lowered.append((u >= u'A' && u <= u'Z') ? char16_t(u + 32) : u);
        }
    }

    // Position of the first occurrence at or after from, or -1.
    qsizetype find(QStringView text, qsizetype from) const
    {
        if (!m_usable)
            return text.indexOf(m_marker, from, Qt::CaseInsensitive);
        const char16_t anchor = m_marker.at(m_anchorAt).unicode();
        const qsizetype len = m_marker.size();
        for (qsizetype i = from + m_anchorAt;; ++i) {
            i = Lib_string::FindChar(text, anchor, i);
            if (i < 0)
                return -1;
            const qsizetype start = i - m_anchorAt;
            if (len == 1)
                return start;
            if (start + len > text.size())
                return -1;
            if (const std::optional<bool> same = AsciiSame(text, start)) {
                if (*same)
                    return start;
                continue;
            }
            if (text.mid(start, len).compare(m_marker, Qt::CaseInsensitive) == 0)
                return start;
        }
    }

private:
    // The marker compared with the text at start in any letter case, for an ASCII marker
    // over ASCII text; empty when a character beyond ASCII leaves it to Qt's folding.
    std::optional<bool> AsciiSame(QStringView text, qsizetype start) const
    {
        if (!m_ascii)
            return std::nullopt;
        const char16_t *p = text.utf16() + start;
        for (qsizetype k = 0; k < m_lowered.size(); ++k) {
            const char16_t c = p[k];
            if (c >= 0x80)
                return std::nullopt;
            if (((c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c) != m_lowered[k])
                return false;
        }
        return true;
    }

    QString m_marker;
    qsizetype m_anchorAt = 0;
    bool m_usable = false;
    bool m_ascii = true;
    QVarLengthArray<char16_t, 16> m_lowered;   // the marker, ASCII letters lowered
};

// Calls visit(line) for every CR LF-terminated line; the text after the last CR LF is
// never visited.
template<typename Visit>
void ForEachLine(const QString &list, Visit visit)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = Lib_string::FindCrLf(list, start);
        if (end < 0)
            return;
        visit(QStringView(list).mid(start, end - start));
        start = end + 2;
    }
}

// A directory URL whose last "/" but one is the second slash of a scheme prefix is its
// own parent: a site root.
bool IsRootSlash(qsizetype pos1, QStringView url)
{
    return pos1 == 7 || (pos1 == 8 && url.startsWith(kHttps));
}

// The first value of b, ParentURL(b), ParentURL(ParentURL(b)) ... that is its own parent.
// b is empty or ends with "/" (a BaseURL or ParentURL result). Walks the slashes of b
// backwards once instead of rebuilding the parent at every level.
QString FixedRoot(const QString &b)
{
    qsizetype len = b.size();
    while (len > 0) {
        const qsizetype prev = len >= 2 ? b.lastIndexOf(QLatin1Char('/'), len - 2) : -1;
        const qsizetype pos1 = prev + 1;     // 1-based, 0 when there is none
        if (pos1 == 0)
            return QString();
        if (IsRootSlash(pos1, b))
            return b.left(len);
        len = pos1;
    }
    return QString();
}

} // namespace

QString LinesContaining(const QString &list, const QString &word)
{
    return Lib_string::FilterLines(list, word);
}

QString ExtractBetween(const QString &text, const QString &startMarker, const QString &endMarker)
{
    QString out;
    if (text.isEmpty() || startMarker.isEmpty())
        return out;
    const MarkerFinder start(startMarker);
    const MarkerFinder end(endMarker);
    const QStringView all(text);
    qsizetype pos = start.find(all, 0);
    while (pos >= 0) {
        const qsizetype pieceStart = pos + startMarker.size();
        const qsizetype next = start.find(all, pieceStart);
        const QStringView piece = all.mid(pieceStart, (next < 0 ? all.size() : next) - pieceStart);
        // An empty end marker leaves nothing of the piece.
        if (!endMarker.isEmpty()) {
            const qsizetype e = end.find(piece, 0);
            out += e < 0 ? piece : piece.left(e);
        }
        out += Lib_string::CRLF;
        pos = next;
    }
    return out;
}

QString RemoveExcluded(const QString &list)
{
    QString out;
    ForEachLine(list, [&](QStringView line) {
        const QString url = line.toString();
        if (!Def_Link::IsExcluded(url)) {
            out += url;
            out += Lib_string::CRLF;
        }
    });
    return out;
}

QString CleanAbsoluteLinks(const QString &list)
{
    QString out;
    ForEachLine(list, [&](QStringView line) {
        if (!line.startsWith(kHttp) && !line.startsWith(kHttps))
            return;
        qsizetype cut = 0;
        while (cut < line.size() && !EndsLink(line.at(cut)))
            ++cut;
        const QStringView link = line.left(cut);
        if (link.size() < 10 || link.size() > 128 || !link.contains(QLatin1Char('.')))
            return;
        out += link;
        out += Lib_string::CRLF;
    });
    return out;
}

QString ResolveRelativeLinks(const QString &list, const QString &pageUrl)
{
    const QString base = BaseURL(pageUrl);
    QString out;
    ForEachLine(list, [&](QStringView line) {
        if (line.contains(QLatin1Char(':')) || !line.contains(QLatin1Char('.')))
            return;
        // A plain name needs no climbing: the base and the name, without a copy between.
        if (base.isEmpty() || !(line.startsWith(u'/') || line.startsWith(u'.'))) {
            const qsizetype size = base.size() + line.size();
            if (size < 2 || size > 128)
                return;
            out += base;
            out += line;
        } else {
            const QString link = ResolveLink(base, line.toString());
            if (link.size() < 2 || link.size() > 128)
                return;
            out += link;
        }
        out += Lib_string::CRLF;
    });
    return out;
}

QString ResolveLink(const QString &base, const QString &link)
{
    QString b = base;
    QStringView rest(link);
    if (rest.startsWith(QLatin1Char('/'))) {
        rest = rest.mid(1);
        b = FixedRoot(ParentURL(b));
    }
    if (rest.startsWith(QLatin1String("./")))
        rest = rest.mid(2);
    for (int i = 0; i < 2; ++i) {
        if (rest.startsWith(QLatin1String("../"))) {
            rest = rest.mid(3);
            b = ParentURL(b);
        }
    }
    b += rest;
    return b;
}

QString BaseURL(const QString &url)
{
    const qsizetype p = url.lastIndexOf(QLatin1Char('/')) + 1;
    if (IsRootSlash(p, url))
        return url + QLatin1Char('/');
    return url.left(p);
}

QString ParentURL(const QString &url)
{
    if (url.isEmpty())
        return QString();
    return BaseURL(url.chopped(1));
}

QString DomainURL(const QString &url)
{
    const QString root = FixedRoot(BaseURL(url));
    return root.isEmpty() ? QString() : root.chopped(1);
}

QString FilterMailAddresses(const QString &list)
{
    QString out;
    ForEachLine(list, [&](QStringView line) {
        if (line.size() < 8 || line.size() > 70)
            return;
        if (!line.contains(QLatin1Char('@')) || !line.contains(QLatin1Char('.')))
            return;
        QStringView kept = line;
        const qsizetype q = kept.indexOf(QLatin1Char('?'));
        if (q >= 0)
            kept = kept.left(q);
        const qsizetype c = kept.indexOf(QLatin1Char(','));
        if (c >= 0)
            kept = kept.left(c);
        out += kept;
        out += Lib_string::CRLF;
    });
    return out;
}

namespace {

// A character that a plain-text address cannot hold: it ends the address.
bool EndsTextLink(QChar c)
{
    const char16_t u = c.unicode();
    return u <= 0x20 || u >= 0x7F || u == u'\'';
}

// Sentence punctuation that follows an address in running text rather than belonging to it.
bool TrailingPunctuation(QChar c)
{
    switch (c.unicode()) {
    case '.': case ',': case ';': case ':': case '!': case '?': case ')':
        return true;
    default:
        return false;
    }
}

QSet<QString> LineSet(const QString &list)
{
    QSet<QString> set;
    ForEachLine(list, [&](QStringView line) { set.insert(line.toString()); });
    return set;
}

} // namespace

QString TextLinks(const QString &text, const QString &known)
{
    // The href values as ExtractBetween cuts them: from after the marker to the first
    // double quote before the next marker, or to that marker or the end of the text.
    struct Span { qsizetype from, to; };
    std::vector<Span> hrefs;
    const QString hrefMark = QStringLiteral("href=\"");
    const MarkerFinder marker(hrefMark);
    const QStringView all(text);
    for (qsizetype pos = marker.find(all, 0); pos >= 0;) {
        const qsizetype from = pos + hrefMark.size();
        const qsizetype next = marker.find(all, from);
        const qsizetype limit = next < 0 ? all.size() : next;
        const qsizetype quote = all.indexOf(QLatin1Char('"'), from);
        hrefs.push_back({from, quote >= 0 && quote < limit ? quote : limit});
        pos = next;
    }

    QSet<QString> seen = LineSet(known);
    QString out;
    size_t span = 0;
    qsizetype pos = 0;
    for (;;) {
        pos = all.indexOf(QLatin1String("http"), pos);
        if (pos < 0)
            break;
        const QStringView rest = all.mid(pos);
        if (!rest.startsWith(kHttp) && !rest.startsWith(kHttps)) {
            pos += 4;
            continue;
        }
        while (span < hrefs.size() && hrefs[span].to <= pos)
            ++span;
        qsizetype end = pos;
        while (end < all.size() && !EndsTextLink(all.at(end)))
            ++end;
        if (span < hrefs.size() && hrefs[span].from <= pos) {
            pos = hrefs[span].to;   // a hyperlink's own address, for the href rules
            continue;
        }
        const QStringView run = all.mid(pos, end - pos);
        qsizetype cut = 0;
        while (cut < run.size() && !EndsLink(run.at(cut)))
            ++cut;
        // An address that a quote or bracket ends may be followed at once by another.
        pos += cut;
        while (cut > 0 && TrailingPunctuation(run.at(cut - 1)))
            --cut;
        const QStringView link = run.left(cut);
        if (link.size() < 10 || link.size() > 128 || !link.contains(QLatin1Char('.')))
            continue;
        const QString address = link.toString();
        if (seen.contains(address))
            continue;
        seen.insert(address);
        out += address;
        out += Lib_string::CRLF;
    }
    return out;
}

QString UnseenLines(const QString &list, const QString &known)
{
    QSet<QString> seen = LineSet(known);
    QString out;
    ForEachLine(list, [&](QStringView line) {
        const QString item = line.toString();
        if (seen.contains(item))
            return;
        seen.insert(item);
        out += item;
        out += Lib_string::CRLF;
    });
    return out;
}

QString PopUpAddresses(const QString &list)
{
    QString out;
    ForEachLine(list, [&](QStringView line) {
        for (QChar c : line) {
            if (c == u'"' || c == u' ' || c == u'(' || c == u')')
                return;
        }
        out += line;
        out += Lib_string::CRLF;
    });
    return out;
}

bool HostInJp(QStringView url)
{
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    if (scheme < 0)
        return false;
    QStringView host = url.mid(scheme + 3);
    for (qsizetype i = 0; i < host.size(); ++i) {
        const QChar c = host.at(i);
        if (c == u'/' || c == u'\\' || c == u'?' || c == u'#') {
            host = host.left(i);
            break;
        }
    }
    const qsizetype at = host.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        host = host.mid(at + 1);
    if (host.startsWith(u'['))   // an IPv6 address
        return false;
    const qsizetype colon = host.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        host = host.left(colon);
    while (host.endsWith(u'.'))   // "example.jp." is the same host
        host.chop(1);
    return host.endsWith(QLatin1String(".jp"), Qt::CaseInsensitive)
           || host.compare(QLatin1String("jp"), Qt::CaseInsensitive) == 0;
}

bool HoldsSplitPart(QStringView url)
{
    auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    for (qsizetype i = 0; i + 3 < url.size(); ++i) {
        if (url.at(i) == u'.' && (url.at(i + 1) == u'r' || url.at(i + 1) == u'R') && digit(url.at(i + 2))
            && digit(url.at(i + 3)))
            return true;
    }
    return false;
}

QString RunRule(std::optional<QString> rule, std::optional<QString> pageUrl,
                std::optional<QString> input, std::optional<QString> output)
{
    RipModel *model = RipModel::instance();
    if (rule)
        model->setCmd1(*rule);
    if (pageUrl)
        model->setURL1(*pageUrl);
    if (input)
        model->setTxBefore(*input);
    if (output)
        model->setTxAfter(*output);
    model->ripButton_Click();
    return model->txAfter();
}

} // namespace Lib_ripHTML
