/*
 * Runs crawl jobs against local test servers to check fetching pages ahead. The server set up in
 * initTestCase serves forty interlinked pages with varied delays. Job runs a whole job in a fresh
 * folder, once with one page in flight and once with the defaults, and returns the link table and
 * queue file bytes for comparison. Run can connect a hook to recordReached on the job's own
 * thread, so skips, stops and changes to options or exclusions land at a fixed record. The other
 * tests start small servers of their own and use RunIndexJob to check per-host limits, delays,
 * Retry-After and robots.txt.
 */
#include <QtTest>

#include "app/job.h"
#include "fetch/fetch_result.h"
#include "settings/def_opt.h"
#include "support/gathro_job.h"
#include "support/http_server.h"
#include "support/job_run.h"
#include "support/workdir.h"
#include "util/paths.h"

#include <QTimeZone>
#include <random>

using namespace Qt::StringLiterals;

// Pages fetched ahead while one is processed: the files come out as from a walk that
// fetches one page at a time, whatever the timing and whatever is changed mid-job; the
// limits per server (connections, delay, Retry-After, robots.txt) hold.
class TstFetchAhead : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sameFilesAsOneAtATime_data();
    void sameFilesAsOneAtATime();
    void connectionsPerHost();
    void delayBetweenRequests();
    void retryAfterValues_data();
    void retryAfterValues();
    void retryAfterRests_data();
    void retryAfterRests();
    void robotsTxtKeepsPagesOut();

private:
    // Bytes of the job's link table and queue file; both are empty when the job failed to make its
    // files or did not finish, which makes the comparisons fail.
    struct Files
    {
        QByteArray table;
        QByteArray queue;
    };
    // What the job is to do when it reaches a record, on the job's own thread (so that it
    // takes effect at that record, not at some later one).
    using AtRecord = std::function<void(Job &, int index, const QString &url)>;
    Crawler::Result Run(const Options &options, const JobSettings &settings, const AtRecord &atRecord = {},
                        Job::Kind kind = Job::Kind::Start);
    // A whole job in a fresh folder; resumed as often as it is stopped.
    Files Job(const JobSettings &settings, const QString &change);
    Options SiteOptions() const;
    // A new job over server's /index.html and the pages it links (depth 1), its files in
    // dir (which the test keeps to look at them), run to its end.
    Crawler::Result RunIndexJob(const WorkDir &dir, const TestHttpServer &server, const JobSettings &settings);
    static Crawler::Result Stopped(const QString &why);

    // Shared by every run of sameFilesAsOneAtATime; the other tests start servers of their own.
    TestHttpServer m_server;
    // URL of p0.html, the start page of every job over the shared site.
    QString m_root;
};

namespace {
// Page count of the shared site; links are taken modulo it, so every link stays on the site.
constexpr int Pages = 40;
} // namespace

void TstFetchAhead::initTestCase()
{
    QVERIFY(m_server.listen());
    m_server.setKeepAlive(true);
    m_root = m_server.url(u"/s/p0.html"_s).toString();
    // Every page links four others, a picture and, now and then, a frame; every answer
    // comes after a delay of its own.
    std::mt19937 random(20261213);
    for (int n = 0; n < Pages; ++n) {
        QByteArray page = "<html><body>";
        for (int k = 1; k <= 4; ++k)
            page += "<a href=\"p" + QByteArray::number((n * 7 + k * 11) % Pages) + ".html\">x</a>";
        page += "<a href=\"pic" + QByteArray::number(n) + ".jpg\">p</a>";
        // Pages 4, 13, 22 and 31 each carry a frame to the next page.
        if (n % 9 == 4)
            page += "<frame src=\"p" + QByteArray::number((n + 1) % Pages) + ".html\">";
        page += "</body></html>";
        TestHttpServer::Response r = TestHttpServer::Response::ok(page);
        // The fixed seed makes the 0 to 24 ms delays differ from page to page but stay the same in
        // every run.
        r.delayMs = int(random() % 25);
        if (n == 7) {
            // Held back at its first request: only a skip (or the time-out) gets the page.
            TestHttpServer::Response held = r;
            held.neverAnswer = true;
            m_server.setResponses(u"/s/p7.html"_s, {held, r});
            continue;
        }
        m_server.setResponse(u"/s/p%1.html"_s.arg(n), r);
    }
}

Options TstFetchAhead::SiteOptions() const
{
    Options o;
    o.URLroot = m_root;
    o.ck_level = u"3"_s;
    o.ck_jpg = 1;
    return o;
}

