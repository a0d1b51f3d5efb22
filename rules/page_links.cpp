/*
 * Collects the addresses an HTML page or a style sheet refers to, resolves them against the page
 * address, and returns each one once. Extract reads a style sheet directly with the CSS reader.
 * For a page, it parses the page's UTF-8 bytes with gumbo, in pieces only when the page nests far
 * too deep, and walks each tree in document order. Per element, the walk adds the values of the
 * address attributes in kAddressAttributes, style CSS, onclick script and meta refresh to one
 * Collector, and notes the first base href. Extract then resolves every candidate with the Parse,
 * Relative and Absolute functions against the base href (or the page address), serialises it
 * without its fragment, and drops repeats. RuleOutput writes the result one address per CRLF line,
 * percent-encoding characters that code page 932 cannot hold.
 */
#include "rules/page_links.h"

#include "rules/gumbo_tree.h"
#include "rules/short_page.h"

#include <QSet>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <gumbo.h>

#include <cstring>
#include <vector>

using namespace Qt::StringLiterals;

namespace PageLinks {

namespace {

// ---------------------------------------------------------------- characters

bool IsAsciiAlpha(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool IsAsciiAlnum(char16_t c)
{
    return IsAsciiAlpha(c) || IsAsciiDigit(c);
}

// Only ASCII capitals change; every other character, including those beyond ASCII, passes through,
// so comparisons against ASCII words stay exact.
char16_t AsciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// HTML's ASCII whitespace.
bool IsHtmlSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r';
}

bool IsSlash(char16_t c)
{
    return c == u'/' || c == u'\\';
}

// word must be lower-case ASCII, because only the text side is lowered; a capital in word would
// never match. Returns false instead of reading past the end when the word would overrun the text.
bool StartsWithNoCase(QStringView text, qsizetype at, QLatin1StringView word)
{
    if (at + word.size() > text.size())
        return false;
    for (qsizetype k = 0; k < word.size(); ++k)
        if (AsciiLower(text[at + k].unicode()) != char16_t(uchar(word.at(k).toLatin1())))
            return false;
    return true;
}

// Upper-case digits, so AppendPercent writes byte 0xE3 as "%E3".
const char kHex[] = "0123456789ABCDEF";

void AppendPercent(QString &out, uchar byte)
{
    out += u'%';
    out += QLatin1Char(kHex[byte >> 4]);
    out += QLatin1Char(kHex[byte & 15]);
}

// ---------------------------------------------------------------- URLs

// An absolute http or https address taken apart. prefix is scheme "://" authority, with
// the host in lower case and the default port dropped; path begins with "/".
struct Parts
{
    // Lower-case "http" or "https"; Parse accepts no other scheme.
    QString scheme;
    QString prefix;
    QString path;
    QString query;
    // Keeps "?" with an empty query apart from no query at all, so "a?" serialises with its "?".
    bool hasQuery = false;
    // False by default, so each early return from Absolute yields an invalid address.
    bool valid = false;
};

// The URL parser strips C0 controls and spaces at both ends and drops tab, LF and CR
// anywhere.
QString Cleaned(QStringView ref)
{
    // Every character at or below U+0020 counts as trimmable, which covers all C0 controls and the
    // space. For example, "  /a\tb \n" becomes "/ab".
    qsizetype b = 0;
    qsizetype e = ref.size();
    while (b < e && ref[b].unicode() <= 0x20)
        ++b;
    while (e > b && ref[e - 1].unicode() <= 0x20)
        --e;
    ref = ref.sliced(b, e - b);
    // The copying pass runs only when a tab, LF or CR remains inside the trimmed text; otherwise
    // the view is returned as is.
    bool plain = true;
    for (QChar c : ref) {
        if (c == u'\t' || c == u'\n' || c == u'\r') {
            plain = false;
            break;
        }
    }
    if (plain)
        return ref.toString();
    QString out;
    out.reserve(ref.size());
    for (QChar c : ref)
        if (c != u'\t' && c != u'\n' && c != u'\r')
            out += c;
    return out;
}

// Length of a leading "scheme:", without the colon; 0 when there is none.
qsizetype SchemeLength(QStringView s)
{
    if (s.isEmpty() || !IsAsciiAlpha(s[0].unicode()))
        return 0;
    qsizetype j = 1;
    while (j < s.size()) {
        const char16_t c = s[j].unicode();
        if (IsAsciiAlnum(c) || c == u'+' || c == u'-' || c == u'.')
            ++j;
        else
            break;
    }
    return (j < s.size() && s[j] == u':') ? j : 0;
}

// The ASCII characters that browsers percent-encode in a path and in a query of an http
// address; characters beyond ASCII are kept as written.
bool EncodedInPath(char16_t c)
{
    // The query set differs: it adds the apostrophe but leaves the backtick and braces as written.
    return c < 0x20 || c == 0x7F || c == u' ' || c == u'"' || c == u'<' || c == u'>' || c == u'`'
           || c == u'{' || c == u'}';
}

bool EncodedInQuery(char16_t c)
{
    return c < 0x20 || c == 0x7F || c == u' ' || c == u'"' || c == u'<' || c == u'>' || c == u'\'';
}

template<typename Test>
void AppendEncoded(QString &out, QStringView text, Test encoded)
{
    // Unchanged runs are copied whole. The predicates only pick ASCII characters, so uchar(c)
    // loses nothing; for example, "a b" becomes "a%20b".
    qsizetype run = 0;
    for (qsizetype k = 0; k < text.size(); ++k) {
        const char16_t c = text[k].unicode();
        if (!encoded(c))
            continue;
        out += text.sliced(run, k - run);
        AppendPercent(out, uchar(c));
        run = k + 1;
    }
    out += text.sliced(run);
}

bool IsSingleDot(QStringView s)
{
    // "%2e" in any case counts as a dot, so ".%2E" is a double-dot segment.
    return s == u"." || s.compare(u"%2e", Qt::CaseInsensitive) == 0;
}

bool IsDoubleDot(QStringView s)
{
    if (s.size() == 2)
        return s == u"..";
    if (s.size() == 4)
        return s.compare(u".%2e", Qt::CaseInsensitive) == 0 || s.compare(u"%2e.", Qt::CaseInsensitive) == 0;
    if (s.size() == 6)
        return s.compare(u"%2e%2e", Qt::CaseInsensitive) == 0;
    return false;
}

using Segments = QVarLengthArray<QStringView, 24>;

// The segments of a normalised path ("/a/b/c" gives a, b, c; "/" gives one empty one).
void SplitPath(QStringView path, Segments &out)
{
    // Starting at 1 skips the leading slash that a normalised path always has. "/a/" gives "a" and
    // an empty last segment, which stands for the directory.
    qsizetype start = 1;
    for (;;) {
        const qsizetype slash = path.indexOf(u'/', start);
        if (slash < 0) {
            out.append(path.sliced(start));
            return;
        }
        out.append(path.sliced(start, slash - start));
        start = slash + 1;
    }
}

// Appends the path and query of rest (which may begin with a slash, "?" or "#") to
// parts, on top of the given directory segments; dot segments are resolved as browsers
// do, never above the root.
void PathAndQuery(Parts &parts, Segments &segments, QStringView rest)
{
    // The path ends at the first "?" or "#".
    qsizetype end = 0;
    while (end < rest.size() && rest[end] != u'?' && rest[end] != u'#')
        ++end;
    QStringView path = rest.first(end);
    // Only one leading slash is dropped. Backslashes count as separators too and are written back
    // as "/".
    if (!path.isEmpty() && IsSlash(path[0].unicode()))
        path = path.sliced(1);
    qsizetype start = 0;
    for (;;) {
        qsizetype stop = start;
        while (stop < path.size() && !IsSlash(path[stop].unicode()))
            ++stop;
        const QStringView segment = path.sliced(start, stop - start);
        const bool last = stop >= path.size();
        // ".." removes the last segment but never goes above the root. When it is the last
        // segment, an empty segment keeps the trailing slash: "/a/b/.." gives "/a/". Against base
        // "/x/y/z.html", "../p.htm" keeps x and y, drops y and gives "/x/p.htm".
        if (IsDoubleDot(segment)) {
            if (!segments.isEmpty())
                segments.removeLast();
            if (last)
                segments.append(QStringView());
        } else if (IsSingleDot(segment)) {
            // A final "." keeps the directory with its trailing slash: "a/." gives "/a/".
            if (last)
                segments.append(QStringView());
        } else {
            segments.append(segment);
        }
        if (last)
            break;
        start = stop + 1;
    }
    QString out;
    out.reserve(path.size() + 64);
    for (QStringView s : segments) {
        out += u'/';
        AppendEncoded(out, s, EncodedInPath);
    }
    // Guards that the stored path always begins with "/".
    if (out.isEmpty())
        out = u"/"_s;
    parts.path = out;
    parts.query.clear();
    // A query exists only when "?" stops the path; a "#" first means only a fragment. The fragment
    // is never stored.
    parts.hasQuery = end < rest.size() && rest[end] == u'?';
    if (parts.hasQuery) {
        // The query runs to the next "#"; whatever follows it is dropped.
        const qsizetype hash = rest.indexOf(u'#', end + 1);
        const QStringView query = rest.sliced(end + 1, (hash < 0 ? rest.size() : hash) - end - 1);
        AppendEncoded(parts.query, query, EncodedInQuery);
    }
    parts.valid = true;
}

// Any of these characters makes the whole address invalid, including "%", so percent-encoded hosts
// are refused. Characters beyond ASCII are allowed and kept as written.
bool ForbiddenInHost(char16_t c)
{
    return c <= 0x20 || c == 0x7F || c == u'#' || c == u'%' || c == u'/' || c == u':' || c == u'<'
           || c == u'>' || c == u'?' || c == u'@' || c == u'[' || c == u'\\' || c == u']' || c == u'^'
           || c == u'|';
}

// After "scheme:" and any slashes: the authority, then path and query.
Parts Absolute(const QString &scheme, QStringView s)
{
    Parts parts;
    qsizetype end = 0;
    // The authority ends at the first slash, backslash, "?" or "#".
    while (end < s.size() && !IsSlash(s[end].unicode()) && s[end] != u'?' && s[end] != u'#')
        ++end;
    const QStringView authority = s.first(end);
    // The last "@" splits off the user info, which may itself hold "@": "a@b@host" gives user info
    // "a@b" and host "host".
    const qsizetype at = authority.lastIndexOf(u'@');
    const QStringView userinfo = at < 0 ? QStringView() : authority.first(at);
    const QStringView hostPort = authority.sliced(at + 1);
    QStringView host;
    QStringView port;
    bool hasPort = false;
    // A bracketed host may hold only ASCII letters, digits, ":" and "."; after the "]" only ":"
    // and a port may follow.
    if (hostPort.startsWith(u'[')) {
        const qsizetype close = hostPort.indexOf(u']');
        if (close < 0)
            return parts;
        host = hostPort.first(close + 1);
        const QStringView after = hostPort.sliced(close + 1);
        if (!after.isEmpty()) {
            if (after[0] != u':')
                return parts;
            port = after.sliced(1);
            hasPort = true;
        }
        for (QChar c : host.sliced(1, host.size() - 2))
            if (!(c.unicode() < 0x80 && (IsAsciiAlnum(c.unicode()) || c == u':' || c == u'.')))
                return parts;
    } else {
        // The first colon of a plain host starts the port.
        const qsizetype colon = hostPort.indexOf(u':');
        host = colon < 0 ? hostPort : hostPort.first(colon);
        if (colon >= 0) {
            port = hostPort.sliced(colon + 1);
            hasPort = true;
        }
        for (QChar c : host)
            if (ForbiddenInHost(c.unicode()))
                return parts;
    }
    if (host.isEmpty())
        return parts;
    // -1 means no port is written, which also covers an empty port as in "host:/".
    int portNumber = -1;
    if (hasPort && !port.isEmpty()) {
        portNumber = 0;
        for (QChar c : port) {
            if (!IsAsciiDigit(c.unicode()))
                return parts;
            // The bound is checked after each digit, so the int never overflows; "70000" is
            // invalid.
            portNumber = portNumber * 10 + (c.unicode() - u'0');
            if (portNumber > 65535)
                return parts;
        }
        if ((scheme == u"http" && portNumber == 80) || (scheme == u"https" && portNumber == 443))
            portNumber = -1;
    }
    parts.scheme = scheme;
    QString &prefix = parts.prefix;
    prefix.reserve(scheme.size() + 3 + authority.size());
    prefix += scheme;
    prefix += u"://";
    if (!userinfo.isEmpty()) {
        AppendEncoded(prefix, userinfo, EncodedInPath);
        prefix += u'@';
    }
    // Only ASCII letters of the host are lowered.
    for (QChar c : host)
        prefix += QChar(AsciiLower(c.unicode()));
    if (portNumber >= 0) {
        prefix += u':';
        prefix += QString::number(portNumber);
    }
    // Empty segments, so the path resolves from the root.
    Segments segments;
    PathAndQuery(parts, segments, s.sliced(end));
    return parts;
}

QStringView SkipSlashes(QStringView s)
{
    qsizetype k = 0;
    while (k < s.size() && IsSlash(s[k].unicode()))
        ++k;
    return s.sliced(k);
}

// The result keeps the base's scheme and authority; only the path and query are new.
Parts Relative(const Parts &base, QStringView s)
{
    Parts parts;
    parts.scheme = base.scheme;
    parts.prefix = base.prefix;
    // An empty reference or a bare fragment gives the base address without its fragment.
    if (s.isEmpty() || s[0] == u'#') {
        parts.path = base.path;
        parts.query = base.query;
        parts.hasQuery = base.hasQuery;
        parts.valid = true;
        return parts;
    }
    if (s[0] == u'?') {
        // The base path stands as it is; only the query is new.
        parts.path = base.path;
        parts.hasQuery = true;
        const qsizetype hash = s.indexOf(u'#');
        AppendEncoded(parts.query, s.sliced(1, (hash < 0 ? s.size() : hash) - 1), EncodedInQuery);
        parts.valid = true;
        return parts;
    }
    Segments segments;
    // A reference that does not begin with a slash starts from the base directory: "/a/b" gives
    // the single segment a. A leading slash starts from the root.
    if (!IsSlash(s[0].unicode())) {
        SplitPath(base.path, segments);
        segments.removeLast();
    }
    PathAndQuery(parts, segments, s);
    return parts;
}

// base may be null: then only absolute references resolve.
Parts Parse(QStringView cleaned, const Parts *base)
{
    const qsizetype schemeLength = SchemeLength(cleaned);
    if (schemeLength > 0) {
        // The scheme is compared in lower case, so "mailto:", "javascript:" and "data:" all give
        // an invalid address.
        QString scheme = cleaned.first(schemeLength).toString().toLower();
        if (scheme != u"http" && scheme != u"https")
            return Parts();
        const QStringView rest = cleaned.sliced(schemeLength + 1);
        if (base && base->valid && base->scheme == scheme && (rest.isEmpty() || !IsSlash(rest[0].unicode())))
            return Relative(*base, rest);
        // Otherwise the reference is absolute, whatever slashes follow the colon: "https:/x.com/p"
        // gives host x.com.
        return Absolute(scheme, SkipSlashes(rest));
    }
    if (!base || !base->valid)
        return Parts();
    // A scheme-relative "//host/p" takes the base's scheme.
    if (cleaned.size() >= 2 && IsSlash(cleaned[0].unicode()) && IsSlash(cleaned[1].unicode()))
        return Absolute(base->scheme, SkipSlashes(cleaned));
    return Relative(*base, cleaned);
}

QString Serialize(const Parts &parts)
{
    // The fragment is never written. The "?" is kept whenever hasQuery is set, even with an empty
    // query.
    QString out;
    out.reserve(parts.prefix.size() + parts.path.size() + parts.query.size() + 1);
    out += parts.prefix;
    out += parts.path;
    if (parts.hasQuery) {
        out += u'?';
        out += parts.query;
    }
    return out;
}

// ---------------------------------------------------------------- code page 932

// One bit per BMP character: whether code page 932 holds it (it decodes from some byte
// sequence of the code page). Built once from the converter the lists are written with.
struct Cp932Set
{
    // Indexed by UTF-16 code unit, one bit per unit: 65 536 bits.
    std::vector<bool> held = std::vector<bool>(0x10000, false);
    Cp932Set()
    {
        QStringDecoder decoder("cp932");
        // The state is reset on each call, so a lead byte left from an earlier call cannot join
        // the next sequence.
        auto mark = [&](const char *bytes, qsizetype size) {
            decoder.resetState();
            const QString text = decoder.decode(QByteArrayView(bytes, size));
            // A character is marked only when the sequence decodes to exactly one character that
            // is neither the replacement character nor a surrogate.
            if (text.size() == 1 && text.at(0).unicode() != 0xFFFD && !text.at(0).isSurrogate())
                held[text.at(0).unicode()] = true;
        };
        for (int b = 0; b < 0x100; ++b) {
            const char one = char(b);
            mark(&one, 1);
        }
        // This covers the two-byte range, skipping lead bytes 0xA0 to 0xDF, which the one-byte
        // pass above already covers.
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (lead > 0x9F && lead < 0xE0)
                continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                const char two[2] = {char(lead), char(trail)};
                mark(two, 2);
            }
        }
        // ASCII always counts as held, whatever the converter makes of those single bytes.
        for (char16_t c = 0; c < 0x80; ++c)
            held[c] = true;
    }
};

