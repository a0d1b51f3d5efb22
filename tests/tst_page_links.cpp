/*
 * Checks how PageLinks finds the addresses in a fetched page or style sheet, resolves them against
 * the page's own address and writes them out. Extract returns Link records, each holding an
 * address, a relative flag and a kind. Urls reduces these records to plain addresses so that most
 * tables can compare only addresses, in document order and each listed once. Resolve,
 * PercentEncodeBeyondCp932 and RuleOutput are also tested one by one, and Lib_sjis::ToSjis and
 * ShortPage feed the tests for kanji text and for shortened reading. Each check slot reads its
 * rows from the _data slot of the same name, and only the constant kPage is shared between slots.
 */
#include <QtTest>

#include "fetch/lib_sjis.h"
#include "rules/page_links.h"
#include "rules/short_page.h"

using namespace Qt::StringLiterals;
using PageLinks::Kind;

namespace {

const QString kPage = u"http://h.example.jp/d/e/p.html"_s;

// Keeps the order Extract gave and drops relative and kind, which only kindAndWriting and
// shortAndWholeReadingsAgree inspect.
QStringList Urls(const QList<PageLinks::Link> &links)
{
    QStringList out;
    for (const PageLinks::Link &link : links)
        out << link.url;
    return out;
}

} // namespace

// QtTest runs each check slot once per row that its matching _data slot adds, fetching the columns
// by name.
class TstPageLinks : public QObject
{
    Q_OBJECT
private slots:
    void idioms_data();
    void idioms();
    void styleSheets_data();
    void styleSheets();
    void kindAndWriting();
    void resolve_data();
    void resolve();
    void kanjiPathsInEachKanjiCode_data();
    void kanjiPathsInEachKanjiCode();
    void percentEncodeBeyondCp932_data();
    void percentEncodeBeyondCp932();
    void ruleOutput_data();
    void ruleOutput();
    void hostilePagesGiveTheirLinks_data();
    void hostilePagesGiveTheirLinks();
    void shortAndWholeReadingsAgree_data();
    void shortAndWholeReadingsAgree();
};