Crawler::Result TstFetchAhead::Run(const Options &options, const JobSettings &settings, const AtRecord &atRecord,
                                   Job::Kind kind)
{
    ::Job job;
    if (atRecord) {
        // A direct connection runs the hook on the thread that emits recordReached, so a Skip,
        // Stop or option change takes effect at that record; job is captured by reference and
        // lives until Run returns.
        connect(&job, &Job::recordReached, &job,
                [&job, atRecord](int index, int, const QString &url) { atRecord(job, index, url); },
                Qt::DirectConnection);
    }
    // RunToEnd gives nothing when the job does not end within 60000; that becomes a Stopped
    // result, so any check for Finished fails.
    if (const auto result = RunToEnd(job, options, QuickFetch(u"2"_s, u"20"_s), 60000, settings, kind))
        return *result;
    return Stopped(u"the job did not end"_s);
}

Crawler::Result TstFetchAhead::Stopped(const QString &why)
{
    Crawler::Result stopped;
    stopped.outcome = Crawler::Outcome::Stopped;
    stopped.error = why;
    return stopped;
}

Crawler::Result TstFetchAhead::RunIndexJob(const WorkDir &dir, const TestHttpServer &server,
                                           const JobSettings &settings)
{
    Options o;
    o.URLroot = server.url(u"/index.html"_s).toString();
    o.ck_level = u"1"_s;
    QString error;
    // The folder must be valid before NewJobFiles writes the job's files; a failure comes back as
    // Stopped carrying NewJobFiles' error.
    if (!dir.isValid() || !NewJobFiles(o, &error))
        return Stopped(u"no files for a new job: "_s + error);
    return Run(o, settings);
}

TstFetchAhead::Files TstFetchAhead::Job(const JobSettings &settings, const QString &change)
{
    WorkDir dir;
    Options o = SiteOptions();
    QString error;
    if (!dir.isValid() || !NewJobFiles(o, &error))
        return {};
    const QString p7 = m_server.url(u"/s/p7.html"_s).toString();
    QSet<int> stopped;   // each stop once: the resumed job meets the same record again
    AtRecord atRecord = [&](::Job &job, int index, const QString &url) {
        // Skips only at p7, the page held back at its first request.
        if (change == u"skip" && url == p7)
            job.Skip();
        // Stops at records 6 and 15; a resumed job reaches them again, and the set keeps it from
        // stopping there a second time.
        if (change == u"stop" && (index == 6 || index == 15) && !stopped.contains(index)) {
            stopped.insert(index);
            job.Stop();
        }
        // At record 12 the level drops from 3 to 1, which changes the files, so this row is
        // compared only between the two fetch modes.
        if (change == u"level" && index == 12) {
            Options lower = o;
            lower.ck_level = u"1"_s;
            job.setOptions(lower);
        }
        // At record 12 the exclusion list is overwritten with two CR LF ended entries; pages
        // already fetched ahead must then give the same files as a sequential job that met the
        // change at the same record.
        if (change == u"exclusion" && index == 12) {
            QFile list(Paths::ExclusionList());
            if (list.open(QIODevice::WriteOnly))
                list.write("p3.html\r\np5\r\n");
        }
    };
    Crawler::Result result = Run(o, settings, atRecord);
    // A stopped job is resumed until it ends, as a user would.
    for (int again = 0; result.outcome == Crawler::Outcome::Ended && again < 5; ++again)
        result = Run(o, settings, atRecord, Job::Kind::Resume);
    // Any outcome other than Finished, after at most five resumes, gives empty Files.
    if (result.outcome != Crawler::Outcome::Finished)
        return {};
    QFile table(Paths::LinkTable());
    QFile queue(Def_Opt::QueueFilePath(o));
    if (!table.open(QIODevice::ReadOnly) || !queue.open(QIODevice::ReadOnly))
        return {};
    return {table.readAll(), queue.readAll()};
}

void TstFetchAhead::sameFilesAsOneAtATime_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("likeUndisturbed");   // the files are those of a job left alone
    QTest::newRow("left alone") << "" << true;
    QTest::newRow("Skip on the page held back") << "skip" << true;
    QTest::newRow("stopped twice, resumed each time") << "stop" << true;
    QTest::newRow("the level lowered mid-job") << "level" << false;
    QTest::newRow("an exclusion added mid-job") << "exclusion" << false;
}

void TstFetchAhead::sameFilesAsOneAtATime()
{
    QFETCH(QString, change);
    QFETCH(bool, likeUndisturbed);
    // fetch_ahead of 1 keeps one page in flight, which is the sequential baseline.
    JobSettings one;
    one.fetch_ahead = 1;
    const JobSettings ahead;   // the defaults: 8 in flight, 4 a server
    const Files sequential = Job(one, change);
    const Files fetchedAhead = Job(ahead, change);
    QVERIFY(!sequential.table.isEmpty());
    // The queue must be more than 60 bytes long, so the comparison is not between two near-empty
    // queues.
    QVERIFY(sequential.queue.size() > 60);
    QCOMPARE(fetchedAhead.table, sequential.table);
    QCOMPARE(fetchedAhead.queue, sequential.queue);
    // Skips and stops must leave no trace, so these rows are also checked against a sequential job
    // with no change.
    if (likeUndisturbed) {
        const Files alone = Job(one, QString());
        QCOMPARE(fetchedAhead.table, alone.table);
        QCOMPARE(fetchedAhead.queue, alone.queue);
    }
}