const Cp932Set &Cp932()
{
    // Built on the first call only; C++ makes this function-local static initialisation
    // thread-safe.
    static const Cp932Set set;
    return set;
}

// ---------------------------------------------------------------- the page

struct Candidate
{
    QString value;
    Kind kind;
};

// Gathers candidate values in the order the walk finds them. Duplicates stay until Extract removes
// them.
class Collector
{
public:
    explicit Collector(const ShortPage &page) : m_page(page) {}

    std::vector<Candidate> candidates;
    // Only the first base href counts, because Element sets it only while this is empty.
    std::optional<QString> baseHref;

    // A value the parser gave, as the page wrote it.
    QString Text(const char *utf8) const { return m_page.Text(utf8); }

    void Url(QString value, Kind kind)
    {
        // A javascript: address is script: the paths quoted in it are what it opens.
        QStringView trimmed = QStringView(value).trimmed();
        // After the 11-character prefix, quoted strings go to Script: "javascript:open('pic.jpg')"
        // yields "pic.jpg" as Kind::Script. Other values are kept untrimmed, and Extract cleans
        // them later.
        if (StartsWithNoCase(trimmed, 0, "javascript:"_L1)) {
            Script(trimmed.sliced(11));
            return;
        }
        candidates.push_back({std::move(value), kind});
    }

