#pragma once
#include <QList>
#include <QString>
#include <optional>

// Every address a browser would load or follow from a page, read with an HTML5 parser:
// the whole-page harvest of the rule "[page links]".
namespace PageLinks {

enum class Kind {
    Anchor,   // a, area
    Frame,    // frame, iframe
    Embedded, // img, source, video, audio, embed, object, link, script, CSS url() and @import
    Refresh,  // meta http-equiv=refresh
    Script,   // a quoted path in an onclick handler or a javascript: address
};

struct Link
{
    QString url;           // absolute http or https, without fragment
    bool relative = false; // written without a scheme (protocol-relative included)
    Kind kind = Kind::Anchor;
};

// How the parser gets the page: shortened (each run of characters beyond ASCII stood in
// for by one character and put back in the values read, several times faster on Japanese
// text) or whole. Both give the same links.
enum class Reading { Short, Whole };

// html is the page as text (already converted from its kanji code), pageUrl its absolute
// address (after redirects). Addresses are resolved against the first <base href> (itself
// resolved against pageUrl), else pageUrl; each comes once, in document order. With
// styleSheet the text is read as CSS: its url() and @import addresses.
QList<Link> Extract(const QString &html, const QString &pageUrl, bool styleSheet = false,
                    Reading reading = Reading::Short);

// Characters that code page 932 cannot hold become %XX of their UTF-8 bytes; everything
// else stays as written, so kanji paths keep their form in the Shift_JIS lists.
QString PercentEncodeBeyondCp932(const QString &url);

// The reference resolved against an absolute http or https base as browsers resolve it
// (blanks trimmed, dot segments and default ports removed, backslashes as slashes). Only
// http and https results; none for another scheme or an address that cannot be parsed.
// Characters beyond ASCII stay as written; the fragment is dropped.
std::optional<QString> Resolve(const QString &reference, const QString &base);

// A page read as a style sheet: its address's path ends in ".css" (any letter case).
bool IsStyleSheetAddress(const QString &url);

// The rule's output: the urls of Extract, each through PercentEncodeBeyondCp932 and
// followed by CR LF. A page at a .css address is read as a style sheet.
QString RuleOutput(const QString &html, const QString &pageUrl);

} // namespace PageLinks