// One row per idiom that real pages use: the fragment, the page URL and the absolute
// addresses in document order.
void TstPageLinks::idioms_data()
{
    // A row gives an HTML fragment, the address it was fetched from, and the absolute addresses
    // expected back, in first-seen order.
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("expected");

    // The directory of kPage, so a relative "a.html" is expected back as d + "a.html".
    const QString d = u"http://h.example.jp/d/e/"_s;
    QTest::newRow("double-quoted href") << u"<a href=\"a.html\">x</a>"_s << kPage << QStringList{d + u"a.html"_s};
    QTest::newRow("apostrophe-quoted href") << u"<a href='a.html'>x</a>"_s << kPage << QStringList{d + u"a.html"_s};
    QTest::newRow("unquoted href") << u"<a href=a.html>x</a>"_s << kPage << QStringList{d + u"a.html"_s};
    QTest::newRow("upper-case tag and attribute")
        << u"<A HREF=\"B.html\">x</A>"_s << kPage << QStringList{d + u"B.html"_s};
    QTest::newRow("blanks around the equals sign")
        << u"<a href = \"a.html\">x</a>"_s << kPage << QStringList{d + u"a.html"_s};
    // Blanks are trimmed at both ends of a value, and line ends inside it are dropped:
    // "b\r\n.html" gives b.html.
    QTest::newRow("blanks and line ends inside the quotes")
        << u"<a href=\"  a.html\t \">x</a><a href=\"b\r\n.html\">y</a>"_s << kPage
        << QStringList{d + u"a.html"_s, d + u"b.html"_s};
    // A blank that stays inside the path is percent-encoded as %20 and not cut off.
    QTest::newRow("a blank inside the path is encoded")
        << u"<a href=\"my file.html\">x</a>"_s << kPage << QStringList{d + u"my%20file.html"_s};
    QTest::newRow("area href") << u"<map><area href=\"m.html\"></map>"_s << kPage << QStringList{d + u"m.html"_s};

    QTest::newRow("absolute base")
        << u"<head><base href=\"http://b.example.jp/x/\"></head><a href=\"a.html\">x</a>"_s << kPage
        << QStringList{u"http://b.example.jp/x/a.html"_s};
    // The base is resolved against the page first: "../sub/" from /d/e/ gives /d/sub/, and a.html
    // then joins that.
    QTest::newRow("relative base is resolved against the page")
        << u"<base href=\"../sub/\"><a href=\"a.html\">x</a>"_s << kPage
        << QStringList{u"http://h.example.jp/d/sub/a.html"_s};
    // The base counts for the whole page, so a link that comes before the base element still
    // resolves against /z/.
    QTest::newRow("base applies to links before it too")
        << u"<a href=\"a.html\">x</a><base href=\"/z/\">"_s << kPage << QStringList{u"http://h.example.jp/z/a.html"_s};
    // A base without href is skipped; of the two that have one, only /1/ is used.
    QTest::newRow("only the first base with href counts")
        << u"<base target=\"_top\"><base href=\"/1/\"><base href=\"/2/\"><a href=\"a.html\">x</a>"_s << kPage
        << QStringList{u"http://h.example.jp/1/a.html"_s};
    // A base that resolves to no http address is ignored, and links resolve against kPage as
    // usual.
    QTest::newRow("a base of another scheme is ignored")
        << u"<base href=\"javascript:void(0)\"><a href=\"a.html\">x</a>"_s << kPage << QStringList{d + u"a.html"_s};

    // &amp; and &#38; both give &, and &#x2F; gives /, which makes the second link root-relative.
    QTest::newRow("entities decoded")
        << u"<a href=\"q.cgi?a=1&amp;b=2&#38;c=3\">x</a><a href=\"&#x2F;r.html\">y</a>"_s << kPage
        << QStringList{d + u"q.cgi?a=1&b=2&c=3"_s, u"http://h.example.jp/r.html"_s};
    // Each dot segment is applied in turn: "../../../c.html" from /d/e/ climbs past the root and
    // stops there, giving /c.html, while ".." gives /d/.
    QTest::newRow("dot segments")
        << u"<a href=\"./a.html\"></a><a href=\"../b.html\"></a><a href=\"../../../c.html\"></a>"
           u"<a href=\"x/./y/../z.html\"></a><a href=\"/./r/../s.html\"></a><a href=\"..\"></a>"_s
        << kPage
        << QStringList{d + u"a.html"_s, u"http://h.example.jp/d/b.html"_s, u"http://h.example.jp/c.html"_s,
                       d + u"x/z.html"_s, u"http://h.example.jp/s.html"_s, u"http://h.example.jp/d/"_s};
    QTest::newRow("backslashes count as slashes")
        << u"<a href=\"..\\b\\c.html\">x</a>"_s << kPage << QStringList{u"http://h.example.jp/d/b/c.html"_s};
    // A reference that is only a query keeps the page's path and file name and replaces only the
    // query.
    QTest::newRow("query alone keeps the page path")
        << u"<a href=\"?page=2\">x</a>"_s << kPage << QStringList{kPage + u"?page=2"_s};
    QTest::newRow("protocol-relative takes the page's scheme")
        << u"<script src=\"//cdn.example.jp/lib.js\"></script>"_s << u"https://h.example.jp/"_s
        << QStringList{u"https://cdn.example.jp/lib.js"_s};
    // Scheme and host are lower-cased while the path keeps its case (A.html); ports 80 for http
    // and 443 for https are dropped, 8080 is kept.
    QTest::newRow("scheme and host in any case, default port dropped")
        << u"<a href=\"HTTP://WWW.Example.JP:80/A.html\"></a><a href=\"https://s.example.jp:443/\"></a>"
           u"<a href=\"http://h.example.jp:8080/p\"></a>"_s
        << kPage
        << QStringList{u"http://www.example.jp/A.html"_s, u"https://s.example.jp/"_s,
                       u"http://h.example.jp:8080/p"_s};

    QTest::newRow("frame and iframe src")
        << u"<frameset><frame src=\"top.html\"><frame src=\"menu.html\"></frameset>"_s << kPage
        << QStringList{d + u"top.html"_s, d + u"menu.html"_s};
    QTest::newRow("iframe in a body") << u"<p><iframe src=\"ad/box.html\"></iframe>"_s << kPage
                                      << QStringList{d + u"ad/box.html"_s};
    // The lazy-loading attributes data-src, data-original and data-lazy-src are read like src, in
    // attribute order.
    QTest::newRow("img src and lazy-loading attributes")
        << u"<img src=\"a.gif\" data-src=\"b.jpg\"><img data-original=\"c.jpg\"><img data-lazy-src=\"d.jpg\">"_s
        << kPage << QStringList{d + u"a.gif"_s, d + u"b.jpg"_s, d + u"c.jpg"_s, d + u"d.jpg"_s};
    // srcset is split at commas, and the 1x or 480w descriptor after each address is dropped.
    QTest::newRow("srcset with density and width descriptors")
        << u"<img src=\"s.jpg\" srcset=\"a.jpg 1x, b.jpg 2x\"><img srcset=\"c.jpg 480w,d.jpg 800w\">"_s << kPage
        << QStringList{d + u"s.jpg"_s, d + u"a.jpg"_s, d + u"b.jpg"_s, d + u"c.jpg"_s, d + u"d.jpg"_s};
    // Empty entries left by ",," are skipped, and an entry with no descriptor still counts.
    QTest::newRow("srcset address without descriptor and with trailing commas")
        << u"<img srcset=\"a.jpg,, b.jpg 2x\">"_s << kPage << QStringList{d + u"a.jpg"_s, d + u"b.jpg"_s};
    QTest::newRow("picture sources")
        << u"<picture><source srcset=\"w.webp 1x\" type=\"image/webp\"><source src=\"p.png\"><img src=\"p.jpg\">"
           u"</picture>"_s
        << kPage << QStringList{d + u"w.webp"_s, d + u"p.png"_s, d + u"p.jpg"_s};
    QTest::newRow("video, audio and track")
        << u"<video src=\"v.mp4\" poster=\"v.jpg\"><track src=\"v.vtt\"></video><audio src=\"a.mp3\"></audio>"_s
        << kPage << QStringList{d + u"v.mp4"_s, d + u"v.jpg"_s, d + u"v.vtt"_s, d + u"a.mp3"_s};
    QTest::newRow("embed src and object data")
        << u"<object data=\"movie.swf\"><embed src=\"movie2.swf\"></object>"_s << kPage
        << QStringList{d + u"movie.swf"_s, d + u"movie2.swf"_s};
    QTest::newRow("SVG links and pictures, with href and xlink:href")
        << u"<svg><a xlink:href=\"s.html\"><image href=\"i.png\"/></a><image xlink:href=\"x.png\"/></svg>"
           u"<image src=\"old.gif\">"_s
        << kPage << QStringList{d + u"s.html"_s, d + u"i.png"_s, d + u"x.png"_s, d + u"old.gif"_s};
    QTest::newRow("link href, script src, input image, body background")
        << u"<head><link rel=\"stylesheet\" href=\"s.css\"><link rel=\"icon\" href=\"/favicon.ico\">"
           u"<script src=\"j.js\"></script></head><body background=\"bg.gif\"><input type=\"image\" src=\"go.png\">"_s
        << kPage
        << QStringList{d + u"s.css"_s, u"http://h.example.jp/favicon.ico"_s, d + u"j.js"_s, d + u"bg.gif"_s,
                       d + u"go.png"_s};

    // For refresh, the address follows url= in any case, may sit in apostrophes, or may stand
    // alone after the delay and a comma.
    QTest::newRow("refresh with url=")
        << u"<meta http-equiv=\"refresh\" content=\"0; url=next.html\">"_s << kPage << QStringList{d + u"next.html"_s};
    QTest::newRow("refresh with URL= and apostrophes")
        << u"<meta http-equiv=\"Refresh\" content=\"5;URL='x.html'\">"_s << kPage << QStringList{d + u"x.html"_s};
    QTest::newRow("refresh with the address alone")
        << u"<meta content=\"3, y.html\" http-equiv=\"REFRESH\">"_s << kPage << QStringList{d + u"y.html"_s};
    // A refresh with only a delay gives no address, and content is read only when http-equiv says
    // refresh.
    QTest::newRow("refresh without an address reloads the page")
        << u"<meta http-equiv=\"refresh\" content=\"30\">"_s << kPage << QStringList{};
    QTest::newRow("content of other meta is no address")
        << u"<meta name=\"description\" content=\"0; url=no.html\">"_s << kPage << QStringList{};

    // url() is found in style attributes in any letter case, with or without quotes and with
    // blanks inside the parentheses.
    QTest::newRow("CSS url() in a style attribute, quoted and not")
        << u"<div style=\"background:url(bg.gif)\"></div><p style='background-image: url( \"q.png\" )'>"
           u"<span style=\"background: URL('t.png') no-repeat\">"_s
        << kPage << QStringList{d + u"bg.gif"_s, d + u"q.png"_s, d + u"t.png"_s};
    // @import is read both as a bare string and as url(); url() inside a CSS comment or a quoted
    // content value is not taken.
    QTest::newRow("CSS url() and @import in a style element")
        << u"<style>@import \"imp.css\"; @import url(imp2.css) screen;\n/* url(no.png) */"
           u" .a{background:url(sp.png)} .b:after{content:\"url(no2.png)\"}</style>"_s
        << kPage << QStringList{d + u"imp.css"_s, d + u"imp2.css"_s, d + u"sp.png"_s};

    // From javascript: and event handler code, only quoted strings shaped like a path or an
    // address are taken; void(0) gives none.
    QTest::newRow("javascript: href with a path")
        << u"<a href=\"javascript:openWin('win/pop.html')\">x</a><a href=\"javascript:void(0)\">y</a>"_s << kPage
        << QStringList{d + u"win/pop.html"_s};
    QTest::newRow("onclick with window.open")
        << u"<input type=\"button\" onclick=\"window.open('pop.html','w','width=300,height=200')\">"
           u"<a href=\"#\" onClick=\"location.href='http://x.example.jp/g.html';return false\">g</a>"_s
        << kPage << QStringList{d + u"pop.html"_s, u"http://x.example.jp/g.html"_s};
    // "#top" names the page itself, and the strings ".menu", "slow" and "a. b" are not taken as
    // paths, so nothing comes back.
    QTest::newRow("script strings that are no paths")
        << u"<a onclick=\"$('.menu').toggle('slow'); alert('a. b')\" href=\"#top\">x</a>"_s << kPage
        << QStringList{};

    // Fragments are cut off, and a bare "#top" then names only the page, which is not listed.
    QTest::newRow("fragments dropped")
        << u"<a href=\"a.html#top\"></a><a href=\"#top\"></a><a href=\"http://x.example.jp/#s\"></a>"_s << kPage
        << QStringList{d + u"a.html"_s, u"http://x.example.jp/"_s};
    // Duplicates are found after resolving: "./a.html" and "b.html#x" repeat earlier links, but
    // "A.html" is new because path case counts.
    QTest::newRow("each address once, in first-seen order")
        << u"<a href=\"b.html\"></a><a href=\"a.html\"></a><img src=\"./a.html\"><a href=\"b.html#x\"></a>"
           u"<a href=\"A.html\"></a>"_s
        << kPage << QStringList{d + u"b.html"_s, d + u"a.html"_s, d + u"A.html"_s};
    // Only http and https addresses are kept; mailto, data, ftp and tel links are dropped.
    QTest::newRow("other schemes dropped")
        << u"<a href=\"mailto:a@example.jp\"></a><img src=\"data:image/png;base64,AAAA\">"
           u"<a href=\"ftp://f.example.jp/x.zip\"></a><a href=\"tel:0312345678\"></a><a href=\"ok.html\"></a>"_s
        << kPage << QStringList{d + u"ok.html"_s};
    QTest::newRow("empty values name the page itself")
        << u"<a href=\"\"></a><img src=\"\"><a href=\"  \"></a>"_s << kPage << QStringList{};
    // The page argument is the address the page finally came from, so it serves as the base.
    QTest::newRow("the final address of a redirect is the base")
        << u"<a href=\"a.html\"></a><a href=\"/b.html\"></a>"_s << u"https://moved.example.jp/new/"_s
        << QStringList{u"https://moved.example.jp/new/a.html"_s, u"https://moved.example.jp/b.html"_s};
    // Comments, script text and textarea content are read as text, so the markup inside them gives
    // no links.
    QTest::newRow("comments and script text hold no links")
        << u"<!-- <a href=\"c.html\"> --><script>document.write('<a href=\"s.html\">')</script>"
           u"<textarea><a href=\"t.html\"></textarea><a href=\"real.html\">r</a>"_s
        << kPage << QStringList{d + u"real.html"_s};
    // Implied cell ends still give the links in the table, but the last tag, cut off inside its
    // quotes, gives none.
    QTest::newRow("unclosed tags and a torn page")
        << u"<table><tr><td><a href=\"1.html\">one<td><a href=\"2.html\">two</table><a href=\"3.html"_s << kPage
        << QStringList{d + u"1.html"_s, d + u"2.html"_s};
    // With a file: page, relative links have nothing to resolve against and are dropped; absolute
    // http links are kept.
    QTest::newRow("a page at no http address resolves only absolute links")
        << u"<a href=\"a.html\"></a><a href=\"http://x.example.jp/a.html\"></a>"_s << u"file:///tmp/p.html"_s
        << QStringList{u"http://x.example.jp/a.html"_s};
}