    void Url(const char *utf8, Kind kind)
    {
        Url(Text(utf8), kind);
    }

    // Candidate addresses separated by commas, each followed by its descriptors.
    void Srcset(const char *utf8, Kind kind)
    {
        // For example, "a.jpg 1x, b.jpg 2x" yields a.jpg and b.jpg. Each candidate starts after
        // blanks and commas and runs to the next blank.
        const QString text = Text(utf8);
        const qsizetype n = text.size();
        qsizetype i = 0;
        while (i < n) {
            while (i < n && (IsHtmlSpace(text[i].unicode()) || text[i] == u','))
                ++i;
            if (i >= n)
                break;
            const qsizetype start = i;
            while (i < n && !IsHtmlSpace(text[i].unicode()))
                ++i;
            qsizetype end = i;
            // A candidate that ends in commas, as in "a.jpg, b.jpg", loses them and has no
            // descriptors. end - 1 is in range, because the candidate's first character is neither
            // a blank nor a comma.
            if (text[end - 1] == u',') {
                while (end > start && text[end - 1] == u',')
                    --end;
            } else {
                // Descriptors run to the next comma outside parentheses.
                int depth = 0;
                while (i < n) {
                    const char16_t c = text[i].unicode();
                    if (c == u'(')
                        ++depth;
                    else if (c == u')' && depth > 0)
                        --depth;
                    else if (c == u',' && depth == 0)
                        break;
                    ++i;
                }
            }
            if (end > start)
                candidates.push_back({text.sliced(start, end - start), kind});
        }
    }