void TstFetchAhead::connectionsPerHost()
{
    // Twelve pages on each of two names of this machine, each answer taking 100 ms.
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setKeepAlive(true);
    const QByteArray port = QByteArray::number(server.url(u"/"_s).port());
    QByteArray root = "<html><body>";
    for (int i = 0; i < 12; ++i) {
        root += "<a href=\"http://127.0.0.1:" + port + "/a" + QByteArray::number(i) + ".html\">a</a>";
        root += "<a href=\"http://localhost:" + port + "/b" + QByteArray::number(i) + ".html\">b</a>";
        TestHttpServer::Response slow = TestHttpServer::Response::ok("<p>leaf</p>");
        slow.delayMs = 100;
        server.setResponse(u"/a%1.html"_s.arg(i), slow);
        server.setResponse(u"/b%1.html"_s.arg(i), slow);
    }
    server.setResponse(u"/index.html"_s, TestHttpServer::Response::ok(root));
    WorkDir dir;
    JobSettings settings;
    // At most two requests per host while up to eight pages may be in flight overall.
    settings.per_host = 2;
    settings.fetch_ahead = 8;
    const Crawler::Result result = RunIndexJob(dir, server, settings);
    QCOMPARE(int(result.outcome), int(Crawler::Outcome::Finished));
    // The index page and its 24 leaves.
    QCOMPARE(result.summary.fetched, 25);
    // No host name may ever have more waiting requests than per_host allows.
    QVERIFY2(server.maxWaitingRequests("127.0.0.1:" + port) <= 2, qPrintable(QString::number(server.maxWaitingRequests("127.0.0.1:" + port))));
    QVERIFY2(server.maxWaitingRequests("localhost:" + port) <= 2, qPrintable(QString::number(server.maxWaitingRequests("localhost:" + port))));
    // Both servers were asked side by side.
    QVERIFY2(server.maxWaitingRequests() >= 3, qPrintable(QString::number(server.maxWaitingRequests())));
}

void TstFetchAhead::delayBetweenRequests()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setKeepAlive(true);
    QByteArray root = "<html><body>";
    for (int i = 0; i < 6; ++i) {
        root += "<a href=\"d" + QByteArray::number(i) + ".html\">d</a>";
        server.setResponse(u"/d%1.html"_s.arg(i), TestHttpServer::Response::ok("<p>leaf</p>"));
    }
    server.setResponse(u"/index.html"_s, TestHttpServer::Response::ok(root));
    WorkDir dir;
    JobSettings settings;
    settings.delay_ms = 150;
    QCOMPARE(int(RunIndexJob(dir, server, settings).outcome), int(Crawler::Outcome::Finished));
    const QList<TestHttpServer::Arrival> arrivals = server.arrivals();
    // The index and six leaves; with default settings no robots.txt request is made.
    QCOMPARE(arrivals.size(), 7);
    for (qsizetype i = 1; i < arrivals.size(); ++i) {
        const qint64 gap = arrivals.at(i).ms - arrivals.at(i - 1).ms;
        // 145 allows 5 ms of timer slack under the 150 ms delay.
        QVERIFY2(gap >= 145, qPrintable(u"%1 ms between %2 and %3"_s.arg(gap).arg(arrivals.at(i - 1).target, arrivals.at(i).target)));
    }
    // No two requests were ever waiting at the same time.
    QCOMPARE(server.maxWaitingRequests(), 1);
}

void TstFetchAhead::retryAfterValues_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("seconds");
    QTest::newRow("seconds") << QByteArray("120") << 120;
    QTest::newRow("seconds with blanks") << QByteArray(" 5 ") << 5;
    // Dates are measured from the fixed now in retryAfterValues; one 40 seconds after it gives 40.
    QTest::newRow("a date ahead") << QByteArray("Sun, 13 Dec 2026 07:30:40 GMT") << 40;
    // The +0900 zone is converted to UTC first: 16:30:10 at nine hours ahead is 10 seconds after
    // the fixed now.
    QTest::newRow("a date with a numeric zone") << QByteArray("Sun, 13 Dec 2026 16:30:10 +0900") << 10;
    // A past date gives 0, while -1 marks a value that cannot be used, including a negative
    // number.
    QTest::newRow("a date gone by is now") << QByteArray("Sun, 06 Nov 1994 08:49:37 GMT") << 0;
    QTest::newRow("a word") << QByteArray("soon") << -1;
    QTest::newRow("nothing") << QByteArray("") << -1;
    QTest::newRow("a negative number") << QByteArray("-3") << -1;
}

