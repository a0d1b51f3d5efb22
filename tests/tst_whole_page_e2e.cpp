/*
 * Runs the whole program over a local HTTP server that serves one hand-written page, once for each
 * harvest mode, and compares the link table lst/URL.lst and the queue lst/def.wrg it writes with
 * rows built in job_data. initTestCase has to run first, because it fixes the base address H that
 * the expected rows and the page's host placeholders are built from. job gives each row a fresh
 * work directory holding only the settings and the harvest choice, so nothing carries over between
 * the two modes.
 */
#include <QtTest>

#include "support/gathro_job.h"
#include "support/http_server.h"
#include "support/workdir.h"
#include "util/codepage.h"

using namespace Qt::StringLiterals;

// One small site written the way real pages are written (quoting of every kind, entities,
// dot segments, a redirect, frames, srcset, lazy images, style sheets, a refresh), walked
// by the whole program in both harvest modes. The expected rows were worked out by hand:
// the href rules find only double-quoted href values and resolve them against the address
// asked for; the whole-page harvest finds what a browser would load or follow and resolves
// it against the address the redirect led to.
class TstWholePageE2e : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void job_data();
    void job();

private:
    // Set once in initTestCase by chopping off the trailing slash, so that paths starting with a
    // slash can be appended directly.
    QString H;   // http://127.0.0.1:<port>
    TestHttpServer m_server;
};

namespace {

using JobFiles::Entries;
using JobFiles::Rows;

// HOST_URL and HOST are placeholders that initTestCase fills with the server's address, which is
// known only once the server listens.
const char *const IndexPage = R"PAGE(<html><head><title>入口</title>
<meta http-equiv="refresh" content="30; url=refresh.html">
<link rel="stylesheet" href="../css/site.css">
<style>div { background: url("bg.jpg") } @import url(more.css);</style>
</head><body>
<a href='single.html'>1</a>
<a href=bare.html>2</a>
<A HREF=" spaced.html ">3</A>
<a href="../up.html?a=1&amp;b=2#frag">4</a>
<a href="./dot/../dot.html">5</a>
<a href="//HOST/w/proto.html">6</a>
<a href="javascript:window.open('js.html')">7</a>
<a href="#" onclick="window.open('pop.html')">8</a>
<iframe src="frame.html"></iframe>
<img src="i.jpg" srcset="i2.jpg 2x, i3.jpg 480w">
<img data-src="lazy.jpg">
<embed src="e.swf"><object data="o.zip"></object>
<a href="HOST_URL/w/abs.html">abs</a>
<a href="漢字.html">漢字</a>
<a href="single.html">again</a>
</body></html>
)PAGE";

} // namespace

void TstWholePageE2e::initTestCase()
{
    QVERIFY(m_server.listen());
    H = m_server.url(u"/"_s).toString().chopped(1);
    const QByteArray host = H.mid(7).toLatin1();
    QByteArray index = Codepage::ToCp932(QString::fromUtf8(IndexPage));
    // HOST_URL must be replaced before HOST. HOST is a prefix of it, so replacing HOST first would
    // leave a stray "_URL" after the address in the absolute link.
    index.replace("HOST_URL", H.toLatin1()).replace("HOST", host);
    // The root asked for is /w/go, but the page lives under /w/dir/, so the two modes resolve the
    // same relative link against different folders.
    m_server.setResponse(u"/w/go"_s, TestHttpServer::Response::redirect("/w/dir/index.html"));
    m_server.setResponse(u"/w/dir/index.html"_s, TestHttpServer::Response::ok(index));
    const QByteArray single = R"(<html><body><a href="s.jpg">s</a></body></html>)";
    m_server.setResponse(u"/w/dir/single.html"_s, TestHttpServer::Response::ok(single));
    // single.html is served in both folders because the rules mode resolves it against /w/ and the
    // whole-page mode against /w/dir/.
    m_server.setResponse(u"/w/single.html"_s, TestHttpServer::Response::ok(single));
    m_server.setResponse(u"/w/dir/frame.html"_s,
                         TestHttpServer::Response::ok(R"(<html><body><a href="f.jpg">f</a></body></html>)"));
}