    void Css(QStringView css);
    void Refresh(QStringView content);
    void Script(QStringView script);

private:
    qsizetype QuotedAddress(QStringView s, qsizetype i);

    const ShortPage &m_page;
};

bool IsCssIdentChar(char16_t c)
{
    // Used to require that "@import" and "url(" stand as whole words: "myurl(" is not read.
    return IsAsciiAlnum(c) || c == u'-' || c == u'_' || c >= 0x80;
}

bool IsCssSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

int HexValue(char16_t c)
{
    if (IsAsciiDigit(c))
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// A CSS escape after its backslash at i: appends the character, returns the index after it.
qsizetype CssEscape(QStringView s, qsizetype i, QString &out)
{
    // An escape at the very end of the text yields nothing.
    const qsizetype n = s.size();
    if (i >= n)
        return i;
    // Up to six hex digits are read, and one blank after them is consumed: "\31 a" gives "1a".
    if (HexValue(s[i].unicode()) >= 0) {
        char32_t code = 0;
        qsizetype k = 0;
        while (k < 6 && i < n && HexValue(s[i].unicode()) >= 0) {
            code = code * 16 + char32_t(HexValue(s[i].unicode()));
            ++i;
            ++k;
        }
        if (i < n && IsCssSpace(s[i].unicode()))
            ++i;
        // Zero, a value beyond U+10FFFF or a surrogate becomes U+FFFD.
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            code = 0xFFFD;
        const char32_t one[1] = {code};
        out += QString::fromUcs4(one, 1);
        return i;
    }
    // Any other escaped character stands for itself: "\)" gives ")".
    out += s[i];
    return i + 1;
}

// A CSS string opening at i; returns the index after it and sets ok when it closed.
qsizetype CssString(QStringView s, qsizetype i, QString &value, bool &ok)
{
    // s[i] must be the opening quote, and the same character closes the string.
    const qsizetype n = s.size();
    const QChar quote = s[i];
    ok = false;
    ++i;
    while (i < n) {
        const QChar c = s[i];
        if (c == quote) {
            ok = true;
            return i + 1;
        }
        if (c == u'\n' || c == u'\r' || c == u'\f')
            return i;   // a string cut by a line end is no string
        if (c == u'\\') {
            // A backslash before a line end continues the line, and both characters are dropped.
            if (i + 1 < n && (s[i + 1] == u'\n' || s[i + 1] == u'\r' || s[i + 1] == u'\f')) {
                i += 2;
                continue;
            }
            i = CssEscape(s, i + 1, value);
            continue;
        }
        value += c;
        ++i;
    }
    // Reaching the end without the closing quote leaves ok false, with a partial value.
    return i;
}

// After @import or url(: blanks, then a quoted address, which is taken. Returns where
// reading goes on.
qsizetype Collector::QuotedAddress(QStringView s, qsizetype i)
{
    while (i < s.size() && IsCssSpace(s[i].unicode()))
        ++i;
    // Only a quoted address is taken here. For "@import url(x.css)" nothing is taken here; the
    // url( branch reads the address on the next turn of Css.
    if (i < s.size() && (s[i] == u'"' || s[i] == u'\'')) {
        QString value;
        bool ok;
        i = CssString(s, i, value, ok);
        // An unclosed string yields nothing.
        if (ok)
            candidates.push_back({value, Kind::Embedded});
    }
    return i;
}

// One pass that skips comments and strings, so a url( inside a comment or a quoted string is never
// taken.
void Collector::Css(QStringView s)
{
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = s[i].unicode();
        if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            const qsizetype close = s.indexOf(u"*/", i + 2);
            // An unclosed comment runs to the end of the text.
            i = close < 0 ? n : close + 2;
        } else if (c == u'"' || c == u'\'') {
            QString ignored;
            bool ok;
            i = CssString(s, i, ignored, ok);
        } else if (c == u'\\') {
            // Skips the backslash and the escaped character, so an escaped quote cannot open a
            // string; i may pass n, which ends the loop.
            i += 2;
        } else if (c == u'@' && StartsWithNoCase(s, i + 1, "import"_L1)
                   && (i + 7 >= n || !IsCssIdentChar(s[i + 7].unicode()))) {
            // i + 7 is the index after "@import".
            i = QuotedAddress(s, i + 7);
        } else if ((c == u'u' || c == u'U') && StartsWithNoCase(s, i, "url("_L1)
                   && (i == 0 || !IsCssIdentChar(s[i - 1].unicode()))) {
            i += 4;
            while (i < n && IsCssSpace(s[i].unicode()))
                ++i;
            if (i < n && (s[i] == u'"' || s[i] == u'\'')) {
                i = QuotedAddress(s, i);
                continue;
            }
            QString value;
            bool bad = false;
            // The unquoted form: escapes are decoded, and the address ends at ")".
            while (i < n && s[i] != u')') {
                const char16_t u = s[i].unicode();
                if (IsCssSpace(u)) {
                    // Blanks may only stand before the closing parenthesis.
                    while (i < n && IsCssSpace(s[i].unicode()))
                        ++i;
                    if (i < n && s[i] != u')')
                        bad = true;
                    break;
                }
                // A quote, apostrophe or "(" inside an unquoted url() makes the whole url() bad.
                if (u == u'"' || u == u'\'' || u == u'(') {
                    bad = true;
                    break;
                }
                if (u == u'\\') {
                    i = CssEscape(s, i + 1, value);
                    continue;
                }
                value += s[i];
                ++i;
            }
            // An unterminated or bad url() yields nothing; reading goes on after the next ")", or
            // stops at the end.
            if (i >= n || bad) {
                // A bad url() runs to the next closing parenthesis.
                const qsizetype close = s.indexOf(u')', i);
                i = close < 0 ? n : close + 1;
                continue;
            }
            ++i;
            // An empty url() yields nothing.
            if (!value.isEmpty())
                candidates.push_back({value, Kind::Embedded});
        } else {
            ++i;
        }
    }
}

