/*
 * Drives the crawler in-process against a local test server. A Job walks a link table written
 * straight into lst/URL.lst, and the tests compare the status texts it emits, the result it
 * returns, the bytes left in the table and how often the server was asked for each path. Before
 * each case, init enters a fresh work folder, creates the lst files, resets Opt() to a default
 * Options and makes a new queue file. JobRun records every status in order and can stop the job
 * from inside a status.
 */
#include <QtTest>

#include "app/crawl.h"
#include "app/job.h"
#include "links/def_link.h"
#include "settings/def_opt.h"
#include "support/gathro_job.h"
#include "support/http_server.h"
#include "support/job_run.h"
#include "support/workdir.h"
#include "util/paths.h"

#include <QTemporaryDir>

namespace {
// Runs a job over the table as it stands and records what it shows, in order.
struct JobRun
{
    // Each entry is "panel:text", for example "2:1/1".
    QStringList statuses;
    Crawler::Result result;
    // Called for each status as it arrives, with the job (to stop it).
    std::function<void(Job &, const QString &)> onStatus;

    bool run()
    {
        Job job;
        // The job itself is the context, so the connection ends when the job is destroyed at the
        // end of run.
        QObject::connect(&job, &Job::status, &job, [this, &job](int panel, const QString &text) {
            statuses << QStringLiteral("%1:%2").arg(panel).arg(text);
            if (onStatus)
                onStatus(job, statuses.last());
        });
        // Uses the fetch settings QuickFetch("1", "10") and gives RunToEnd 30000. No value means
        // the job did not end, and run returns false.
        const std::optional<Crawler::Result> ended =
            RunToEnd(job, Opt(), QuickFetch(QStringLiteral("1"), QStringLiteral("10")), 30000);
        if (!ended)
            return false;
        result = *ended;
        // True only when a result came back and the job no longer runs.
        return !job.running();
    }
};

using JobFiles::Record;
} // namespace

// The walk inside the program, with a fake main window, over pages of a test server.
class TstCrawl : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void filterTargets_data();
    void filterTargets();
    void stepsShowInPanels();
    void recordAboveTheLimitIsOnlyMarked();
    void noHyperlinksLeavesOnlyFrames();
    void levelThatIsNoNumberStopsTheWalk();
    void stopDuringAFetchLeavesThePageUnvisited();
    void rootThatTimesOutIsAFailedRoot();
    void binaryLinksAreListedWithoutARequest_data();
    void binaryLinksAreListedWithoutARequest();

private:
    void WriteTable(const QByteArray &bytes);
    QByteArray Table();
    // The table holds one unvisited record, the server's path at level; returns its URL.
    QByteArray Unvisited(const QString &path, int level);
    TestHttpServer m_server;
    PerTest<WorkDir> m_dir;
};

void TstCrawl::initTestCase()
{
    QVERIFY(m_server.listen());
    m_server.setResponse(QStringLiteral("/p.html"), TestHttpServer::Response::ok(
        "<a href=\"a.jpg\">a</a><a href=\"b.html\">b</a><frame src=\"f.html\">"));
    m_server.setResponse(QStringLiteral("/f.html"), TestHttpServer::Response::ok("<a href=\"fa.jpg\">x</a>"));
}

void TstCrawl::init()
{
    QVERIFY(m_dir.enter());
    QString error;
    QVERIFY(Paths::EnsureLstFiles(&error));
    Opt() = Options();
    QVERIFY(Def_Opt::NewQueueFile(&error));
}

void TstCrawl::cleanup()
{
    m_dir.leave();
}

