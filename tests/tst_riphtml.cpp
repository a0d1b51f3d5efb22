/*
 * Tests the URL, link-list and text-extraction helpers of Lib_ripHTML. Most slots pair with a
 * _data slot, and QtTest runs them once per row, matching columns by name in QFETCH. Two slots use
 * random input and compare the fast functions with reference definitions: the Slow helpers below,
 * and Lib_string::ExtractAll. Their fixed seeds make every run see the same cases, so a failure
 * repeats. The list rows show that the list functions drop a final piece with no CR LF.
 * removeExcluded runs inside a temporary directory made current.
 */
#include <QtTest>

#include "support/lines.h"

#include "rules/lib_riphtml.h"
#include "util/lib_string.h"

#include <QRandomGenerator>

using namespace Qt::StringLiterals;
using namespace Lib_ripHTML;

namespace {

// The URL helpers as first written: the last "/" found by searching again from every
// position, and the site root found by climbing one parent at a time. The fast helpers
// must agree with these on every input.
QString SlowBaseURL(const QString &url)
{
    // The first start position at which nothing is found, less one, is the last "/".
    int p = 0;
    for (int start = 1;; ++start) {
        if (Lib_string::InStr(start, url, u"/"_s, Qt::CaseSensitive) == 0) {
            p = start - 1;
            break;
        }
    }
    if (p == 7 || (p == 8 && url.startsWith(u"https://"_s)))
        return url + u'/';
    return url.left(p);
}

QString SlowParentURL(const QString &url)
{
    return url.isEmpty() ? QString() : SlowBaseURL(url.chopped(1));
}

QString SlowDomainURL(const QString &url)
{
    QString b = SlowBaseURL(url);
    QString prev;
    do {
        prev = b;
        b = SlowParentURL(prev);
    } while (b != prev);
    return prev.isEmpty() ? QString() : prev.chopped(1);
}

QString SlowResolveLink(QString base, QString link)
{
    if (link.startsWith(u'/')) {
        link.remove(0, 1);
        do
            base = SlowParentURL(base);
        while (SlowParentURL(base) != base);
    }
    // One leading "./" is removed, and only after the root slash, so "/./x.html" also lands at the
    // root.
    if (link.startsWith(u"./"_s))
        link.remove(0, 2);
    for (int i = 0; i < 2; ++i) {
        if (link.startsWith(u"../"_s)) {
            link.remove(0, 3);
            base = SlowParentURL(base);
        }
    }
    return base + link;
}

} // namespace

class TstRipHtml : public QObject
{
    Q_OBJECT
private slots:
    void baseURL_data();
    void baseURL();
    void parentURL_data();
    void parentURL();
    void domainURL_data();
    void domainURL();
    void urlHelpersAgreeWithTheClimbingDefinition();
    void resolveLink_data();
    void resolveLink();
    void resolveRelativeLinks_data();
    void resolveRelativeLinks();
    void cleanAbsoluteLinks_data();
    void cleanAbsoluteLinks();
    void filterMailAddresses_data();
    void filterMailAddresses();
    void extractBetween_data();
    void extractBetween();
    void extractBetweenAgreesWithExtractAll();
    void linesContaining_data();
    void linesContaining();
    void removeExcluded_data();
    void removeExcluded();
};