// The content of <meta http-equiv="refresh">: a time, then optionally ";", "url=" and
// the address, perhaps quoted, as browsers read it.
void Collector::Refresh(QStringView s)
{
    // For example, "5; url='next.html'" yields next.html: the digits, the ";", then "url=" and the
    // quotes are read off.
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n && IsHtmlSpace(s[i].unicode()))
        ++i;
    const qsizetype digits = i;
    while (i < n && IsAsciiDigit(s[i].unicode()))
        ++i;
    // The time needs a digit or a leading dot; "abc" yields nothing.
    if (i == digits && (i >= n || s[i] != u'.'))
        return;
    while (i < n && (IsAsciiDigit(s[i].unicode()) || s[i] == u'.'))
        ++i;
    if (i >= n)
        return;   // a reload of the page itself
    // The number must be followed by ";", "," or a blank: "5x" yields nothing.
    if (s[i] != u';' && s[i] != u',' && !IsHtmlSpace(s[i].unicode()))
        return;
    while (i < n && IsHtmlSpace(s[i].unicode()))
        ++i;
    if (i < n && (s[i] == u';' || s[i] == u','))
        ++i;
    while (i < n && IsHtmlSpace(s[i].unicode()))
        ++i;
    if (i >= n)
        return;
    qsizetype urlStart = i;
    bool skipQuotes = false;
    // A value that does not begin with "u" is the address itself, and its quotes are stripped. One
    // that begins with "u" but not "url=" is taken whole with quotes kept: "0; up.html" gives
    // "up.html".
    if (AsciiLower(s[i].unicode()) != u'u') {
        skipQuotes = true;
    } else if (StartsWithNoCase(s, i, "url"_L1)) {
        qsizetype k = i + 3;
        while (k < n && IsHtmlSpace(s[k].unicode()))
            ++k;
        if (k < n && s[k] == u'=') {
            ++k;
            while (k < n && IsHtmlSpace(s[k].unicode()))
                ++k;
            urlStart = k;
            skipQuotes = true;
        }
    }
    QStringView url = s.sliced(urlStart);
    if (skipQuotes && !url.isEmpty() && (url[0] == u'"' || url[0] == u'\'')) {
        const QChar quote = url[0];
        url = url.sliced(1);
        const qsizetype close = url.indexOf(quote);
        // When the quote never closes, the address is the rest after the opening quote.
        if (close >= 0)
            url = url.first(close);
    }
    // A blank-only address is not taken. The value stays untrimmed, and Extract cleans it.
    if (!url.trimmed().isEmpty())
        candidates.push_back({url.toString(), Kind::Refresh});
}