void TstPageLinks::idioms()
{
    QFETCH(QString, html);
    QFETCH(QString, page);
    QFETCH(QStringList, expected);
    QCOMPARE(Urls(PageLinks::Extract(html, page)), expected);
}

// The styleSheet flag makes Extract read the text as CSS; without it the same text is read as
// HTML.
void TstPageLinks::styleSheets_data()
{
    QTest::addColumn<QString>("css");
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("styleSheet");
    QTest::addColumn<QStringList>("expected");
    const QString page = u"http://h.example.jp/css/site.css"_s;
    // Addresses resolve against the sheet's own address, so ../img/bg.png from /css/ gives
    // /img/bg.png.
    QTest::newRow("url() and @import against the sheet's address")
        << u"@import url(\"base.css\");\r\n@import 'print.css' print;\r\nbody { background: url(../img/bg.png) }\r\n"
           u"@font-face { src: url(/f/k.woff2) format(\"woff2\") }"_s
        << page << true
        << QStringList{u"http://h.example.jp/css/base.css"_s, u"http://h.example.jp/css/print.css"_s,
                       u"http://h.example.jp/img/bg.png"_s, u"http://h.example.jp/f/k.woff2"_s};
    // The CSS escapes \28 and \29 give ( and ); an unquoted url() holding a blank is dropped, and
    // so is the commented one.
    QTest::newRow("escapes, comments and a bad url()")
        << u"a{b:url(x\\28 1\\29.png)} /* url(c.png) */ d{e:url(f g.png)} h{i:url(ok.png)}"_s << page << true
        << QStringList{u"http://h.example.jp/css/x(1).png"_s, u"http://h.example.jp/css/ok.png"_s};
    // url( only counts as a whole function name, so myurl(x.png) is skipped.
    QTest::newRow("an identifier ending in url is no url()")
        << u"a{b:myurl(x.png); c:url(y.png)}"_s << page << true << QStringList{u"http://h.example.jp/css/y.png"_s};
    QTest::newRow("the same text read as a page holds no link")
        << u"body { background: url(bg.png) }"_s << page << false << QStringList{};
}

