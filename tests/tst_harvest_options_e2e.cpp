/*
 * End-to-end tests of the harvest options. A local test HTTP server serves a small site, and a
 * settings file is written with the chosen boxes switched on. The built program then runs to its
 * end in a fresh folder. initTestCase starts the server once and registers every page. job_data
 * lists the option sets with hand-worked results. job runs one set and compares the visited table
 * (URL.lst), the queue file (def.wrg) and the paths the server was asked for.
 */
#include <QtTest>

#include "app/crawl.h"

#include "support/gathro_job.h"
#include "support/http_server.h"
#include "support/workdir.h"

using namespace Qt::StringLiterals;

// Whole jobs of the built program with each option that widens the harvest, over a small
// site served by the test: a root page with onclick pop-ups, addresses in plain text and
// inline images, and a page of targets with split-archive parts and hosts in and outside
// the JP domain. The depth limit is 1, so the pages of level 1 give targets only and no
// outside host is ever fetched. The expected rows below were worked out by hand.
class TstHarvestOptionsE2e : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void job_data();
    void job();

private:
    QString H;   // scheme, host and port of the test server
    QString S;   // the site's folder
    TestHttpServer m_server;
};

namespace {

using JobFiles::Entries;
using JobFiles::Rows;

const char *const IndexPage = R"(<html><head><title>top</title></head><body>
<a href="files.html">files</a>
<a href="t1.jpg">t1</a>
<a href="#" onclick="window.open('pop.html','w','width=300');return false;">pop</a>
<a href="#" onclick="window.open('http://127.0.0.1:PPPPP/w/pop2.html'); this.blur();">pop2</a>
<p>Also at http://127.0.0.1:PPPPP/w/text.html (see http://127.0.0.1:PPPPP/w/text.html), and http://127.0.0.1:PPPPP/w/files.html.</p>
<img src="i1.jpg"><IMG SRC="http://127.0.0.1:PPPPP/w/i2.jpg"><img src="t1.jpg">
</body></html>
)";

// arc.r1 and arc.rar are not split parts. path.jp and name.jp@ stay under the jp box. The mirror
// addresses are ended by Japanese punctuation.
const char *const FilesPage = R"(<html><head><title>ファイルの一覧です</title></head><body>
<p>分割された書庫と、日本のサーバーと外国のサーバーにあるファイル。</p>
<a href="arc.r00">part 0</a>
<a href="ARC.R01">part 1</a>
<a href="arc.r1">no part</a>
<a href="arc.rar">rar</a>
<a href="http://dl.example.jp/jp.zip">jp</a>
<a href="http://dl.EXAMPLE.JP:8080/up.zip">JP</a>
<a href="http://dl.example.com/com.zip">com</a>
<a href="http://dl.example.com/path.jp/x.zip">path</a>
<a href="http://name.jp@dl.example.com/ui.zip">user</a>
<p>ミラー: http://mirror.example.jp/m.zip または http://mirror.example.net/m.zip、https://secure.example.com/s.zip。</p>
<img src="thumb.jpg"><img src="http://img.example.jp/j.jpg"><img src="t1.jpg">
</body></html>
)";

// Takes the standard settings for this root at depth 1, splits them into lines, overwrites chosen
// lines and joins them back.
QByteArray Settings(const QString &root, const QStringList &on)
{
    QList<QByteArray> lines = JobFiles::Settings(root, u"1"_s).split('\n');
    // Assumes every line ends with CRLF: splitting on LF leaves the CR at each line's end.
    for (QByteArray &line : lines)
        line.chop(1); // the CR
    // Drops the empty piece after the final line end, so indexes match line numbers minus one.
    lines.removeLast(); // after the last line end
    // low2 writes False and True into the seventh and eighth lines; the rows expect it to narrow
    // images to the same server.
    if (on.contains(u"low2"_s)) {
        lines[6] = "False";
        lines[7] = "True";
    }
    // Line numbers are 1-based, hence box.line - 1 below.
    const struct { const char *name; int line; } boxes[] = {
        {"Java", 12}, {"xlinkt", 13}, {"xlink", 14}, {"jp", 15}, {"rxx", 30},
    };
    for (const auto &box : boxes) {
        if (on.contains(QLatin1String(box.name)))
            lines[box.line - 1] = " 1 ";
    }
    // Adds the final CRLF back so the file keeps the shape it was read in.
    return lines.join("\r\n") + "\r\n";
}

} // namespace