void TstRipHtml::baseURL_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    QTest::newRow("page gives its directory") << u"http://h/d/p.html"_s << u"http://h/d/"_s;
    QTest::newRow("directory gives itself") << u"http://h/d/"_s << u"http://h/d/"_s;
    // Without a trailing slash the last segment counts as a page name and is dropped.
    QTest::newRow("last segment is taken for a page") << u"http://h/d"_s << u"http://h/"_s;
    // The bare host's last slash is the one in "//", at position 7, which is the case that appends
    // "/".
    QTest::newRow("bare host becomes the site root") << u"http://h"_s << u"http://h/"_s;
    QTest::newRow("no slash gives empty") << u"p.html"_s << QString();
    QTest::newRow("empty gives empty") << QString() << QString();
    // Only the last slash matters, even when it sits inside a query string.
    QTest::newRow("slash in a query counts") << u"http://h/s.cgi?a=b/c"_s << u"http://h/s.cgi?a=b/"_s;
    QTest::newRow("https page gives its directory") << u"https://h/d/p.html"_s << u"https://h/d/"_s;
    QTest::newRow("https bare host becomes the site root") << u"https://h"_s << u"https://h/"_s;
    QTest::newRow("https last segment is taken") << u"https://h/d"_s << u"https://h/"_s;
    // These two rows pin the edge of the https case: it needs the exact lowercase prefix, and a
    // slash at 8 without that prefix cuts there as usual.
    QTest::newRow("upper-case HTTPS is no prefix") << u"HTTPS://h"_s << u"HTTPS://"_s;
    QTest::newRow("slash at 8 without https is a cut") << u"http:///h"_s << u"http:///"_s;
}

void TstRipHtml::baseURL()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QCOMPARE(BaseURL(url), expected);
}

void TstRipHtml::parentURL_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    QTest::newRow("directory goes one up") << u"http://h/d/e/"_s << u"http://h/d/"_s;
    QTest::newRow("site root is its own parent") << u"http://h/"_s << u"http://h/"_s;
    QTest::newRow("page gives its own directory") << u"http://h/d/p.html"_s << u"http://h/d/"_s;
    QTest::newRow("https directory goes one up") << u"https://h/d/e/"_s << u"https://h/d/"_s;
    QTest::newRow("https site root is its own parent") << u"https://h/"_s << u"https://h/"_s;
    QTest::newRow("empty gives empty") << QString() << QString();
    // The only slash is chopped away before the base is taken, so nothing with a slash is left.
    QTest::newRow("single character gives empty") << u"/"_s << QString();
}

void TstRipHtml::parentURL()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QCOMPARE(ParentURL(url), expected);
}

void TstRipHtml::domainURL_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    QTest::newRow("deep page") << u"http://h/d/e/p.html"_s << u"http://h"_s;
    QTest::newRow("bare host") << u"http://h"_s << u"http://h"_s;
    QTest::newRow("site root") << u"http://www.example.jp/"_s << u"http://www.example.jp"_s;
    QTest::newRow("https deep directory") << u"https://h/a/b/"_s << u"https://h"_s;
    QTest::newRow("https bare host") << u"https://h"_s << u"https://h"_s;
    QTest::newRow("no slash gives empty") << u"p.html"_s << QString();
    QTest::newRow("empty gives empty") << QString() << QString();
    QTest::newRow("other scheme climbs away to empty") << u"ftp://h/a/"_s << QString();
}

void TstRipHtml::domainURL()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QCOMPARE(DomainURL(url), expected);
}

void TstRipHtml::urlHelpersAgreeWithTheClimbingDefinition()
{
    // Random URLs over the characters that matter: slashes, scheme prefixes, dots.
    QRandomGenerator rng(4711);
    // The alphabet has no "t", so http and https forms arise only from the prefixes. The other
    // characters build slashes at odd positions, dots and colons. The seed makes all 3000 rounds
    // repeat exactly.
    const QString alphabet = u"/h.:sp"_s;
    const QStringList prefixes = {QString(), u"http://"_s, u"https://"_s, u"/"_s, u"ftp://"_s};
    for (int round = 0; round < 3000; ++round) {
        QString url = prefixes.at(rng.bounded(prefixes.size()));
        const int len = rng.bounded(14);
        for (int i = 0; i < len; ++i)
            url += alphabet.at(rng.bounded(alphabet.size()));
        QString link;
        const int linkLen = rng.bounded(10);
        const QStringList linkParts = {u"/"_s, u"./"_s, u"../"_s, u"x"_s, u".h"_s};
        for (int i = 0; i < linkLen; ++i)
            link += linkParts.at(rng.bounded(linkParts.size()));
        QCOMPARE(BaseURL(url), SlowBaseURL(url));
        QCOMPARE(ParentURL(url), SlowParentURL(url));
        QCOMPARE(DomainURL(url), SlowDomainURL(url));
        QCOMPARE(ResolveLink(url, link), SlowResolveLink(url, link));
        // The second resolve check uses the directory form that BaseURL returns as its base, not
        // just raw URLs.
        QCOMPARE(ResolveLink(BaseURL(url), link), SlowResolveLink(SlowBaseURL(url), link));
    }
}