void TstPageLinks::styleSheets()
{
    QFETCH(QString, css);
    QFETCH(QString, page);
    QFETCH(bool, styleSheet);
    QFETCH(QStringList, expected);
    QCOMPARE(Urls(PageLinks::Extract(css, page, styleSheet)), expected);
}

// The relative flag is expected true for a link written without a scheme, the protocol-relative
// //x.example.jp one included. The kind follows the source: a gives Anchor, iframe gives Frame,
// img and a style url() give Embedded, meta refresh gives Refresh and javascript: gives Script.
void TstPageLinks::kindAndWriting()
{
    const QString html = u"<a href=\"a.html\"></a><a href=\"//x.example.jp/b.html\"></a>"
                         u"<a href=\"http://y.example.jp/c.html\"></a><iframe src=\"f.html\"></iframe>"
                         u"<img src=\"i.png\"><meta http-equiv=\"refresh\" content=\"0;url=r.html\">"
                         u"<a href=\"javascript:go('s.html')\"></a><div style=\"background:url(http://z.example.jp/u.png)\">"_s;
    const QList<PageLinks::Link> links = PageLinks::Extract(html, u"http://h.example.jp/"_s);
    // All eight addresses differ, so none is merged and the expected kinds line up by index.
    QCOMPARE(links.size(), 8);
    const struct { bool relative; Kind kind; } expected[] = {
        {true, Kind::Anchor},   {true, Kind::Anchor}, {false, Kind::Anchor},   {true, Kind::Frame},
        {true, Kind::Embedded}, {true, Kind::Refresh}, {true, Kind::Script}, {false, Kind::Embedded}};
    for (int i = 0; i < 8; ++i) {
        QVERIFY2(links[i].relative == expected[i].relative, qPrintable(links[i].url));
        QVERIFY2(links[i].kind == expected[i].kind, qPrintable(links[i].url));
    }
}