void TstHarvestOptionsE2e::initTestCase()
{
    QVERIFY(m_server.listen());
    H = m_server.url(u"/"_s).toString().chopped(1);
    S = H + u"/w/"_s;
    const QByteArray port = QByteArray::number(m_server.url(u"/"_s).port());
    // body is taken by value, so the page constants themselves are never changed.
    auto page = [&](const char *path, QByteArray body) {
        body.replace("PPPPP", port);
        body.replace("\n", "\r\n");
        m_server.setResponse(QString::fromLatin1(path), TestHttpServer::Response::ok(body));
    };
    page("/w/index.html", IndexPage);
    page("/w/files.html", FilesPage);
    page("/w/pop.html", "<html><body><a href=\"p.jpg\">p</a></body></html>\n");
    page("/w/pop2.html", "<html><body><a href=\"p2.zip\">p2</a></body></html>\n");
    page("/w/text.html", "<html><body><a href=\"tx.jpg\">tx</a></body></html>\n");
    // The images get binary bodies typed image/jpeg. Any request for them would be answered, but
    // the fetched check expects none.
    for (const char *image : {"/w/t1.jpg", "/w/i1.jpg", "/w/i2.jpg", "/w/thumb.jpg"}) {
        m_server.setResponse(QString::fromLatin1(image), TestHttpServer::Response::ok(
            QByteArray("\xff\xd8\xff\xe0 binary body of ") + image + "\r\n", "image/jpeg"));
    }
}

// table holds (level, URL) visited rows, and queue holds (target, page it was found on) entries.
void TstHarvestOptionsE2e::job_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<Rows>("table");
    QTest::addColumn<Entries>("queue");

    const QString index = S + u"index.html"_s, files = S + u"files.html"_s, t1 = S + u"t1.jpg"_s;
    const QString jp = u"http://dl.example.jp/jp.zip"_s, up = u"http://dl.EXAMPLE.JP:8080/up.zip"_s,
                  com = u"http://dl.example.com/com.zip"_s, x = u"http://dl.example.com/path.jp/x.zip"_s,
                  ui = u"http://name.jp@dl.example.com/ui.zip"_s;
    const QString mjp = u"http://mirror.example.jp/m.zip"_s, mnet = u"http://mirror.example.net/m.zip"_s,
                  szip = u"https://secure.example.com/s.zip"_s, jjpg = u"http://img.example.jp/j.jpg"_s;
    const QString pop = S + u"pop.html"_s, pop2 = S + u"pop2.html"_s, text = S + u"text.html"_s,
                  i1 = S + u"i1.jpg"_s, i2 = S + u"i2.jpg"_s, thumb = S + u"thumb.jpg"_s;
    // The root at level 0, then the two hyperlinks of level 1.
    const Rows plainTable = {{0, index}, {1, files}, {1, t1}};
    const Entries zips = {{jp, files}, {up, files}, {com, files}, {x, files}, {ui, files}};

    // Only the five zips of files.html and t1.jpg are targets; split parts and text addresses are
    // not.
    QTest::newRow("default: hyperlinks only") << QStringList() << plainTable
                                              << Entries{{t1, index}} + zips;
    // pop2 comes before pop in the table, and each pop-up page gives its own target.
    QTest::newRow("pop-ups: harvested after the hyperlinks and walked")
        << QStringList{u"Java"_s}
        << Rows{{0, index}, {1, files}, {1, t1}, {1, pop2}, {1, pop}}
        << Entries{{t1, index}} + zips + Entries{{S + u"p2.zip"_s, pop2}, {S + u"p.jpg"_s, pop}};
    // The onclick's quoted pop2 address and the IMG SRC value are plain text here too, so pop2, i2
    // and j.jpg are harvested. text.html comes in once.
    QTest::newRow("plain-text addresses: once each, not the hyperlinks again, and walked")
        << QStringList{u"xlinkt"_s}
        << Rows{{0, index}, {1, files}, {1, t1}, {1, pop2}, {1, text}, {1, i2}}
        << Entries{{t1, index}, {i2, index},
                   {jjpg, files}, {jp, files}, {up, files}, {com, files}, {x, files}, {ui, files},
                   {mjp, files}, {mnet, files}, {szip, files},
                   {S + u"p2.zip"_s, pop2}, {S + u"tx.jpg"_s, text}};
    // Every img src becomes a target, so t1.jpg is queued again from files.html.
    QTest::newRow("images: targets, neither in the table nor fetched")
        << QStringList{u"xlink"_s} << plainTable
        << Entries{{t1, index}, {i2, index}, {i1, index},
                   {jjpg, files}, {thumb, files}, {t1, files}} + zips;
    // low2 drops j.jpg on the outside host; the same-server images stay.
    QTest::newRow("images narrowed to the same server like the links")
        << QStringList{u"xlink"_s, u"low2"_s} << plainTable
        << Entries{{t1, index}, {i2, index}, {i1, index}, {thumb, files}, {t1, files}};
    // Only arc.r00 and ARC.R01 are added, after the zips.
    QTest::newRow("split-archive parts after the other targets")
        << QStringList{u"rxx"_s} << plainTable
        << Entries{{t1, index}} + zips + Entries{{S + u"arc.r00"_s, files}, {S + u"ARC.R01"_s, files}};
    // jp.zip and up.zip go; path.jp and name.jp@ stay.
    QTest::newRow("targets on JP hosts left out")
        << QStringList{u"jp"_s} << plainTable
        << Entries{{t1, index}, {com, files}, {x, files}, {ui, files}};
    // The jp box also removes the JP mirror and image that the text and image options would add.
    QTest::newRow("all five together")
        << QStringList{u"Java"_s, u"xlinkt"_s, u"xlink"_s, u"jp"_s, u"rxx"_s}
        << Rows{{0, index}, {1, files}, {1, t1}, {1, pop2}, {1, pop}, {1, text}, {1, i2}}
        << Entries{{t1, index}, {i2, index}, {i1, index},
                   {thumb, files}, {t1, files}, {com, files}, {x, files}, {ui, files}, {mnet, files},
                   {szip, files}, {S + u"arc.r00"_s, files}, {S + u"ARC.R01"_s, files},
                   {S + u"p2.zip"_s, pop2}, {S + u"p.jpg"_s, pop}, {S + u"tx.jpg"_s, text}};
}