void TstFetchAhead::retryAfterValues()
{
    QFETCH(QByteArray, value);
    QFETCH(int, seconds);
    // A fixed now, so the date rows give exact second counts.
    const QDateTime now(QDate(2026, 12, 13), QTime(7, 30, 0), Qt::UTC);
    QCOMPARE(Fetch::RetryAfterSeconds(value, now), seconds);
}

void TstFetchAhead::retryAfterRests_data()
{
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::newRow("seconds") << QByteArray("1");
    QTest::newRow("an HTTP date two seconds ahead") << QByteArray("date");
}

void TstFetchAhead::retryAfterRests()
{
    QFETCH(QByteArray, retryAfter);
    if (retryAfter == "date") {
        // As servers write it: "Sun, 13 Dec 2026 07:30:00 GMT".
        const QDateTime at = QDateTime::currentDateTimeUtc().addSecs(2);
        // QLocale::c() gives English day and month names whatever the system locale; the format
        // drops milliseconds, so the date lies between one and two seconds ahead.
        retryAfter = QLocale::c().toString(at, u"ddd, dd MMM yyyy HH:mm:ss"_s).toLatin1() + " GMT";
    }
    TestHttpServer server;
    QVERIFY(server.listen());
    TestHttpServer::Response busy = TestHttpServer::Response::error(503, "Service Unavailable", "<p>later</p>");
    busy.headers.append({QByteArray("Retry-After"), retryAfter});
    // The first request gets a 503 with Retry-After; the second gets a page that links b.jpg.
    server.setResponses(u"/busy.html"_s, {busy, TestHttpServer::Response::ok("<a href=\"b.jpg\">b</a>")});
    server.setResponse(u"/index.html"_s, TestHttpServer::Response::ok("<a href=\"busy.html\">x</a><a href=\"next.html\">y</a>"));
    server.setResponse(u"/next.html"_s, TestHttpServer::Response::ok("<p>next</p>"));
    WorkDir dir;
    const Crawler::Result result = RunIndexJob(dir, server, JobSettings());
    QCOMPARE(int(result.outcome), int(Crawler::Outcome::Finished));
    // busy.html was asked for twice: once for the 503 and once for the retry.
    QCOMPARE(server.requestCount(u"/busy.html"_s), 2);
    // The server asked for a rest: nothing more was asked of it before the time was up.
    qint64 busyAt = -1;
    for (const TestHttpServer::Arrival &a : server.arrivals()) {
        if (a.target == u"/busy.html" && busyAt < 0) {
            busyAt = a.ms;
        } else if (busyAt >= 0 && a.target == u"/busy.html") {
            // 900 ms leaves slack under the one second the seconds row asks for and the more than
            // one second of the date row.
            QVERIFY2(a.ms - busyAt >= 900, qPrintable(QString::number(a.ms - busyAt)));
        }
    }
    // The second attempt got the page, and its target.
    QVERIFY(JobFiles::Read(u"lst/def.wrg"_s).contains("b.jpg"));
}

void TstFetchAhead::robotsTxtKeepsPagesOut()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setResponse(u"/robots.txt"_s, TestHttpServer::Response::ok("User-agent: *\nDisallow: /private/\n", "text/plain"));
    server.setResponse(u"/index.html"_s, TestHttpServer::Response::ok("<a href=\"private/x.html\">x</a><a href=\"open.html\">o</a>"));
    server.setResponse(u"/private/x.html"_s, TestHttpServer::Response::ok("<a href=\"secret.jpg\">s</a>"));
    server.setResponse(u"/open.html"_s, TestHttpServer::Response::ok("<a href=\"open.jpg\">o</a>"));
    WorkDir dir;
    JobSettings settings;
    // robots.txt is requested only when this is on, as the seven arrivals in delayBetweenRequests
    // show.
    settings.robots = true;
    const Crawler::Result result = RunIndexJob(dir, server, settings);
    QCOMPARE(int(result.outcome), int(Crawler::Outcome::Finished));
    // robots.txt is fetched once for the server, and private/x.html is never requested.
    QCOMPARE(server.requestCount(u"/robots.txt"_s), 1);
    QCOMPARE(server.requestCount(u"/private/x.html"_s), 0);
    QCOMPARE(server.requestCount(u"/open.html"_s), 1);
    const JobLog::Contents log = JobLog::Read(Paths::JobLog());
    bool refused = false;
    // The job log must list private/x.html with robots.txt as its detail.
    for (const JobLog::Page &page : log.pages)
        refused = refused || (page.url.endsWith(u"/private/x.html"_s) && page.detail == u"robots.txt");
    QVERIFY(refused);
}

QTEST_GUILESS_MAIN(TstFetchAhead)
#include "tst_fetch_ahead.moc"