// Resolution against a base, grouped by base, as browsers resolve.
void TstPageLinks::resolve_data()
{
    // A null expected value means Resolve must return no value at all.
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("expected");   // null: no http or https address
    // The base carries a query, so an empty or fragment-only reference returns it with the query,
    // while "?z" replaces the query.
    const QString b = u"http://h/a/b/p.html?q=1"_s;
    QTest::newRow("plain name") << b << u"x.html"_s << u"http://h/a/b/x.html"_s;
    QTest::newRow("empty is the base without fragment") << b << u""_s << u"http://h/a/b/p.html?q=1"_s;
    QTest::newRow("dot") << b << u"."_s << u"http://h/a/b/"_s;
    QTest::newRow("dot dot") << b << u".."_s << u"http://h/a/"_s;
    // Climbing above the root stops at the root.
    QTest::newRow("above the root stays at the root") << b << u"../../../../x"_s << u"http://h/x"_s;
    // Percent-encoded dots count as dots when dot segments are removed: %2e%2E/ acts as ../.
    QTest::newRow("encoded dots are dots") << b << u"%2e%2E/x"_s << u"http://h/a/x"_s;
    QTest::newRow("root") << b << u"/"_s << u"http://h/"_s;
    QTest::newRow("query only") << b << u"?z"_s << u"http://h/a/b/p.html?z"_s;
    QTest::newRow("fragment only") << b << u"#f"_s << u"http://h/a/b/p.html?q=1"_s;
    // Extra slashes before the host are skipped.
    QTest::newRow("host with three slashes") << b << u"///g.example/x"_s << u"http://g.example/x"_s;
    // A scheme equal to the base's, written without slashes, makes the rest relative; another http
    // scheme makes the rest the host, and the empty path becomes "/".
    QTest::newRow("same scheme without slashes is relative") << b << u"http:x.html"_s << u"http://h/a/b/x.html"_s;
    QTest::newRow("other http scheme without slashes is a host") << b << u"https:g.example"_s
                                                                 << u"https://g.example/"_s;
    // Slashes and "://" inside the query stay as written; only the fragment is cut off.
    QTest::newRow("query keeps its slashes") << b << u"s.cgi?u=http://x/y#z"_s << u"http://h/a/b/s.cgi?u=http://x/y"_s;
    QTest::newRow("query blanks and quotes encoded") << b << u"?a b'c\"d"_s << u"http://h/a/b/p.html?a%20b%27c%22d"_s;
    // Existing percent escapes are neither decoded nor encoded twice, and kanji stay as written.
    QTest::newRow("percent escapes kept") << b << u"%7Euser/%E6%BC%A2.html"_s << u"http://h/a/b/%7Euser/%E6%BC%A2.html"_s;
    QTest::newRow("kanji kept as written") << b << u"漢字/ぺーじ.html?検索=語"_s
                                           << u"http://h/a/b/漢字/ぺーじ.html?検索=語"_s;
    // The host is lower-cased, the user part is kept, and an empty path becomes "/".
    QTest::newRow("user and port") << b << u"http://u:pw@H:8080"_s << u"http://u:pw@h:8080/"_s;
    // 00080 is read as port 80 and then dropped as the default.
    QTest::newRow("port with leading zeros") << b << u"http://h:00080/"_s << u"http://h/"_s;
    QTest::newRow("IPv6 literal") << b << u"http://[::1]:8080/x"_s << u"http://[::1]:8080/x"_s;
    // A port above 65535, a port that is not a number, an empty host and a forbidden host
    // character each give no value.
    QTest::newRow("port out of range") << b << u"http://h:65536/"_s << QString();
    QTest::newRow("port not a number") << b << u"http://h:8o/"_s << QString();
    QTest::newRow("empty host") << b << u"http:///"_s << QString();
    QTest::newRow("forbidden host character") << b << u"http://a<b/"_s << QString();
    QTest::newRow("mailto") << b << u"mailto:a@b.jp"_s << QString();
    QTest::newRow("javascript") << b << u"javascript:x('a.html')"_s << QString();
    // C0 controls and blanks are trimmed from both ends, but DEL and an inner blank are encoded.
    QTest::newRow("controls and blanks trimmed at both ends") << b << u"\x01 x.html \x1f"_s << u"http://h/a/b/x.html"_s;
    QTest::newRow("delete and inner blanks encoded") << b << u"x\x7f y.html"_s << u"http://h/a/b/x%7F%20y.html"_s;
    // A base that is no URL still lets absolute references resolve, with dot segments removed.
    QTest::newRow("no base: relative gives nothing") << u"not a url"_s << u"x.html"_s << QString();
    QTest::newRow("no base: absolute resolves") << u""_s << u"https://g.example/./a/../b"_s << u"https://g.example/b"_s;
    const QString r = u"https://h/"_s;
    QTest::newRow("root base, name") << r << u"x.html"_s << u"https://h/x.html"_s;
    QTest::newRow("root base, protocol-relative") << r << u"//cdn.example/x.js"_s << u"https://cdn.example/x.js"_s;
    QTest::newRow("root base, parent") << r << u"../x.html"_s << u"https://h/x.html"_s;
}

