// The whole-page harvest on arbitrary pages, page addresses and references: the HTML5
// parser, the CSS and refresh readers, the resolver and the code page 932 encoding.
#include "fuzz_support.h"

#include "rules/page_links.h"
#include "util/codepage.h"

#include <QSet>

using FuzzSupport::Check;

namespace {

// What every harvested address must be, whatever the page held.
bool WellFormed(const QString &url)
{
    if (!url.startsWith(QStringLiteral("http://")) && !url.startsWith(QStringLiteral("https://")))
        return false;
    for (const QChar c : url) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c == u'#')
            return false;
    }
    return true;
}

} // namespace

static void Input(FuzzSupport::Reader &in)
{
    const int mode = in.Byte();
    const QString pageUrl = FuzzSupport::Text(in.Piece(), mode);
    const QString reference = FuzzSupport::Text(in.Piece(), mode >> 2);
    const QString html = FuzzSupport::Text(in.Rest(), mode >> 4);
    const bool styleSheet = (mode & 0x40) != 0;

    const QList<PageLinks::Link> links = PageLinks::Extract(html, pageUrl, styleSheet);
    QSet<QString> seen;
    for (const PageLinks::Link &link : links) {
        Check(WellFormed(link.url), "an address is absolute http or https, without blanks or fragment");
        Check(!seen.contains(link.url), "each address once");
        seen.insert(link.url);
        // A resolved address is its own resolution: nothing is left to normalise.
        Check(PageLinks::Resolve(link.url, QString()) == link.url, "a resolved address resolves to itself");
        const QString stored = PageLinks::PercentEncodeBeyondCp932(link.url);
        Check(Codepage::FromCp932(Codepage::ToCp932(stored)) == stored, "the stored form survives code page 932");
    }
    // The parser reads a shortened page; given the page as written it finds the same links.
    // (A page this small is parsed in one piece either way.)
    if (!styleSheet && html.size() < 1000) {
        const QList<PageLinks::Link> whole = PageLinks::Extract(html, pageUrl, false, PageLinks::Reading::Whole);
        Check(whole.size() == links.size(), "the shortened page gives as many links as the whole");
        for (qsizetype i = 0; i < qMin(whole.size(), links.size()); ++i)
            Check(whole[i].url == links[i].url && whole[i].relative == links[i].relative
                      && whole[i].kind == links[i].kind,
                  "the shortened page gives the links of the whole");
    }
    if (PageLinks::IsStyleSheetAddress(pageUrl) == styleSheet) {
        const QString output = PageLinks::RuleOutput(html, pageUrl);
        Check(output.count(QStringLiteral("\r\n")) == links.size(), "one line per address");
    }

    const std::optional<QString> resolved = PageLinks::Resolve(reference, pageUrl);
    if (resolved) {
        Check(WellFormed(*resolved), "a resolved reference is absolute http or https");
        Check(PageLinks::Resolve(*resolved, QString()) == *resolved, "resolution is idempotent");
        Check(PageLinks::Resolve(*resolved, pageUrl) == *resolved, "an absolute address ignores the base");
    }
}

GATHRO_FUZZ_TARGET(FuzzSupport::NothingToPrepare, Input)