void TstRipHtml::resolveLink_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("expected");
    const QString b = u"http://h/a/b/"_s;
    QTest::newRow("plain name") << b << u"x.html"_s << u"http://h/a/b/x.html"_s;
    QTest::newRow("dot slash") << b << u"./x.html"_s << u"http://h/a/b/x.html"_s;
    QTest::newRow("one up") << b << u"../x.html"_s << u"http://h/a/x.html"_s;
    QTest::newRow("two up") << b << u"../../x.html"_s << u"http://h/x.html"_s;
    // Only two "../" are consumed, so the third stays in the result.
    QTest::newRow("a third up stays") << b << u"../../../x.html"_s << u"http://h/../x.html"_s;
    QTest::newRow("root relative") << b << u"/x.html"_s << u"http://h/x.html"_s;
    QTest::newRow("root then dot slash") << b << u"/./x.html"_s << u"http://h/x.html"_s;
    // Only leading dot segments are handled, and one inside the path is left as written.
    QTest::newRow("inner dot dot stays") << b << u"c/../x.html"_s << u"http://h/a/b/c/../x.html"_s;
    // Climbing above the site root stops there, because the root is its own parent.
    QTest::newRow("above the root stays at the root")
        << u"http://h/a/"_s << u"../../x.html"_s << u"http://h/x.html"_s;
    QTest::newRow("https root relative") << u"https://h/a/b/"_s << u"/x.html"_s << u"https://h/x.html"_s;
    QTest::newRow("https two up") << u"https://h/a/b/"_s << u"../../x.html"_s << u"https://h/x.html"_s;
    QTest::newRow("https a third up stays")
        << u"https://h/a/b/"_s << u"../../../x.html"_s << u"https://h/../x.html"_s;
    // The base "dir/" climbs to empty, so only the link with its slash removed remains.
    QTest::newRow("root relative against a non-URL base") << u"dir/"_s << u"/x.html"_s << u"x.html"_s;
}

void TstRipHtml::resolveLink()
{
    QFETCH(QString, base);
    QFETCH(QString, link);
    QFETCH(QString, expected);
    QCOMPARE(ResolveLink(base, link), expected);
}

void TstRipHtml::resolveRelativeLinks_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("expected");
    QTest::newRow("only the relative page link survives")
        << Lines({u"x.html"_s, u"http://h/y.html"_s, u"mailto:a@b.c"_s, u"sub/"_s, QString()})
        << u"http://h/a/p.html"_s << Lines({u"http://h/a/x.html"_s});
    QTest::newRow("https and ftp links are not relative")
        << Lines({u"https://h/y.html"_s, u"ftp://h/z.zip"_s, u"javascript:go()"_s, u"#top"_s})
        << u"http://h/a/p.html"_s << QString();
    QTest::newRow("https page resolves all forms")
        << Lines({u"../a3.html"_s, u"/a1.html"_s, u"./a2.html"_s})
        << u"https://h/a/b/p.html"_s
        << Lines({u"https://h/a/a3.html"_s, u"https://h/a1.html"_s, u"https://h/a/b/a2.html"_s});
    // BaseURL of "page" is empty, and the expectation shows the links kept as written, even the
    // "./" that ResolveLink alone would strip.
    QTest::newRow("page URL without slash leaves links unresolved")
        << Lines({u"x.html"_s, u"./y.html"_s}) << u"page"_s << Lines({u"x.html"_s, u"./y.html"_s});
    QTest::newRow("a final piece without CR LF is not examined")
        << (Lines({u"x.html"_s}) + u"y.html"_s) << u"http://h/"_s << Lines({u"http://h/x.html"_s});
    QTest::newRow("a result of 128 characters is kept, 129 dropped")
        << Lines({QString(114, u'a') + u".html"_s, QString(115, u'a') + u".html"_s})
        << u"http://h/"_s << Lines({u"http://h/"_s + QString(114, u'a') + u".html"_s});
    // The unresolved ".h" survives, while the one-character "." is dropped.
    QTest::newRow("an unresolved two-character link is kept")
        << Lines({u".h"_s, u"."_s}) << u"page"_s << Lines({u".h"_s});
}