void TstPageLinks::resolve()
{
    QFETCH(QString, base);
    QFETCH(QString, reference);
    QFETCH(QString, expected);
    const std::optional<QString> got = PageLinks::Resolve(reference, base);
    // When no value is expected, any value that came back is printed as the failure message.
    if (expected.isNull())
        QVERIFY2(!got, qPrintable(got.value_or(QString())));
    else
        QCOMPARE(got.value_or(u"<none>"_s), expected);
}

// The same page in three kanji codes, converted as a fetched page is: the kanji path
// reaches the output as the page wrote it.
void TstPageLinks::kanjiPathsInEachKanjiCode_data()
{
    // Each row is the same page in one kanji code, produced by QStringEncoder from the same text.
    QTest::addColumn<QByteArray>("page");
    const QString html = u"<html><head><title>日本語のページ</title></head><body>"
                         u"<a href=\"../資料/漢字.html\">リンク</a><img src=\"画像/写真①.jpg\"></body></html>\r\n"_s;
    QStringEncoder sjis("Shift_JIS");
    QStringEncoder euc("EUC-JP");
    QTest::newRow("Shift_JIS") << QByteArray(sjis.encode(html));
    QTest::newRow("EUC-JP") << QByteArray(euc.encode(html));
    QTest::newRow("UTF-8") << html.toUtf8();
}

void TstPageLinks::kanjiPathsInEachKanjiCode()
{
    QFETCH(QByteArray, page);
    // Converts the fetched bytes as a fetched page is converted; the title must come through
    // unchanged for all three codes.
    const QString text = Lib_sjis::ToSjis(page);
    QVERIFY(text.contains(u"日本語のページ"_s));
    // "../資料/" from /d/e/ gives /d/資料/, and the circled digit ① stays unencoded.
    const QStringList expected = {u"http://h.example.jp/d/資料/漢字.html"_s, u"http://h.example.jp/d/e/画像/写真①.jpg"_s};
    QCOMPARE(Urls(PageLinks::Extract(text, kPage)), expected);
    // RuleOutput writes the same addresses one per line, each ending in CR LF.
    QCOMPARE(PageLinks::RuleOutput(text, kPage), expected.join(u"\r\n"_s) + u"\r\n"_s);
}

void TstPageLinks::percentEncodeBeyondCp932_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    // Rows expect ASCII and existing escapes unchanged, kanji, kana and the extension characters
    // kept, and other characters encoded as UTF-8 bytes.
    QTest::newRow("ASCII as it is") << u"http://h/a%20b.html?x=1"_s << u"http://h/a%20b.html?x=1"_s;
    QTest::newRow("kanji, kana and half-width kana kept") << u"http://h/漢字かなｶﾅ.html"_s
                                                          << u"http://h/漢字かなｶﾅ.html"_s;
    QTest::newRow("NEC and IBM extensions kept") << u"http://h/①Ⅱ髙.html"_s << u"http://h/①Ⅱ髙.html"_s;
    // The fullwidth tilde U+FF5E is kept, while the wave dash U+301C becomes %E3%80%9C.
    QTest::newRow("fullwidth tilde kept, wave dash encoded") << u"http://h/～〜"_s << u"http://h/～%E3%80%9C"_s;
    QTest::newRow("emoji as four UTF-8 bytes") << u"http://h/😀.html"_s << u"http://h/%F0%9F%98%80.html"_s;
    QTest::newRow("accented letter and yen sign") << u"http://h/é¥"_s << u"http://h/%C3%A9%C2%A5"_s;
    QTest::newRow("hangul beside kanji") << u"http://h/한漢"_s << u"http://h/%ED%95%9C漢"_s;
    // A lone surrogate is encoded as U+FFFD, whose UTF-8 bytes are EF BF BD.
    QTest::newRow("lone surrogate as the replacement character") << u"http://h/"_s + QChar(0xD800) + u"x"_s
                                                                 << u"http://h/%EF%BF%BDx"_s;
}

