/*
 * Unit tests for three helpers. Lib_ripHTML::TextLinks pulls bare http and https addresses out of
 * page text, skipping double-quoted href values and lines already harvested. PopUpAddresses keeps
 * only the usable entries of an onclick rule's output. Crawler::FilterTargets picks target URLs by
 * the boxes set in the shared Opt() object. Each _data function fills rows of input and expected
 * line lists, and its slot fetches one row and compares. The big-page test spells the result
 * format out: each address is followed by CRLF.
 */
#include <QtTest>

#include "support/lines.h"

#include "app/crawl.h"
#include "rules/lib_riphtml.h"
#include "settings/options.h"

using namespace Qt::StringLiterals;

// The helpers behind the options that widen the harvest, and the target filter with the
// split-archive and JP-domain boxes.
class TstHarvestOptions : public QObject
{
    Q_OBJECT
private slots:
    // Resets the shared options before every test run, so box settings made by one filterTargets
    // row never leak into the next.
    void init() { Opt() = Options(); }
    void textLinks_data();
    void textLinks();
    void textLinksOfABigPage();
    void popUpAddresses();
    void filterTargets_data();
    void filterTargets();
};

// Rows hold the page text, the lines already harvested (known) and the lines TextLinks should
// return.
void TstHarvestOptions::textLinks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("known");
    QTest::addColumn<QString>("expected");
    QTest::newRow("addresses in running text, http and https")
        << u"see http://h.example/a.html and https://s.example/b.zip\r\nbye"_s << QString()
        << Lines({u"http://h.example/a.html"_s, u"https://s.example/b.zip"_s});
    // Only bare page text counts, so the two double-quoted hrefs are skipped whatever the tag's
    // letter case, and only c.html is found.
    QTest::newRow("a double-quoted href is the href rules' own, any letter case")
        << u"<a href=\"http://h/a.html\">x</a><A HREF=\"http://h/b.html\">y</a>http://h/c.html"_s << QString()
        << Lines({u"http://h/c.html"_s});
    QTest::newRow("an address right after a hyperlink's closing quote is text")
        << u"<a href=\"http://h/a.html\">http://h/t.html</a>"_s << QString() << Lines({u"http://h/t.html"_s});
    QTest::newRow("other attributes and single-quoted hrefs are page text")
        << u"<img src=\"http://h/i.jpg\"><a href='http://h/q.html'>"_s << QString()
        << Lines({u"http://h/i.jpg"_s, u"http://h/q.html"_s});
    // The unclosed quote makes the skip run on to the next href, so in.html is swallowed and only
    // out.html stays.
    QTest::newRow("an href without its closing quote runs to the next href")
        << u"<a href=\"x.html>http://h/in.html <a href=\"y.html\">http://h/out.html"_s << QString()
        << Lines({u"http://h/out.html"_s});
    QTest::newRow("sentence punctuation and brackets around an address")
        << u"(http://h/a.html), http://h/b.html. [http://h/c.html]"_s << QString()
        << Lines({u"http://h/a.html"_s, u"http://h/b.html"_s, u"http://h/c.html"_s});
    QTest::newRow("Japanese text right after an address ends it")
        << u"ここ→http://h/a.zip、またはhttps://h/b.zip。"_s << QString()
        << Lines({u"http://h/a.zip"_s, u"https://h/b.zip"_s});
    QTest::newRow("cut as an absolute link is: fragment, percent, quote")
        << u"http://h/a.html#top http://h/b%20c.html window.open('http://h/p.html')"_s << QString()
        << Lines({u"http://h/a.html"_s, u"http://h/p.html"_s});   // "http://h/b" holds no dot
    // known already holds b.html, so it is dropped, and the repeated a.html is returned once.
    QTest::newRow("no repeats, none already harvested")
        << u"http://h/a.html http://h/b.html http://h/a.html"_s << Lines({u"http://h/b.html"_s})
        << Lines({u"http://h/a.html"_s});
    QTest::newRow("upper-case scheme and other schemes are no address")
        << u"HTTP://h/a.html ftp://h/b.zip mailto:x@h.jp"_s << QString() << QString();
    QTest::newRow("length: 10 and 128 kept, 129 and no dot dropped")
        << u"http://a.b http://h/"_s + QString(128 - 9 - 5, u'a') + u".html http://h/"_s
               + QString(129 - 9 - 5, u'a') + u".html http://h/x"_s
        << QString()
        << Lines({u"http://a.b"_s, u"http://h/"_s + QString(128 - 9 - 5, u'a') + u".html"_s});
    QTest::newRow("two addresses without a blank between them")
        << u"http://h/a.jpg\"http://h/b.jpg<br>http://h/?u=http://k/c.html"_s << QString()
        << Lines({u"http://h/a.jpg"_s, u"http://h/b.jpg"_s, u"http://h/?u=http://k/c.html"_s});
    QTest::newRow("empty text") << QString() << QString() << QString();
}