// A quoted string of a script that can be an address: a dot, at least one letter or
// digit, nothing a path never holds, and not a selector such as '.menu' or '#top'.
bool LooksLikePath(QStringView s)
{
    // "img/a.png" and "../x" pass. ".menu" fails on the letter after its leading dot, and "#top"
    // fails on its hash. "a b.c" fails on the blank.
    if (s.isEmpty() || s[0] == u'#')
        return false;
    if (s.size() > 1 && s[0] == u'.' && IsAsciiAlpha(s[1].unicode()))
        return false;
    bool dot = false;
    bool word = false;
    for (QChar ch : s) {
        const char16_t c = ch.unicode();
        // The rejected set includes every blank, the ideographic space U+3000 and the backslash,
        // so a string written with escapes is never taken.
        if (c <= 0x20 || c == 0x7F || c == 0x3000 || c == u'<' || c == u'>' || c == u'(' || c == u')'
            || c == u'{' || c == u'}' || c == u';' || c == u',' || c == u'"' || c == u'\'' || c == u'`'
            || c == u'\\')
            return false;
        dot = dot || c == u'.';
        // A letter, a digit or any character beyond ASCII counts as a word character.
        word = word || IsAsciiAlnum(c) || c >= 0x80;
    }
    return dot && word;
}

void Collector::Script(QStringView s)
{
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar quote = s[i];
        if (quote != u'\'' && quote != u'"') {
            ++i;
            continue;
        }
        qsizetype k = i + 1;
        // A backslash skips the next character, so an escaped quote does not end the string.
        while (k < n && s[k] != quote) {
            if (s[k] == u'\\')
                ++k;
            ++k;
        }
        // An unclosed quote ends the whole scan; nothing after it is read.
        if (k >= n)
            return;
        const QStringView inner = s.sliced(i + 1, k - i - 1);
        if (LooksLikePath(inner))
            candidates.push_back({inner.toString(), Kind::Script});
        i = k + 1;
    }
}

bool AttributeIs(const GumboAttribute *a, const char *name)
{
    // Exact, case-sensitive comparison of names; every name used here is lower case.
    return std::strcmp(a->name, name) == 0;
}

// The attributes that hold an address, element by element. Keep a row here and the
// harvest follows it; meta refresh and base are read on their own below.
enum class Read { Url, Srcset };
// One row per tag and attribute pair. Each pair occurs only once in the table, and Element stops
// at the first match.
struct AddressAttribute
{
    GumboTag tag;
    const char *name;
    Read read;
    Kind kind;
};
constexpr AddressAttribute kAddressAttributes[] = {
    {GUMBO_TAG_A, "href", Read::Url, Kind::Anchor},
    {GUMBO_TAG_AREA, "href", Read::Url, Kind::Anchor},
    {GUMBO_TAG_FRAME, "src", Read::Url, Kind::Frame},
    {GUMBO_TAG_IFRAME, "src", Read::Url, Kind::Frame},
    {GUMBO_TAG_IMG, "src", Read::Url, Kind::Embedded},
    {GUMBO_TAG_IMG, "data-src", Read::Url, Kind::Embedded},
    {GUMBO_TAG_IMG, "data-original", Read::Url, Kind::Embedded},
    {GUMBO_TAG_IMG, "data-lazy-src", Read::Url, Kind::Embedded},
    {GUMBO_TAG_IMG, "srcset", Read::Srcset, Kind::Embedded},
    {GUMBO_TAG_IMG, "data-srcset", Read::Srcset, Kind::Embedded},
    {GUMBO_TAG_SOURCE, "src", Read::Url, Kind::Embedded},
    {GUMBO_TAG_SOURCE, "srcset", Read::Srcset, Kind::Embedded},
    {GUMBO_TAG_SOURCE, "data-srcset", Read::Srcset, Kind::Embedded},
    {GUMBO_TAG_VIDEO, "src", Read::Url, Kind::Embedded},
    {GUMBO_TAG_VIDEO, "poster", Read::Url, Kind::Embedded},
    {GUMBO_TAG_AUDIO, "src", Read::Url, Kind::Embedded},
    {GUMBO_TAG_AUDIO, "poster", Read::Url, Kind::Embedded},
    {GUMBO_TAG_EMBED, "src", Read::Url, Kind::Embedded},
    {GUMBO_TAG_SCRIPT, "src", Read::Url, Kind::Embedded},
    {GUMBO_TAG_TRACK, "src", Read::Url, Kind::Embedded},
    {GUMBO_TAG_INPUT, "src", Read::Url, Kind::Embedded},
    // An SVG picture: href, or xlink:href, which the parser names href too.
    {GUMBO_TAG_IMAGE, "href", Read::Url, Kind::Embedded},
    {GUMBO_TAG_OBJECT, "data", Read::Url, Kind::Embedded},
    {GUMBO_TAG_LINK, "href", Read::Url, Kind::Embedded},
    {GUMBO_TAG_BODY, "background", Read::Url, Kind::Embedded},
    {GUMBO_TAG_TABLE, "background", Read::Url, Kind::Embedded},
    {GUMBO_TAG_TR, "background", Read::Url, Kind::Embedded},
    {GUMBO_TAG_TD, "background", Read::Url, Kind::Embedded},
    {GUMBO_TAG_TH, "background", Read::Url, Kind::Embedded},
};