void TstPageLinks::percentEncodeBeyondCp932()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QCOMPARE(PageLinks::PercentEncodeBeyondCp932(url), expected);
}

void TstPageLinks::ruleOutput_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one line per address, CR LF each")
        << u"<a href=\"a.html\"></a><a href=\"😀.html\"></a>"_s << u"http://h/"_s
        << u"http://h/a.html\r\nhttp://h/%F0%9F%98%80.html\r\n"_s;
    // A page with no address gives an empty string, with no line end.
    QTest::newRow("no address gives the empty output") << u"<p>text</p>"_s << u"http://h/"_s << QString();
    // A page address ending in .css, in any case and with a query after it, makes RuleOutput read
    // the text as a style sheet.
    QTest::newRow("a .css address is read as a style sheet")
        << u"a{b:url(i.png)}"_s << u"http://h/s/site.CSS?v=2"_s << u"http://h/s/i.png\r\n"_s;
}

void TstPageLinks::ruleOutput()
{
    QFETCH(QString, html);
    QFETCH(QString, page);
    QFETCH(QString, expected);
    QCOMPARE(PageLinks::RuleOutput(html, page), expected);
}

// Shapes that make naive parsers recurse deeply or loop long; each gives its links.
void TstPageLinks::hostilePagesGiveTheirLinks_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("links");
    // 100000 open div elements, then one link: exactly one link is expected.
    QTest::newRow("100 000 nested elements") << u"<div>"_s.repeated(100000) + u"<a href=\"_sa.html\">"_s << 1;
    // The same a.html, opened 20000 times among unclosed b and i tags, is merged into one.
    QTest::newRow("20 000 unclosed formatting elements")
        << u"<b><i><a href=\"a.html\">"_s.repeated(20000) << 1;
    // 20000 distinct addresses must all come back.
    QTest::newRow("many distinct links") << [] {
        QString s;
        for (int i = 0; i < 20000; ++i)
            s += u"<a href=\"p%1.html\">"_s.arg(i);
        return s;
    }() << 20000;
}

void TstPageLinks::hostilePagesGiveTheirLinks()
{
    QFETCH(QString, html);
    QFETCH(int, links);
    // Only the count is checked here, not the addresses.
    QCOMPARE(PageLinks::Extract(html, u"http://h/"_s).size(), links);
}