void TstRipHtml::resolveRelativeLinks()
{
    QFETCH(QString, list);
    QFETCH(QString, page);
    QFETCH(QString, expected);
    QCOMPARE(ResolveRelativeLinks(list, page), expected);
}

void TstRipHtml::cleanAbsoluteLinks_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("expected");
    QTest::newRow("fragment is cut") << Lines({u"http://h/a.html#x"_s}) << Lines({u"http://h/a.html"_s});
    QTest::newRow("space cut leaves no dot") << Lines({u"http://h/a b.html"_s}) << QString();
    QTest::newRow("upper-case scheme is dropped") << Lines({u"HTTP://h/a.html"_s}) << QString();
    QTest::newRow("no dot is dropped") << Lines({u"http://h/x"_s}) << QString();
    QTest::newRow("leading space is dropped") << Lines({u" http://h/a.html"_s}) << QString();
    QTest::newRow("https is kept") << Lines({u"https://h/a.html#x"_s}) << Lines({u"https://h/a.html"_s});
    QTest::newRow("upper-case https is dropped") << Lines({u"HTTPS://h/a.html"_s}) << QString();
    QTest::newRow("other schemes are dropped")
        << Lines({u"ftp://h/a.zip"_s, u"mailto:a@b.jp"_s, u"javascript:x.y()"_s, u"a.html"_s}) << QString();
    QTest::newRow("shortest link is 10 characters")
        << Lines({u"http://a.b"_s, u"http://.b"_s}) << Lines({u"http://a.b"_s});
    const QString link128 = u"http://h/"_s + QString(128 - 9 - 5, u'a') + u".html"_s;
    QTest::newRow("128 characters kept, 129 dropped")
        << Lines({link128, link128 + u'x'}) << Lines({link128});
    // The fragment makes the raw line longer than 128, yet the link is kept, so length is measured
    // after the cut.
    QTest::newRow("length counts after the cut")
        << Lines({link128 + u"#fragment"_s}) << Lines({link128});
    QTest::newRow("order and duplicates stay")
        << Lines({u"http://h/b.html"_s, u"http://h/a.html"_s, u"http://h/b.html"_s})
        << Lines({u"http://h/b.html"_s, u"http://h/a.html"_s, u"http://h/b.html"_s});
    QTest::newRow("final piece without CR LF is not examined")
        << (Lines({u"http://h/a.html"_s}) + u"http://h/b.html"_s) << Lines({u"http://h/a.html"_s});
    // Each of the characters that end a link.
    for (const QChar c : u" #%<>\"{}|\\^[]"_s) {
        // Each terminator gets its own row, and the text after it must vanish. The %c row name
        // works because every character in the set is ASCII.
        QTest::addRow("cut before %c", char(c.unicode()))
            << Lines({u"http://h/a.html"_s + c + u"b/c.html"_s}) << Lines({u"http://h/a.html"_s});
    }
}

void TstRipHtml::cleanAbsoluteLinks()
{
    QFETCH(QString, list);
    QFETCH(QString, expected);
    QCOMPARE(CleanAbsoluteLinks(list), expected);
}