void TstCrawl::WriteTable(const QByteArray &bytes)
{
    // Truncates and overwrites the table. The bytes reach the file when f is closed as the
    // function returns.
    QFile f(Paths::LinkTable());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray TstCrawl::Unvisited(const QString &path, int level)
{
    const QByteArray url = m_server.url(path).toString().toLatin1();
    WriteTable(Record('0', level, url));
    return url;
}

QByteArray TstCrawl::Table()
{
    QFile f(Paths::LinkTable());
    // A table that cannot be opened reads as empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TstCrawl::filterTargets_data()
{
    // field names the boxes to tick: jpg, zip, html, htm (only as "+htm") or "x1:" followed by an
    // own name.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("expected");
    const QString crlf = QStringLiteral("\r\n");
    QTest::newRow("capital extension") << "jpg" << "http://h/a.JPG\r\n" << "http://h/a.JPG\r\n";
    QTest::newRow("anywhere in the URL") << "jpg" << "http://h/show.jpg.php\r\nhttp://h/a.jpeg\r\n"
                                         << "http://h/show.jpg.php\r\n";
    // With both html and htm ticked, x.html matches both and is listed twice.
    QTest::newRow("html and htm both match .html") << "html+htm" << "http://h/x.html\r\n"
                                                   << "http://h/x.html\r\nhttp://h/x.html\r\n";
    QTest::newRow("own name with blanks around") << "x1: test.lzh " << "http://h/d/test.lzh\r\n"
                                                 << "http://h/d/test.lzh\r\n";
    QTest::newRow("blank own name takes no part") << "x1:   " << "http://h/d/test.lzh\r\n" << "";
    QTest::newRow("nothing chosen") << "none" << "http://h/a.jpg\r\n" << "";
    QTest::newRow("text after the last line end is no target") << "jpg" << "http://h/a.jpg" << "";
    // The output follows the order of the options, jpg before zip, not the order of the input.
    QTest::newRow("grouped by option") << "jpg+zip" << "http://h/a.zip\r\nhttp://h/b.jpg\r\n"
                                       << "http://h/b.jpg\r\nhttp://h/a.zip\r\n";
    Q_UNUSED(crlf);
}

void TstCrawl::filterTargets()
{
    QFETCH(QString, field);
    QFETCH(QString, list);
    QFETCH(QString, expected);
    Options &o = Opt();
    o.ck_jpg = field.contains(QLatin1String("jpg")) ? 1 : 0;
    o.ck_zip = field.contains(QLatin1String("zip")) ? 1 : 0;
    o.ck_html = field.contains(QLatin1String("html")) ? 1 : 0;
    // htm is ticked only by a "+htm" part, because "html" alone also contains "htm".
    o.ck_htm = field.contains(QLatin1String("htm")) && field.contains(QLatin1String("+htm")) ? 1 : 0;
    // The text after "x1:" is the own name, blanks included, for example " test.lzh ".
    o.ck_x1 = field.startsWith(QLatin1String("x1:")) ? field.mid(3) : QString();
    QCOMPARE(Crawler::FilterTargets(list), expected);
}

void TstCrawl::stepsShowInPanels()
{
    const QByteArray url = Unvisited(QStringLiteral("/p.html"), 0);
    Opt().URLroot = QString::fromLatin1(url);
    Opt().ck_level = QStringLiteral("0");
    JobRun job;
    QVERIFY(job.run());
    QCOMPARE(int(job.result.outcome), int(Crawler::Outcome::Finished));
    // Page n of the count so far: every step of the walk, then its number and done.
    const auto page = [](int n, int count) {
        return QStringList{
            QStringLiteral("2:%1/%2").arg(n).arg(count),
            QStringLiteral("3:ｲﾝﾀｰﾈｯﾄｱｸｾｽ中"),
            QStringLiteral("3:相対ﾊﾟｽのURLを抽出、巡回"),
            QStringLiteral("3:絶対ﾊﾟｽのURLを抽出、巡回"),
            QStringLiteral("3:下位の階層のみ抽出、巡回"),
            QStringLiteral("3:同じﾄﾞﾒｲﾝｻｰﾊﾞｰ内のみ抽出、巡回"),
            QStringLiteral("3:巡回ﾌｧｲﾙに追加"),
            QStringLiteral("3:ReGetﾌｧｲﾙに追加する"),
            QStringLiteral("1:%1").arg(n),
            QStringLiteral("3:complete"),
        };
    };
    // The frame page comes second, at the root's own level.
    const QStringList expected = page(1, 1) + page(2, 2) + QStringList{QStringLiteral("3:終了")};
    QCOMPARE(job.statuses, expected);
    QCOMPARE(job.result.targets, 2);
}

void TstCrawl::recordAboveTheLimitIsOnlyMarked()
{
    // The record sits at level 2 while ck_level is 1. The expected outcome is no request, the
    // record marked '5', and only the count and end statuses shown.
    const QByteArray url = Unvisited(QStringLiteral("/p.html"), 2);
    Opt().ck_level = QStringLiteral("1");
    const int before = m_server.requestCount(QStringLiteral("/p.html"));
    JobRun job;
    QVERIFY(job.run());
    QCOMPARE(m_server.requestCount(QStringLiteral("/p.html")), before);
    QCOMPARE(job.statuses, (QStringList{QStringLiteral("2:1/1"), QStringLiteral("3:終了")}));
    QCOMPARE(Table(), Record('5', 2, url));
}

void TstCrawl::noHyperlinksLeavesOnlyFrames()
{
    const QByteArray url = Unvisited(QStringLiteral("/p.html"), 0);
    Opt().URLroot = QString::fromLatin1(url);
    Opt().ck_level = QStringLiteral("3");
    // With ck_rel and ck_abs at 0, the expected table gains only the frame page f.html at level 0,
    // and no target is counted.
    Opt().ck_rel = 0;
    Opt().ck_abs = 0;
    JobRun job;
    QVERIFY(job.run());
    QCOMPARE(job.result.targets, 0);
    const QByteArray frame = m_server.url(QStringLiteral("/f.html")).toString().toLatin1();
    QCOMPARE(Table(), Record('5', 0, url) + Record('5', 0, frame));
}

void TstCrawl::levelThatIsNoNumberStopsTheWalk()
{
    const QByteArray url = Unvisited(QStringLiteral("/p.html"), 0);
    // A level that is not a number. The walk must stop with an error naming ck_level and leave the
    // table untouched.
    Opt().ck_level = QStringLiteral("zwei");
    JobRun job;
    QVERIFY(job.run());
    QCOMPARE(int(job.result.outcome), int(Crawler::Outcome::Stopped));
    QVERIFY2(job.result.error.contains(QLatin1String("ck_level")), qPrintable(job.result.error));
    QCOMPARE(Table(), Record('0', 0, url)); // nothing marked, nothing lost
}

void TstCrawl::stopDuringAFetchLeavesThePageUnvisited()
{
    // The server holds the second page back; the stop comes while the walk waits for it.
    TestHttpServer::Response slow = TestHttpServer::Response::ok("<a href=\"c.html\">c</a>");
    // A 3000 ms delay against the 2500 ms check below: only a stop that does not wait for b.html
    // passes.
    slow.delayMs = 3000;
    m_server.setResponse(QStringLiteral("/b.html"), slow);
    const QByteArray url = Unvisited(QStringLiteral("/p.html"), 0);
    Opt().URLroot = QString::fromLatin1(url);
    Opt().ck_level = QStringLiteral("5");
    JobRun job;
    QElapsedTimer clock;
    clock.start();
    bool asked = false;
    job.onStatus = [&](Job &running, const QString &status) {
        // The first time the count panel shows page 3 of 4, the job is told to stop, once.
        if (status == QStringLiteral("2:3/4") && !asked) {
            asked = true;
            running.Stop();
        }
    };
    QVERIFY(job.run());
    // The quick answer is put back, because the server serves every test in the class.
    m_server.setResponse(QStringLiteral("/b.html"), TestHttpServer::Response::ok("<a href=\"c.html\">c</a>"));
    // Ended, not Finished or Stopped; the end status is also never shown.
    QCOMPARE(int(job.result.outcome), int(Crawler::Outcome::Ended));
    QVERIFY2(clock.elapsed() < 2500, "the stop waited for the answer");
    QVERIFY(!job.statuses.contains(QStringLiteral("3:終了")));
    // Whole records; the root done, the page in progress and the rest unvisited.
    const QByteArray table = Table();
    QCOMPARE(table.size(), 4 * 160);
    // The first byte of each 160-byte record is its mark, so "5500" means two marked '5' and two
    // still '0'.
    QCOMPARE(QByteArray(1, table.at(0)) + table.at(160) + table.at(320) + table.at(480), QByteArray("5500"));
}

void TstCrawl::rootThatTimesOutIsAFailedRoot()
{
    TestHttpServer::Response silent;
    // The server never answers, and QuickFetch("1", "1") is used, so the root fetch gives up and
    // is counted as failed with the reason "timed out".
    silent.neverAnswer = true;
    m_server.setResponse(QStringLiteral("/silent.html"), silent);
    const QByteArray url = Unvisited(QStringLiteral("/silent.html"), 0);
    Opt().URLroot = QString::fromLatin1(url);
    Job job;
    const std::optional<Crawler::Result> ended =
        RunToEnd(job, Opt(), QuickFetch(QStringLiteral("1"), QStringLiteral("1")), 20000);
    QVERIFY(ended);
    const Crawler::Result &result = *ended;
    QCOMPARE(int(result.outcome), int(Crawler::Outcome::Finished));
    QVERIFY(result.rootFailed);
    QCOMPARE(result.summary.fetched, 0);
    QCOMPARE(result.summary.failedCount(), 1);
    QCOMPARE(result.summary.failed.at(0).first, QStringLiteral("timed out"));
    // The job log on disk must show the same single failed page, and an end.
    const JobLog::Contents log = JobLog::Read(Paths::JobLog());
    QCOMPARE(log.pages.size(), 1);
    QCOMPARE(log.pages.at(0).detail, QStringLiteral("timed out"));
    QVERIFY(log.ended);
    QCOMPARE(log.summary.failedCount(), 1);
}

void TstCrawl::binaryLinksAreListedWithoutARequest_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("fetched");
    // Whether the server is asked depends on the extension of the path and not on the query: a
    // .jpg named only in the query still gets fetched.
    QTest::newRow("an image") << "/x/photo.JPG" << false;
    QTest::newRow("an archive with a query") << "/get/a.zip?id=3" << false;
    QTest::newRow("a page named like an image in its query") << "/show.php?f=a.jpg" << true;
    QTest::newRow("a page") << "/x/next.html" << true;
    QTest::newRow("a folder") << "/x/" << true;
}

void TstCrawl::binaryLinksAreListedWithoutARequest()
{
    QFETCH(QString, path);
    QFETCH(bool, fetched);
    const QByteArray url = Unvisited(path, 1);
    Opt().ck_level = QStringLiteral("3");
    // The server counts requests by path without the query, for example /get/a.zip.
    const QString served = path.section(QLatin1Char('?'), 0, 0);
    const int before = m_server.requestCount(served);
    JobRun job;
    QVERIFY(job.run());
    QCOMPARE(int(job.result.outcome), int(Crawler::Outcome::Finished));
    QCOMPARE(m_server.requestCount(served) - before, fetched ? 1 : 0);
    // Fetched or not, the record ends up marked '5' at its level 1.
    QCOMPARE(Table(), Record('5', 1, url));
}

QTEST_GUILESS_MAIN(TstCrawl)
#include "tst_crawl.moc"