void TstHarvestOptionsE2e::job()
{
    QFETCH(QStringList, options);
    QFETCH(Rows, table);
    QFETCH(Entries, queue);

    WorkDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(JobFiles::Write(u"lst/opt.lst"_s, Settings(S + u"index.html"_s, options)));

    QStringList fetched;
    // fetched is a local captured by reference, so the connection is cut before the function
    // returns.
    const QMetaObject::Connection watch = connect(&m_server, &TestHttpServer::requestReceived, this,
                                                  [&](const QString &path) { fetched << path; });
    GathroJob job(dir.path(), GathroJob::Memory::Sampled);
    const QString fault = job.runToEnd({u"--start"_s}, 120000);
    disconnect(watch);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    QStringList wantFetched;
    // Default options with only ck_rxx taken from the row, so IsBinaryLink judges split parts as
    // the job did.
    Options asSet;
    asSet.ck_rxx = options.contains(u"rxx"_s) ? 1 : 0;
    for (const auto &[level, url] : table) {
        // Images and archives are listed without a request.
        if (!Crawler::IsBinaryLink(asSet, url))
            wantFetched << url.mid(H.size());
    }
    JobFiles::ExpectFile(u"lst/URL.lst"_s, JobFiles::VisitedTable(table));
    JobFiles::ExpectFile(u"lst/def.wrg"_s, JobFiles::Queue(queue));
    // Once the files differ, the request list is not compared, so the file mismatch is the failure
    // reported.
    if (QTest::currentTestFailed())
        return;
    // Every page in the table was fetched once, and nothing else: no image source, no
    // image or archive, no outside host.
    QCOMPARE(fetched, wantFetched);
}

// Runs the tests with a core application only, no GUI.
QTEST_GUILESS_MAIN(TstHarvestOptionsE2e)
#include "tst_harvest_options_e2e.moc"