void TstRipHtml::filterMailAddresses_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("expected");
    QTest::newRow("query is cut") << Lines({u"user@example.com?subject=x"_s}) << Lines({u"user@example.com"_s});
    QTest::newRow("short address dropped") << Lines({u"a@b.c"_s}) << QString();
    QTest::newRow("second address cut")
        << Lines({u"user@example.com,user@example.com"_s}) << Lines({u"user@example.com"_s});
    QTest::newRow("last line without CR LF not examined")
        << (Lines({u"one@example.jp"_s}) + u"two@example.jp"_s) << Lines({u"one@example.jp"_s});
    QTest::newRow("8 characters kept, 7 dropped")
        << Lines({u"ab@cd.jp"_s, u"a@cd.jp"_s}) << Lines({u"ab@cd.jp"_s});
    // 59 letters plus the 11 of "@example.jp" make 70.
    const QString mail70 = QString(70 - 11, u'u') + u"@example.jp"_s;
    QTest::newRow("70 characters kept, 71 dropped")
        << Lines({mail70, u'v' + mail70}) << Lines({mail70});
    QTest::newRow("length is taken before the cut")
        << Lines({mail70 + u"?x"_s, u"a@b.c?subject=x"_s}) << Lines({u"a@b.c"_s});
    QTest::newRow("needs both at and dot")
        << Lines({u"user.example.jp"_s, u"user@examplejp"_s}) << QString();
    // Cutting at "?" already removes the comma and the second address.
    QTest::newRow("comma after the query cut goes too")
        << Lines({u"a@example.jp?to=b@x.jp,c"_s}) << Lines({u"a@example.jp"_s});
    QTest::newRow("comma before the query") << Lines({u"a@example.jp,b@x.jp?s=1"_s}) << Lines({u"a@example.jp"_s});
}

void TstRipHtml::filterMailAddresses()
{
    QFETCH(QString, list);
    QFETCH(QString, expected);
    QCOMPARE(FilterMailAddresses(list), expected);
}

void TstRipHtml::extractBetween_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("expected");
    const QString href = u"href=\""_s;
    const QString dq = u"\""_s;
    QTest::newRow("markers match any case")
        << u"<A HREF=\"a.html\">x</A><a href=\"b.html\">"_s << href << dq << Lines({u"a.html"_s, u"b.html"_s});
    // The text after the first start marker has no closing quote before the next "href=\"", so the
    // piece ends there. "b.html" is then found normally, and every piece is followed by CR LF.
    QTest::newRow("missing closing quote runs to the next start marker")
        << u"<a href=\"a.html>x</a>\r\n<a href=\"b.html\">"_s << href << dq
        << (u"a.html>x</a>\r\n<a \r\n"_s + u"b.html\r\n"_s);
    QTest::newRow("no marker gives empty") << u"<p>nothing</p>"_s << href << dq << QString();
    QTest::newRow("empty text gives empty") << QString() << href << dq << QString();
    // The second marker follows the first at once, so the first piece is empty and still gives its
    // own line.
    QTest::newRow("two markers in a row give an empty line")
        << u"href=\"href=\"x\""_s << href << dq << Lines({QString(), u"x"_s});
    // Case folding makes the long s equal to "s"; a kanji before the marker changes nothing.
    QTest::newRow("letters beyond ASCII that fold to the marker's")
        << u"<img \u017Frc=\"a.jpg\"><img SRC=\"\u65e5.jpg\">"_s << u"src=\""_s << dq
        << Lines({u"a.jpg"_s, u"\u65e5.jpg"_s});
}

void TstRipHtml::extractBetween()
{
    QFETCH(QString, text);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, expected);
    QCOMPARE(ExtractBetween(text, start, end), expected);
}