// Each attribute is checked in turn. style and onclick are read on any element, ahead of the
// table, and meta and base never reach the table.
void Element(Collector &c, const GumboElement &e)
{
    const GumboTag tag = e.tag;
    const GumboVector &attributes = e.attributes;
    // The content value is held until all attributes have been read, because http-equiv may come
    // after it.
    const char *refresh = nullptr;
    bool isRefresh = false;
    for (unsigned k = 0; k < attributes.length; ++k) {
        const auto *a = static_cast<const GumboAttribute *>(attributes.data[k]);
        if (AttributeIs(a, "style")) {
            c.Css(c.Text(a->value));
        } else if (AttributeIs(a, "onclick")) {
            c.Script(c.Text(a->value));
        } else if (tag == GUMBO_TAG_META) {
            if (AttributeIs(a, "http-equiv"))
                isRefresh = c.Text(a->value).trimmed().compare(u"refresh", Qt::CaseInsensitive) == 0;
            else if (AttributeIs(a, "content"))
                refresh = a->value;
        } else if (tag == GUMBO_TAG_BASE) {
            // Only the first base href in the page is kept.
            if (AttributeIs(a, "href") && !c.baseHref)
                c.baseHref = c.Text(a->value);
        } else {
            for (const AddressAttribute &held : kAddressAttributes) {
                if (held.tag != tag || !AttributeIs(a, held.name))
                    continue;
                if (held.read == Read::Url)
                    c.Url(a->value, held.kind);
                else
                    c.Srcset(a->value, held.kind);
                break;
            }
        }
    }
    if (isRefresh && refresh)
        c.Refresh(c.Text(refresh));
}

// The tree in document order, without recursion: pages nest deeply.
void Walk(Collector &c, const GumboNode *root)
{
    // Children are pushed in reverse, so the first child pops first and candidates come out in
    // document order.
    std::vector<const GumboNode *> stack;
    stack.reserve(256);
    stack.push_back(root);
    while (!stack.empty()) {
        const GumboNode *node = stack.back();
        stack.pop_back();
        const GumboVector *children = nullptr;
        if (node->type == GUMBO_NODE_DOCUMENT) {
            children = &node->v.document.children;
        } else if (node->type == GUMBO_NODE_ELEMENT) {
            const GumboElement &e = node->v.element;
            Element(c, e);
            // The text, whitespace and CDATA children of a style element are joined and read as
            // one style sheet; its children are not walked.
            if (e.tag == GUMBO_TAG_STYLE) {
                QByteArray css;
                for (unsigned k = 0; k < e.children.length; ++k) {
                    const auto *child = static_cast<const GumboNode *>(e.children.data[k]);
                    if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE
                        || child->type == GUMBO_NODE_CDATA)
                        css += child->v.text.text;
                }
                c.Css(c.Text(css.constData()));
                continue;
            }
            children = &e.children;
        }
        // Template contents are inert: no browser loads what they hold.
        if (!children)
            continue;
        for (unsigned k = children->length; k > 0; --k)
            stack.push_back(static_cast<const GumboNode *>(children->data[k - 1]));
    }
}


// The HTML5 tree builder scans the stack of open elements for almost every start tag,
// so a page that nests thousands of elements deep costs time by the square of its depth
// (100 000 nested <div> take most of a minute). A quick scan of the tags estimates the
// depth; a page past any real page's depth is parsed in pieces of a few kilobytes, each
// cut before a start tag outside comments and raw text, which bounds the stack. Such a
// page may lose a link that straddles a cut; a real page is parsed whole.
constexpr int kDeepestRealPage = 1000;
// A cut falls at the first start tag at least this many bytes after the previous cut.
constexpr qsizetype kPieceBytes = 4096;

bool IsByteAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool NameIs(const char *name, qsizetype length, const char *word)
{
    // The comparison ignores case but requires the exact length, so "scripts" does not match
    // "script".
    return qsizetype(std::strlen(word)) == length && qstrnicmp(name, word, size_t(length)) == 0;
}

bool OneOf(const char *name, qsizetype length, std::initializer_list<const char *> words)
{
    for (const char *w : words)
        if (NameIs(name, length, w))
            return true;
    return false;
}

std::vector<qsizetype> PiecesOfADeepPage(const QByteArray &page)
{
    const char *s = page.constData();
    const qsizetype n = page.size();
    std::vector<qsizetype> cuts;
    qsizetype lastCut = 0;
    int depth = 0;
    int deepest = 0;
    qsizetype i = 0;
    while (i < n) {
        // Jumps straight to the next "<", so plain text costs little.
        const void *lt = std::memchr(s + i, '<', size_t(n - i));
        if (!lt)
            break;
        i = static_cast<const char *>(lt) - s;
        // A comment is skipped whole; an unclosed one runs to the end.
        if (i + 3 < n && s[i + 1] == '!' && s[i + 2] == '-' && s[i + 3] == '-') {
            const qsizetype close = page.indexOf("-->", i + 4);
            i = close < 0 ? n : close + 3;
            continue;
        }
        // Any end tag lowers the depth by one, never below zero, whatever its name.
        if (i + 2 < n && s[i + 1] == '/' && IsByteAlpha(s[i + 2])) {
            depth = depth > 0 ? depth - 1 : 0;
            i += 2;
            continue;
        }
        // A "<" not followed by a letter is text.
        if (i + 1 >= n || !IsByteAlpha(s[i + 1])) {
            ++i;
            continue;
        }
        // Cuts fall only before start tags that are not inside comments or raw text.
        if (i - lastCut >= kPieceBytes) {
            cuts.push_back(i);
            lastCut = i;
        }
        const char *name = s + i + 1;
        qsizetype length = 0;
        // The tag name runs up to ">", "/" or a blank.
        while (i + 1 + length < n && name[length] != '>' && name[length] != '/'
               && !IsHtmlSpace(char16_t(uchar(name[length]))))
            ++length;
        const qsizetype gt = page.indexOf('>', i + 1 + length);
        const qsizetype end = gt < 0 ? n : gt + 1;
        // These elements hold raw text: the scan jumps to their matching end tag, compared without
        // case, so any tags inside do not count.
        if (OneOf(name, length, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes",
                                 "noscript"})) {
            const QByteArray closeTag = "</" + QByteArray(name, length);
            qsizetype close = end;
            for (;;) {
                close = page.indexOf("</", close);
                if (close < 0 || qstrnicmp(s + close, closeTag.constData(), size_t(closeTag.size())) == 0)
                    break;
                close += 2;
            }
            i = close < 0 ? n : close;
            continue;
        }
        // A tag written with "/>" does not raise the depth.
        const bool selfClosing = gt > 0 && s[gt - 1] == '/';
        // Void elements, and elements whose end tags are commonly left out, do not raise the
        // depth, so a page full of unclosed <p> or <td> tags is not counted deep.
        if (!selfClosing
            && !OneOf(name, length, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
                                     "param", "source", "track", "wbr", "p", "li", "dt", "dd", "tr", "td", "th",
                                     "option", "optgroup", "tbody", "thead", "tfoot", "colgroup", "caption"})) {
            ++depth;
            deepest = qMax(deepest, depth);
        }
        i = end;
    }
    // A page no deeper than the limit gets no cuts and is parsed whole.
    if (deepest <= kDeepestRealPage)
        cuts.clear();
    return cuts;
}