void TstWholePageE2e::job_data()
{
    QTest::addColumn<QString>("harvest");
    QTest::addColumn<Rows>("table");
    QTest::addColumn<Entries>("queue");
    const QString root = H + u"/w/go"_s;
    const QString W = H + u"/w/"_s;
    const QString D = H + u"/w/dir/"_s;

    // Worked through: "../css/site.css" against /w/go gives /css/site.css. The uppercase HREF is
    // found and keeps its leading blank, and the &amp; and the fragment stay. Only the leading ./
    // of the dot path goes. The single-quoted single.html is skipped, and the last, double-quoted
    // one is found.
    QTest::newRow("href rules, as the walk has always been")
        << u"rules"_s
        << Rows{{0, root}, {1, H + u"/css/site.css"_s}, {1, W + u" spaced.html"_s},
                {1, H + u"/up.html?a=1&amp;b=2#frag"_s}, {1, W + u"dot/../dot.html"_s}, {1, W + u"漢字.html"_s},
                {1, W + u"single.html"_s}, {1, W + u"abs.html"_s}}
        << Entries{{W + u"s.jpg"_s, W + u"single.html"_s}};

    // Here &amp; becomes &, fragments and outer blanks go, and dot segments are removed;
    // "../css/site.css" against /w/dir/ gives /w/css/site.css. The frame is listed at level 0 with
    // its link at level 1. e.swf is in the table but not in the queue, and each queued target
    // names the root as asked for as its page.
    QTest::newRow("the whole page on the HTML5 parser")
        << u"html"_s
        << Rows{{0, root},
                {1, D + u"refresh.html"_s}, {1, W + u"css/site.css"_s}, {1, D + u"bg.jpg"_s}, {1, D + u"more.css"_s},
                {1, D + u"single.html"_s}, {1, D + u"bare.html"_s}, {1, D + u"spaced.html"_s},
                {1, W + u"up.html?a=1&b=2"_s}, {1, D + u"dot.html"_s}, {1, W + u"proto.html"_s},
                {1, D + u"i.jpg"_s}, {1, D + u"i2.jpg"_s}, {1, D + u"i3.jpg"_s}, {1, D + u"lazy.jpg"_s},
                {1, D + u"e.swf"_s}, {1, D + u"o.zip"_s}, {1, W + u"abs.html"_s}, {1, D + u"漢字.html"_s},
                {0, D + u"frame.html"_s},
                {1, D + u"f.jpg"_s}}
        << Entries{{D + u"bg.jpg"_s, root}, {D + u"i.jpg"_s, root}, {D + u"i2.jpg"_s, root}, {D + u"i3.jpg"_s, root},
                   {D + u"lazy.jpg"_s, root}, {D + u"o.zip"_s, root},
                   {D + u"s.jpg"_s, D + u"single.html"_s},
                   {D + u"f.jpg"_s, D + u"frame.html"_s}};
}

void TstWholePageE2e::job()
{
    QFETCH(QString, harvest);
    QFETCH(Rows, table);
    QFETCH(Entries, queue);
    WorkDir dir;
    QVERIFY(dir.isValid());
    // Level 1, targets .jpg and .zip.
    QVERIFY(JobFiles::Write(u"lst/opt.lst"_s, JobFiles::Settings(H + u"/w/go"_s, u"1"_s)));
    // The harvest key in the [job] section picks the mode for this row.
    QVERIFY(JobFiles::Write(u"lst/gathro.ini"_s, "[job]\nharvest=" + harvest.toLatin1() + "\n"));

    GathroJob job(dir.path(), GathroJob::Memory::Sampled);
    const QString fault = job.runToEnd({u"--start"_s}, 120000);
    // An empty fault means the program ran to its end; otherwise the fault text is printed with
    // the failure.
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    JobFiles::ExpectFile(u"lst/URL.lst"_s, JobFiles::VisitedTable(table));
    JobFiles::ExpectFile(u"lst/def.wrg"_s, JobFiles::Queue(queue));
}

QTEST_GUILESS_MAIN(TstWholePageE2e)
#include "tst_whole_page_e2e.moc"