void TstRipHtml::extractBetweenAgreesWithExtractAll()
{
    // Random texts made of marker pieces in both cases, so that near misses abound.
    QRandomGenerator rng(1234);
    // The pieces hold the markers in mixed case, partial markers and the sigma forms, so near
    // matches and case folding beyond ASCII are exercised. ExtractAll is the reference, and the
    // seed makes all 2000 rounds repeat.
    const QStringList parts = {u"href=\""_s, u"HREF="_s, u"hReF=\""_s, u"\""_s, u"="_s, u"a"_s, u"<"_s, u">"_s,
                               u"<title>"_s, u"</TiTlE>"_s, u"\r\n"_s, u"mailto:"_s, u"MAILTO"_s, u"'"_s, u"link"_s,
                               u"σ"_s, u"Σ"_s, u"\u212a"_s, u"k"_s, u"?DEST="_s, u"?dest"_s};
    // The markers include "</title>", which appears in the text only as "</TiTlE>", so it matches
    // only when case is ignored. An empty marker is compared too.
    const QStringList markers = {u"href=\""_s, u"\""_s, u"<title>"_s, u"</title>"_s, u"mailto:"_s, u"\r\n"_s,
                                 u"'"_s, u"link"_s, u"σ"_s, u"k"_s, u"?DEST="_s, u"<frame"_s, u">"_s, QString()};
    for (int round = 0; round < 2000; ++round) {
        QString text;
        const int n = rng.bounded(30);
        for (int i = 0; i < n; ++i)
            text += parts.at(rng.bounded(parts.size()));
        const QString &start = markers.at(rng.bounded(markers.size()));
        const QString &end = markers.at(rng.bounded(markers.size()));
        QCOMPARE(ExtractBetween(text, start, end), Lib_string::ExtractAll(text, start, end));
    }
}

void TstRipHtml::linesContaining_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("expected");
    // The word may appear anywhere in the line, so "Links/c.html" matches "link".
    QTest::newRow("letter case is ignored")
        << Lines({u"a/LINK.html"_s, u"b.html"_s, u"Links/c.html"_s}) << u"link"_s
        << Lines({u"a/LINK.html"_s, u"Links/c.html"_s});
    QTest::newRow("fragment after the last CR LF is never kept")
        << (Lines({u"x.jpg"_s}) + u"y.jpg"_s) << u".jpg"_s << Lines({u"x.jpg"_s});
}

void TstRipHtml::linesContaining()
{
    QFETCH(QString, list);
    QFETCH(QString, word);
    QFETCH(QString, expected);
    QCOMPARE(LinesContaining(list, word), expected);
}

void TstRipHtml::removeExcluded_data()
{
    // The exclusions are raw bytes because they are written straight to the list file.
    QTest::addColumn<QByteArray>("exclusions");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no match leaves the list, less its final piece")
        << QByteArray("ad.example.jp\r\n") << (Lines({u"http://h/a.html"_s, u"http://h/b.html"_s}) + u"http://h/c"_s)
        << Lines({u"http://h/a.html"_s, u"http://h/b.html"_s});
    // "AD.example.jp" matches "ad.EXAMPLE.jp" despite case, and "/cgi-bin/" matches inside the
    // path, so only the middle line is kept.
    QTest::newRow("an entry anywhere in the line, any case, excludes it")
        << QByteArray("AD.example.jp\r\n/cgi-bin/\r\n")
        << Lines({u"http://ad.EXAMPLE.jp/x.html"_s, u"http://h/ok.html"_s, u"http://h/cgi-bin/c.cgi"_s})
        << Lines({u"http://h/ok.html"_s});
    QTest::newRow("empty exclusion list excludes nothing")
        << QByteArray() << Lines({u"http://h/a.html"_s}) << Lines({u"http://h/a.html"_s});
}

void TstRipHtml::removeExcluded()
{
    QFETCH(QByteArray, exclusions);
    QFETCH(QString, list);
    QFETCH(QString, expected);
    // The exclusion file is written at the relative path lst/xURL.lst inside a temporary directory
    // made current. This keeps the real working directory untouched.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString old = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    QVERIFY(QDir().mkpath(u"lst"_s));
    QFile file(u"lst/xURL.lst"_s);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(exclusions);
    file.close();
    const QString got = RemoveExcluded(list);
    // The old directory is restored before QCOMPARE, which returns on failure, so later tests run
    // from the original directory.
    QDir::setCurrent(old);
    QCOMPARE(got, expected);
}

// Runs every private slot under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TstRipHtml)
#include "tst_riphtml.moc"