void ParseAndWalk(Collector &c, const char *bytes, qsizetype size)
{
    // Each piece is parsed as its own document: elements left open at a cut are not carried over.
    // Candidates and the first base href still gather in the one Collector.
    const GumboTree tree(bytes, size);
    if (tree.output())
        Walk(c, tree.output()->document);
}

} // namespace

std::optional<QString> Resolve(const QString &reference, const QString &base)
{
    const Parts b = Parse(Cleaned(base), nullptr);
    const Parts r = Parse(Cleaned(reference), &b);
    if (!r.valid)
        return std::nullopt;
    return Serialize(r);
}

QList<Link> Extract(const QString &html, const QString &pageUrl, bool styleSheet, Reading reading)
{
    // Only the parser reads the shortened page; the style sheet reader takes the text.
    const ShortPage page(styleSheet ? QString() : html, reading == Reading::Short);
    Collector c(page);
    // A style sheet is read whole as CSS.
    if (styleSheet) {
        c.Css(html);
    } else {
        const QByteArray &utf8 = page.bytes();
        qsizetype from = 0;
        // Each piece ends at a cut and the last runs to the end of the page; with no cuts, the
        // page is one piece.
        for (qsizetype cut : PiecesOfADeepPage(utf8)) {
            ParseAndWalk(c, utf8.constData() + from, cut - from);
            from = cut;
        }
        ParseAndWalk(c, utf8.constData() + from, utf8.size() - from);
    }

    Parts base = Parse(Cleaned(pageUrl), nullptr);
    // The base href is resolved against the page address. An invalid one leaves the page address
    // as the base, and a valid one applies to every candidate, even those before it.
    if (c.baseHref) {
        const Parts declared = Parse(Cleaned(*c.baseHref), &base);
        if (declared.valid)
            base = declared;
    }

    QList<Link> links;
    QSet<QString> seen;
    seen.reserve(qsizetype(c.candidates.size()));
    for (const Candidate &candidate : c.candidates) {
        const QString cleaned = Cleaned(candidate.value);
        // An empty value or a bare fragment names the document itself.
        if (cleaned.isEmpty() || cleaned.startsWith(u'#'))
            continue;
        // Candidates that fail to parse, such as mailto: addresses or addresses with bad hosts,
        // are dropped.
        const Parts parts = Parse(cleaned, &base);
        if (!parts.valid)
            continue;
        QString url = Serialize(parts);
        // Repeats are found after serialising, so "a.htm" and "./a.htm" count once; the first kind
        // found is kept.
        if (seen.contains(url))
            continue;
        seen.insert(url);
        // The second field is true when the written value had no scheme of its own, which includes
        // scheme-relative "//host" values.
        links.append({std::move(url), SchemeLength(cleaned) == 0, candidate.kind});
    }
    return links;
}

QString PercentEncodeBeyondCp932(const QString &url)
{
    // An all-ASCII address is returned unchanged, without touching the table.
    qsizetype first = 0;
    while (first < url.size() && url.at(first).unicode() < 0x80)
        ++first;
    if (first == url.size())
        return url;
    const Cp932Set &set = Cp932();
    QString out = url.first(first);
    out.reserve(url.size() + 16);
    for (qsizetype i = first; i < url.size(); ++i) {
        const QChar c = url.at(i);
        if (!c.isSurrogate() && set.held[c.unicode()]) {
            out += c;
            continue;
        }
        QByteArray bytes;
        // A surrogate pair is encoded as the UTF-8 of the whole character: U+1F600 gives
        // "%F0%9F%98%80".
        if (c.isHighSurrogate() && i + 1 < url.size() && url.at(i + 1).isLowSurrogate()) {
            bytes = QStringView(url).sliced(i, 2).toUtf8();
            ++i;
        } else if (c.isSurrogate()) {
            bytes = QByteArray("\xEF\xBF\xBD");   // a lone surrogate is no character
        } else {
            bytes = QStringView(&c, 1).toUtf8();
        }
        for (char b : bytes)
            AppendPercent(out, uchar(b));
    }
    return out;
}

bool IsStyleSheetAddress(const QString &url)
{
    // Only the part before "?" or "#" is checked, in any case: "a/B.CSS?v=2" is a style sheet;
    // "x.css.html" is not.
    qsizetype end = url.size();
    const qsizetype query = url.indexOf(u'?');
    const qsizetype hash = url.indexOf(u'#');
    if (query >= 0)
        end = query;
    if (hash >= 0 && hash < end)
        end = hash;
    return QStringView(url).first(end).endsWith(u".css", Qt::CaseInsensitive);
}

QString RuleOutput(const QString &html, const QString &pageUrl)
{
    // Each address ends with CRLF, including the last. A page with no addresses gives an empty
    // string.
    QString out;
    for (const Link &link : Extract(html, pageUrl, IsStyleSheetAddress(pageUrl))) {
        out += PercentEncodeBeyondCp932(link.url);
        out += u"\r\n";
    }
    return out;
}

} // namespace PageLinks