// The parser reads a page with each run of text beyond ASCII shortened to one mark; the
// values read get the runs back. Each row: the links, as written out, and the same links
// from the page given to the parser as written.
void TstPageLinks::shortAndWholeReadingsAgree_data()
{
    // shortened is the expected answer of ShortPage(html).isShortened() for the row.
    QTest::addColumn<QString>("html");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("shortened"); // false: the page reaches the parser as written
    const QString d = u"http://h.example.jp/d/e/"_s;

    QTest::newRow("kanji in each quoting")
        << u"<p>日本語の文章。</p><a href=\"資料/文書.html\">資料</a><a href='写真.jpg'>写真</a><a href=音楽.mp3>音楽</a>"_s
        << QStringList{d + u"資料/文書.html"_s, d + u"写真.jpg"_s, d + u"音楽.mp3"_s} << true;
    QTest::newRow("the same run in several values and in the text")
        << u"資料<a href=\"資料.html\">資料</a><img src=\"資料/資料.png\" alt=\"資料\">"_s
        << QStringList{d + u"資料.html"_s, d + u"資料/資料.png"_s} << true;
    // Numeric references decode (&#12354; and &#x3042; give あ), while "&漢字;" is no known reference
    // and stays as written.
    QTest::newRow("runs between references and ASCII")
        << u"<a href=\"&#12354;漢&amp;字x&#x3042;.html\"></a><a href=\"&漢字;.html\"></a>"_s
        << QStringList{d + u"あ漢&字xあ.html"_s, d + u"&漢字;.html"_s} << true;
    QTest::newRow("style element, style attribute, onclick, refresh, srcset")
        << u"<style>body{background:url(画像/背景.png)} @import '印刷.css';</style>"
           u"<div style=\"background:url('模様.gif')\" onclick=\"window.open('窓.html')\"></div>"
           u"<img srcset=\"小.jpg 1x, 大.jpg 2x\"><meta http-equiv=\"refresh\" content=\"0;url=次.html\">"_s
        << QStringList{d + u"画像/背景.png"_s, d + u"印刷.css"_s, d + u"模様.gif"_s, d + u"窓.html"_s,
                       d + u"小.jpg"_s, d + u"大.jpg"_s, d + u"次.html"_s} << true;
    QTest::newRow("base href with kanji")
        << u"<base href=\"/資料/\"><a href=\"文書.html\"></a>"_s
        << QStringList{u"http://h.example.jp/資料/文書.html"_s} << true;
    QTest::newRow("markup inside comments, scripts, titles and text areas stays text")
        << u"<!-- 漢字 <a href=\"c.html\"> 漢字 --><script>var s = \"<a href='s.html'>漢字\";</script>"
           u"<title>題<a href=\"t.html\"></title><textarea>字<a href=\"x.html\"></textarea><a href=\"ok.html\">"_s
        << QStringList{d + u"ok.html"_s} << true;
    // An element named 漢 gives no link, the repeated 字 attributes are not addresses, and a's href
    // still counts.
    QTest::newRow("kanji in tag and attribute names")
        << u"<漢 字=\"1\" href=\"no.html\"><a 字=\"a.html\" 字=\"b.html\" href=\"c.html\"></漢><a href=\"漢.html\">"_s
        << QStringList{d + u"c.html"_s, d + u"漢.html"_s} << true;
    // The links are expected in the order an HTML parser builds the tree: a link standing loose in
    // the table is moved in front of it, so 2.html comes before 1.html.
    QTest::newRow("a table's stray text and links, with kanji")
        << u"<table>表<tr>行<td><a href=\"1.html\">一</a></td>外<a href=\"2.html\">二</a></tr></table>"_s
        << QStringList{d + u"2.html"_s, d + u"1.html"_s} << true;
    QTest::newRow("a doctype with kanji")
        << u"<!DOCTYPE 漢字><p><table><tr><td><a href=\"a.html\">"_s << QStringList{d + u"a.html"_s}
        << true;
    QTest::newRow("Latin letters and a character beyond the first plane")
        << u"<a href=\"café.html\"></a><a href=\"😀.html\"></a>"_s
        << QStringList{d + u"café.html"_s, d + u"😀.html"_s} << true;
    // C1 controls and non-characters in values come back as U+FFFD, while å stays as it is.
    QTest::newRow("control characters and non-characters, which the parser replaces")
        << u"<x\u0091><a href=\"a\u0085漢\uFDD0.html\"></x\u0092><a href=\"b"_s + QString::fromUcs4(U"\U0001FFFE")
               + u".html\"><meta http-equiv=refresh content=\"0;url=r\u0094\u00E5.html\">"_s
        << QStringList{d + u"a\uFFFD漢\uFFFD.html"_s, d + u"b\uFFFD.html"_s, d + u"r\uFFFD\u00E5.html"_s}
        << true;
    // The page holds the marks' own characters: it goes to the parser as written.
    QTest::newRow("a private-use character in the page")
        << u"<a href=\"\uE000.html\">\uE001</a><a href=\"漢.html\">"_s
        << QStringList{d + u"\uE000.html"_s, d + u"漢.html"_s} << false;
    // Private-use characters keep the page unshortened even when written only as character
    // references.
    QTest::newRow("private-use characters as references")
        << u"<a href=\"&#xE000;.html\"></a><a href=\"&#57345.html\"></a><a href=\"&#x000F0000;漢.html\"></a>"_s
        << QStringList{d + u"\uE000.html"_s, d + u"\uE001.html"_s, d + QString::fromUcs4(U"\U000F0000漢.html")}
        << false;
    QTest::newRow("a character of plane 15 in the page")
        << u"<a href=\"漢.html\"></a>"_s + QString::fromUcs4(U"\U000F0001") << QStringList{d + u"漢.html"_s}
        << false;
    QTest::newRow("a lone surrogate in the page")
        << u"<a href=\"a"_s + QChar(0xD800) + u".html\"></a><a href=\"漢.html\">"_s
        << QStringList{d + u"a\uFFFD.html"_s, d + u"漢.html"_s} << false;
    // 7000 distinct kanji runs, each used in a value and in the text, must still be read shortened
    // and give every link.
    QTest::newRow("more distinct runs than the first plane has marks") << [] {
        QString s;
        for (int i = 0; i < 7000; ++i)
            s += u"<a href=\"p"_s + QChar(0x4E00 + i) + u".html\">"_s + QChar(0x4E00 + i) + QChar(0x4E00 + i);
        return s;
    }() << [d] {
        QStringList out;
        for (int i = 0; i < 7000; ++i)
            out << d + u"p"_s + QChar(0x4E00 + i) + u".html"_s;
        return out;
    }() << true;
}

// Both readings must give the expected addresses, and link by link the same relative flag and
// kind; the loop runs over whole, whose length already matched.
void TstPageLinks::shortAndWholeReadingsAgree()
{
    QFETCH(QString, html);
    QFETCH(QStringList, expected);
    QFETCH(bool, shortened);
    QCOMPARE(ShortPage(html).isShortened(), shortened);
    const QList<PageLinks::Link> whole = PageLinks::Extract(html, kPage, false, PageLinks::Reading::Whole);
    const QList<PageLinks::Link> links = PageLinks::Extract(html, kPage, false, PageLinks::Reading::Short);
    QCOMPARE(Urls(links), expected);
    QCOMPARE(Urls(whole), expected);
    for (qsizetype i = 0; i < whole.size(); ++i) {
        QCOMPARE(links[i].relative, whole[i].relative);
        QCOMPARE(links[i].kind, whole[i].kind);
    }
}

// Q_OBJECT is declared in this file, so its moc output is included here, after the guiless test
// main.
QTEST_GUILESS_MAIN(TstPageLinks)
#include "tst_page_links.moc"