// The known column goes in as TextLinks' second argument.
void TstHarvestOptions::textLinks()
{
    QFETCH(QString, text);
    QFETCH(QString, known);
    QFETCH(QString, expected);
    QCOMPARE(Lib_ripHTML::TextLinks(text, known), expected);
}

// A page of many hyperlinks and addresses: every text address is found once, none of the
// hyperlinks.
void TstHarvestOptions::textLinksOfABigPage()
{
    // 20 000 rounds, each adding one hyperlink that must be skipped and one text address that must
    // be found.
    QString page;
    QString expected;
    for (int i = 0; i < 20000; ++i) {
        page += u"<a href=\"http://h/l%1.html\">l</a> http://h/t%1.html "_s.arg(i);
        expected += u"http://h/t%1.html\r\n"_s.arg(i);
    }
    // A repeat of the first address at the very end checks that duplicates are caught across the
    // whole page, not only nearby.
    page += u"http://h/t0.html"_s;
    QCOMPARE(Lib_ripHTML::TextLinks(page), expected);
}

// Only entries that are whole addresses survive. The pieces holding a quote, a parenthesis or a
// blank are dropped, and so is tail.html, which has no line end after it.
void TstHarvestOptions::popUpAddresses()
{
    // What "[OnClick]" gives for two handlers with the page URL http://h/d/.
    const QString rule = Lines({u"http://h/d/pop2.html"_s, u"http://h/d/pop.html"_s,
                                u"http://h/d/\"window.open("_s, u"http://h/d/); this.blur();\""_s,
                                u"http://h/d/a b.html"_s, u"http://h/d/(x).html"_s});
    QCOMPARE(Lib_ripHTML::PopUpAddresses(rule + u"http://h/d/tail.html"_s),
             Lines({u"http://h/d/pop2.html"_s, u"http://h/d/pop.html"_s}));
}

// boxes names the options to switch on, separated by blanks, and list is the candidate URLs.
void TstHarvestOptions::filterTargets_data()
{
    QTest::addColumn<QString>("boxes");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("expected");
    // A split part is ".r" plus exactly two ASCII digits in any case. ".r1", ".rar", ".r", ".s00"
    // and "ar00" without its dot fail.
    QTest::newRow("split parts in any letter case")
        << "rxx" << Lines({u"http://h/a.r00"_s, u"http://h/A.R01"_s, u"http://h/a.R99"_s, u"http://h/a.rar"_s,
                           u"http://h/a.r1"_s, u"http://h/a.r"_s, u"http://h/a.s00"_s, u"http://h/ar00"_s})
        << Lines({u"http://h/a.r00"_s, u"http://h/A.R01"_s, u"http://h/a.R99"_s});
    QTest::newRow("a split part anywhere in the URL, like the other boxes")
        << "rxx" << Lines({u"http://h/a.r05.html"_s, u"http://h/d.r10/x.zip"_s})
        << Lines({u"http://h/a.r05.html"_s, u"http://h/d.r10/x.zip"_s});
    QTest::newRow("full-width digits are no part number")
        << "rxx" << Lines({u"http://h/a.r０１"_s}) << QString();
    // Output order follows the checks: jpg first, then the x4 suffix, then split parts. A URL
    // matched by several checks is listed once per check.
    QTest::newRow("split parts come after the own names; a line may come twice")
        << "rxx jpg x4" << Lines({u"http://h/a.r00"_s, u"http://h/b.jpg"_s, u"http://h/c.r01.jpg"_s})
        << Lines({u"http://h/b.jpg"_s, u"http://h/c.r01.jpg"_s,             // .jpg
                  u"http://h/a.r00"_s,                                      // ck_x4 ".r00"
                  u"http://h/a.r00"_s, u"http://h/c.r01.jpg"_s});           // split parts
    QTest::newRow("off: split parts are no targets") << "zip" << Lines({u"http://h/a.r00"_s}) << QString();
    // jp drops URLs whose host ends in .jp, whatever the case, port, user name or trailing dot.
    QTest::newRow("JP hosts left out, any case, with port and user name")
        << "zip jp"
        << Lines({u"http://dl.example.jp/a.zip"_s, u"http://DL.EXAMPLE.JP:8080/b.zip"_s,
                  u"http://user:pw@files.co.jp/c.zip"_s, u"https://example.jp./d.zip"_s,
                  u"http://example.com/e.zip"_s})
        << Lines({u"http://example.com/e.zip"_s});
    // Only the end of the host is judged, so .jp anywhere else leaves the URL in.
    QTest::newRow("JP in the path, the user name or the host's middle stays")
        << "zip jp"
        << Lines({u"http://example.com/site.jp/a.zip"_s, u"http://name.jp@example.com/b.zip"_s,
                  u"http://example.jpn.com/c.zip"_s, u"http://example.com/?h=x.jp&f=d.zip"_s,
                  u"http://example.com:80/e.jp.zip"_s, u"http://jp.example.net/f.zip"_s})
        << Lines({u"http://example.com/site.jp/a.zip"_s, u"http://name.jp@example.com/b.zip"_s,
                  u"http://example.jpn.com/c.zip"_s, u"http://example.com/?h=x.jp&f=d.zip"_s,
                  u"http://example.com:80/e.jp.zip"_s, u"http://jp.example.net/f.zip"_s});
    // The JP filter works before every check, so a.com/x.r00 comes out twice, through x4 and
    // through rxx.
    QTest::newRow("JP hosts left out of every check, split parts too")
        << "zip rxx jp x4"
        << Lines({u"http://a.jp/x.r00"_s, u"http://a.com/x.r00"_s, u"http://a.jp/y.zip"_s})
        << Lines({u"http://a.com/x.r00"_s, u"http://a.com/x.r00"_s});
    QTest::newRow("off: JP hosts are targets") << "zip" << Lines({u"http://a.jp/y.zip"_s})
                                               << Lines({u"http://a.jp/y.zip"_s});
    // A list that lacks a final line end gives nothing, even for a URL that would match.
    QTest::newRow("text after the last line end is no target")
        << "rxx jp" << u"http://a.com/x.r00"_s << QString();
}

void TstHarvestOptions::filterTargets()
{
    QFETCH(QString, boxes);
    QFETCH(QString, list);
    QFETCH(QString, expected);
    // Each box name present sets its flag to 1, otherwise 0. ck_x4 takes a string instead, here
    // one suffix set off by blanks.
    const QStringList on = boxes.split(u' ');
    Options &o = Opt();
    o.ck_jpg = on.contains(u"jpg"_s) ? 1 : 0;
    o.ck_zip = on.contains(u"zip"_s) ? 1 : 0;
    o.ck_rxx = on.contains(u"rxx"_s) ? 1 : 0;
    o.ck_jp = on.contains(u"jp"_s) ? 1 : 0;
    o.ck_x4 = on.contains(u"x4"_s) ? u" .r00 "_s : QString();
    QCOMPARE(Crawler::FilterTargets(list), expected);
}

// Runs the tests with a core application only, no GUI.
QTEST_GUILESS_MAIN(TstHarvestOptions)
#include "tst_harvest_options.moc"
