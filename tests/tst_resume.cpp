#include <QtTest>

#include "app/resume.h"
#include "app/win_gathro.h"
#include "app/crawl.h"
#include "settings/def_opt.h"
#include "settings/win_msgbox.h"
#include "support/files.h"
#include "support/gathro_job.h"
#include "support/http_server.h"
#include "support/workdir.h"
#include "util/codepage.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

// A job stopped half-way (its window closed by a signal, or the program killed) and then
// resumed with --resume must end with the files of a job that was never stopped: the link
// table byte for byte, the queue file with every entry in order (the page in progress at
// the stop may write its entries again), and no finished page fetched a second time.
// The site and the hand-derived files of the undisturbed job are those of the crawl test
// (data/crawl, depth 2); each stop is made while the server holds back a chosen page.
class TstResume : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void stoppedJobEndsLikeAnUndisturbedOne_data();
    void stoppedJobEndsLikeAnUndisturbedOne();
    void refused_data();
    void refused();
    void tableWithNothingUnvisitedEndsAtOnce_data();
    void tableWithNothingUnvisitedEndsAtOnce();
    void noSecondJobDuringAResume();
    void queueFileMadeReady_data();
    void queueFileMadeReady();

private:
    QByteArray Expected(const QString &name, const QByteArray &port) const
    {
        QByteArray bytes = ReadAll(m_data + QStringLiteral("/expected/level2/") + name);
        return bytes.replace("PPPPP", port);
    }

    QString m_data;
    QHash<QString, QByteArray> m_site; // request path -> body, PPPPP not yet replaced
};

namespace {

struct Stop
{
    QString path;        // the page held back while the signal is sent
    int signal = SIGKILL;
    QString damage;      // "", "unmark", "torn table" or "torn queue"
};

// "KILL /site/c.html torn table"
Stop ParseStop(const QString &text)
{
    Stop stop;
    const QStringList words = text.split(QLatin1Char(' '));
    stop.signal = words.at(0) == QLatin1String("TERM") ? SIGTERM : SIGKILL;
    stop.path = words.at(1);
    stop.damage = words.mid(2).join(QLatin1Char(' '));
    return stop;
}

QList<QByteArray> Entries(const QByteArray &queue)
{
    QList<QByteArray> lines = queue.split('\n');
    lines.removeLast();
    QList<QByteArray> entries;
    for (qsizetype i = 1; i + 13 <= lines.size(); i += 13) {
        QByteArray entry;
        for (qsizetype k = 0; k < 13; ++k)
            entry += lines.at(i + k) + '\n';
        entries << entry;
    }
    return entries;
}

QByteArray RefererOf(const QByteArray &entry)
{
    const qsizetype at = entry.indexOf("RefererStr=") + 11;
    return entry.mid(at, entry.indexOf('\r', at) - at);
}

// The request paths (decoded) of the records marked visited.
QSet<QString> VisitedPaths(const QByteArray &table, const QString &prefix)
{
    QSet<QString> paths;
    for (qsizetype at = 0; at + 160 <= table.size(); at += 160) {
        if (table.at(at) != '5')
            continue;
        const QString url = Codepage::FromCp932(table.mid(at + 5, 135)).trimmed();
        if (url.startsWith(prefix))
            paths << QUrl(url).path();
    }
    return paths;
}

QString RequestPath(const QByteArray &head)
{
    const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
    return line.size() > 1 ? QUrl::fromPercentEncoding(line.at(1)) : QString();
}

// Every file under dir with its bytes.
QMap<QString, QByteArray> Snapshot(const QString &dir)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path.mid(dir.size()), ReadAll(path));
    }
    return files;
}

// A record of level 0.
QByteArray Record(char status, const QByteArray &url)
{
    return JobFiles::Record(status, 0, url);
}

} // namespace

void TstResume::initTestCase()
{
    m_data = QStringLiteral(GATHRO_TEST_DATA "/crawl");
    const QString site = m_data + QStringLiteral("/site");
    QDirIterator it(site, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        m_site.insert(path.mid(site.size()), ReadAll(path));
    }
    QVERIFY(m_site.size() > 20);
    MessageBoxSeam::setRecording(true);
}

void TstResume::stoppedJobEndsLikeAnUndisturbedOne_data()
{
    // Walk order of the site: index, a, sub/b, out, pic/p1.jpg, kanji12/..., frames, c,
    // f1.zip, b2, test.lzh, sub/deep, sub/p3.JPG, in/o.jpg, menu, top, c2, ...
    QTest::addColumn<QStringList>("stops");
    auto Stops = [](std::initializer_list<const char *> texts) {
        QStringList list;
        for (const char *text : texts)
            list << QString::fromLatin1(text);
        return list;
    };
    QTest::newRow("window closed by SIGTERM while a page is fetched") << Stops({"TERM /site/sub/b.html"});
    QTest::newRow("killed while the root page is fetched") << Stops({"KILL /site/index.html"});
    QTest::newRow("killed while a level-2 page is fetched") << Stops({"KILL /site/b2.html"});
    QTest::newRow("killed after a page wrote its entries, before it was marked visited")
        << Stops({"KILL /site/sub/b.html unmark"});
    QTest::newRow("killed in the middle of a table record") << Stops({"KILL /site/c.html torn table"});
    QTest::newRow("killed in the middle of a queue entry") << Stops({"KILL /site/b2.html torn queue"});
    QTest::newRow("killed, then the resumed job closed by SIGTERM")
        << Stops({"KILL /site/frames.html", "TERM /site/c2.html"});
}

void TstResume::stoppedJobEndsLikeAnUndisturbedOne()
{
    QFETCH(QStringList, stops);
    QList<Stop> plan;
    for (const QString &text : stops)
        plan << ParseStop(text);

    TestHttpServer server;
    QVERIFY(server.listen());
    const QByteArray port = QByteArray::number(server.url(QStringLiteral("/")).port());
    QCOMPARE(port.size(), 5); // the expected files hold five characters for the port
    for (auto it = m_site.cbegin(); it != m_site.cend(); ++it) {
        const TestHttpServer::Response page = TestHttpServer::Response::ok(QByteArray(it.value()).replace("PPPPP", port));
        TestHttpServer::Response held;
        held.neverAnswer = true;
        bool isHeld = false;
        for (const Stop &stop : plan)
            isHeld = isHeld || stop.path == it.key();
        server.setResponses(it.key(), isHeld ? QList<TestHttpServer::Response>{held, page}
                                             : QList<TestHttpServer::Response>{page});
    }
    const QByteArray wantTable = Expected(QStringLiteral("URL.lst"), port);
    const QByteArray wantQueue = Expected(QStringLiteral("def.wrg"), port);
    const QString prefix = server.url(QStringLiteral("/")).toString();

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString lst = dir.path() + QStringLiteral("/lst/");
    QVERIFY(QDir().mkpath(lst));
    const QString root = server.url(QStringLiteral("/site/index.html")).toString();
    QVERIFY(JobFiles::Write(lst + QStringLiteral("opt.lst"), JobFiles::Settings(root, QStringLiteral("2"), QStringLiteral(" test.lzh "))));
    QVERIFY(JobFiles::Write(lst + QStringLiteral("xURL.lst"), "excluded\r\n"));

    GathroJob job(dir.path(), GathroJob::Memory::Sampled);
    int stopAt = 0;     // the stop the running job is to meet
    bool sent = false;
    connect(&server, &TestHttpServer::requestReceived, &job, [&](const QString &path, int index) {
        if (stopAt < plan.size() && path == plan.at(stopAt).path && index == 0 && !sent) {
            sent = true;
            ::kill(pid_t(job.pid()), plan.at(stopAt).signal);
        }
    });

    QList<QByteArray> repeatable; // entries the page in progress at a stop had written
    QSet<QString> finished;       // pages marked visited at the last stop
    qsizetype heads = 0;          // requests the server had seen by then
    job.start({QStringLiteral("--start")});
    for (;; ++stopAt) {
        QVERIFY2(job.waitFinished(120000), "the job did not end");
        const QByteArray err = job.stderrText();
        // No page finished before the last stop was asked for again.
        for (const QByteArray &head : server.requestHeads().mid(heads)) {
            QVERIFY2(!finished.contains(RequestPath(head)),
                     qPrintable(QStringLiteral("%1 was fetched again").arg(RequestPath(head))));
        }
        if (stopAt == plan.size()) {
            QVERIFY2(job.exitStatus() == QProcess::NormalExit && job.exitCode() == 0, err.constData());
            break;
        }
        const Stop &stop = plan.at(stopAt);
        QVERIFY2(sent, qPrintable(QStringLiteral("the job never asked for %1").arg(stop.path)));
        sent = false;
        if (stop.signal == SIGTERM) {
            // Closed in good order: it says so and tells how to go on.
            QVERIFY2(job.exitStatus() == QProcess::NormalExit && job.exitCode() == 128 + SIGTERM, err.constData());
            QVERIFY2(err.contains("--resume"), err.constData());
        } else {
            QCOMPARE(job.exitStatus(), QProcess::CrashExit);
        }

        QByteArray table = JobFiles::Read(lst + QStringLiteral("URL.lst"));
        QByteArray queue = JobFiles::Read(lst + QStringLiteral("def.wrg"));
        QVERIFY2(JobFiles::LinkTableFault(table).isEmpty(), qPrintable(JobFiles::LinkTableFault(table)));
        QVERIFY2(JobFiles::QueueFileFault(queue).isEmpty(), qPrintable(JobFiles::QueueFileFault(queue)));
        // The page held back is unvisited, and the walk is not past it: pages after the
        // first unvisited one may have been fetched ahead, never processed.
        const QByteArray statuses = JobFiles::TableStatuses(table);
        const QStringList urls = JobFiles::TableUrls(table);
        const qsizetype next = statuses.indexOf('0');
        QVERIFY(next >= 0);
        qsizetype held = -1;
        for (qsizetype i = 0; i < urls.size(); ++i) {
            if (QUrl(urls.at(i)).path() == stop.path)
                held = i;
        }
        QVERIFY2(held >= next, qPrintable(stop.path));
        QCOMPARE(statuses.at(held), '0');

        // The moments a kill may also hit, made on disk as they would be left.
        QByteArray inProgress = JobFiles::TableUrls(table).at(next).toLatin1();
        if (stop.damage == QLatin1String("unmark")) {
            // Killed after the previous page's entries were written, before its mark.
            QVERIFY(next > 0);
            table[(next - 1) * 160] = '0';
            inProgress = JobFiles::TableUrls(table).at(next - 1).toLatin1();
        } else if (stop.damage == QLatin1String("torn table")) {
            const qsizetype whole = table.size() / 160;
            QVERIFY(whole < wantTable.size() / 160);
            table += wantTable.mid(whole * 160, 70);
        } else if (stop.damage == QLatin1String("torn queue")) {
            const qsizetype have = Entries(queue).size();
            QVERIFY(have < Entries(wantQueue).size());
            queue += Entries(wantQueue).at(have).left(150);
        } else {
            QVERIFY(stop.damage.isEmpty());
        }
        QVERIFY(JobFiles::Write(lst + QStringLiteral("URL.lst"), table));
        QVERIFY(JobFiles::Write(lst + QStringLiteral("def.wrg"), queue));
        const qsizetype before = repeatable.size();
        for (const QByteArray &entry : Entries(queue)) {
            if (RefererOf(entry) == inProgress)
                repeatable << entry;
        }
        if (stop.damage == QLatin1String("unmark"))
            QVERIFY2(repeatable.size() > before, "the page left unmarked had written no entry");

        finished = VisitedPaths(table, prefix);
        heads = server.requestHeads().size();
        // Every page of the site lies within the depth limit, so each finished one was
        // fetched (images and archives are listed without a request): this also shows that
        // table URLs and request paths compare as they should.
        QSet<QString> requested;
        for (const QByteArray &head : server.requestHeads())
            requested << RequestPath(head);
        for (const QString &path : finished) {
            if (!Crawler::IsBinaryLink(Options(), prefix + path.mid(1)))
                QVERIFY2(requested.contains(path), qPrintable(path + QStringLiteral(" was never fetched")));
        }
        job.start({QStringLiteral("--resume")});
    }

    const QByteArray table = JobFiles::Read(lst + QStringLiteral("URL.lst"));
    if (table != wantTable) {
        qWarning().noquote() << "table:\n" << QString::fromLatin1(table).replace(QLatin1String("\r\n"), QLatin1String("|\n"));
    }
    QCOMPARE(table, wantTable);

    // Every entry of the undisturbed job, in its order; anything else is an entry that the
    // page in progress at a stop had written before it and wrote again.
    const QByteArray queue = JobFiles::Read(lst + QStringLiteral("def.wrg"));
    QVERIFY2(JobFiles::QueueFileFault(queue).isEmpty(), qPrintable(JobFiles::QueueFileFault(queue)));
    QVERIFY(queue.startsWith(wantQueue.left(wantQueue.indexOf('\n') + 1)));
    const QList<QByteArray> want = Entries(wantQueue);
    QList<QByteArray> extra;
    qsizetype matched = 0;
    for (const QByteArray &entry : Entries(queue)) {
        if (matched < want.size() && entry == want.at(matched))
            ++matched;
        else
            extra << entry;
    }
    QCOMPARE(matched, want.size());
    QCOMPARE(extra, repeatable);
}

void TstResume::refused_data()
{
    QTest::addColumn<bool>("withLst");
    QTest::addColumn<QByteArray>("table");   // null: no file
    QTest::addColumn<QByteArray>("settings"); // null: no file
    QTest::addColumn<QByteArray>("queue");    // null: no file
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("nothingCreated");

    const QByteArray settings = JobFiles::Settings(QStringLiteral("http://127.0.0.1:1/"), QStringLiteral("2"));
    const QByteArray unvisited = Record('0', "http://127.0.0.1:1/a.html");
    const QStringList resume = {QStringLiteral("--resume")};
    QTest::newRow("no lst folder") << false << QByteArray() << QByteArray() << QByteArray() << resume << 1
                                   << QByteArray("no link table") << true;
    QTest::newRow("no link table") << true << QByteArray() << settings << QByteArray() << resume << 1
                                   << QByteArray("no link table") << true;
    QTest::newRow("an empty link table") << true << QByteArray("") << settings << QByteArray() << resume << 1
                                         << QByteArray("holds no record") << true;
    QTest::newRow("a table of one record cut short") << true << unvisited.left(100) << settings << QByteArray()
                                                     << resume << 1 << QByteArray("holds no record") << true;
    QTest::newRow("no settings file") << true << unvisited << QByteArray() << QByteArray() << resume << 1
                                      << QByteArray("no settings file") << true;
    QTest::newRow("a root URL given") << true << unvisited << settings << QByteArray()
                                      << QStringList{QStringLiteral("--resume"), QStringLiteral("http://127.0.0.1:1/")}
                                      << 2 << QByteArray("takes no ROOT_URL") << true;
    QTest::newRow("--start and --resume together") << true << unvisited << settings << QByteArray()
                                                   << QStringList{QStringLiteral("--start"), QStringLiteral("--resume")}
                                                   << 2 << QByteArray("do not go together") << true;
    QTest::newRow("a queue file that is no queue file")
        << true << unvisited << settings << QByteArray("[Queue]\r\nUrl=http://x/\r\n") << resume << 1
        << QByteArray("does not begin with the queue file header") << false;
}

// Nothing to resume, or no way to resume it: a message on standard error, a failing exit
// code, no page fetched, the table and the queue file as they were; where it is refused
// before the job is looked at, no file at all is created.
void TstResume::refused()
{
    QFETCH(bool, withLst);
    QFETCH(QByteArray, table);
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, queue);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, message);
    QFETCH(bool, nothingCreated);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString lst = dir.path() + QStringLiteral("/lst/");
    if (withLst) {
        QVERIFY(QDir().mkpath(lst));
        QVERIFY(JobFiles::Write(lst + QStringLiteral("xURL.lst"), QByteArray()));
    }
    if (!table.isNull())
        QVERIFY(JobFiles::Write(lst + QStringLiteral("URL.lst"), table));
    if (!settings.isNull())
        QVERIFY(JobFiles::Write(lst + QStringLiteral("opt.lst"), settings));
    if (!queue.isNull())
        QVERIFY(JobFiles::Write(lst + QStringLiteral("def.wrg"), queue));
    const QMap<QString, QByteArray> before = Snapshot(dir.path());

    GathroJob job(dir.path(), GathroJob::Memory::Sampled);
    job.start(args);
    QVERIFY(job.waitFinished(60000));
    QCOMPARE(job.exitStatus(), QProcess::NormalExit);
    QVERIFY2(job.exitCode() == exitCode, job.stderrText().constData());
    QVERIFY2(job.stderrText().contains(message), job.stderrText().constData());

    const QMap<QString, QByteArray> after = Snapshot(dir.path());
    if (nothingCreated) {
        QCOMPARE(after.keys(), before.keys());
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
}

void TstResume::tableWithNothingUnvisitedEndsAtOnce_data()
{
    QTest::addColumn<QByteArray>("table");
    const QByteArray a = Record('5', "http://127.0.0.1:1/a.html");
    const QByteArray b = Record('5', "http://127.0.0.1:1/b.html");
    QTest::newRow("every record visited") << a + b;
    QTest::newRow("every whole record visited, a record cut short after them")
        << a + b + Record('0', "http://127.0.0.1:1/c.html").left(90);
}

// The window's resume (which the command line runs too): "終了" at once, exit code 0,
// and nothing written, not even a queue file.
void TstResume::tableWithNothingUnvisitedEndsAtOnce()
{
    QFETCH(QByteArray, table);
    WorkDir dir;
    QVERIFY(dir.isValid());
    WriteAll(QStringLiteral("lst/URL.lst"), table);
    WriteAll(QStringLiteral("lst/opt.lst"), JobFiles::Settings(QStringLiteral("http://127.0.0.1:1/"), QStringLiteral("2")));
    WriteAll(QStringLiteral("lst/xURL.lst"), QByteArray());
    MessageBoxSeam::clear();
    Gathro window;
    QSignalSpy unloaded(&window, &Gathro::unloaded);
    QSignalSpy ended(&window, &Gathro::jobEnded);
    QVERIFY(window.ResumeJob());
    QVERIFY(ended.wait(20000));
    QCOMPARE(window.panelText(3), QStringLiteral("終了"));
    QCOMPARE(unloaded.size(), 1);
    QCOMPARE(ReadAll(QStringLiteral("lst/URL.lst")), table);
    QVERIFY(!QFile::exists(QStringLiteral("lst/def.wrg")));
}

// While a resumed walk runs, neither a new job nor a second resume may start over its
// table; both are refused with a message and the walk ends as it would have.
void TstResume::noSecondJobDuringAResume()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    TestHttpServer::Response held;
    held.neverAnswer = true;
    const QByteArray page = "<a href=\"x.zip\">x</a>";
    server.setResponses(QStringLiteral("/held.html"), {held, TestHttpServer::Response::ok(page)});
    const QByteArray url = server.url(QStringLiteral("/held.html")).toString().toLatin1();
    const QByteArray zip = server.url(QStringLiteral("/x.zip")).toString().toLatin1();

    WorkDir dir;
    QVERIFY(dir.isValid());
    WriteAll(QStringLiteral("lst/URL.lst"), Record('5', "http://127.0.0.1:1/done.html") + Record('0', url));
    WriteAll(QStringLiteral("lst/opt.lst"), JobFiles::Settings(QString::fromLatin1(url), QStringLiteral("0")));
    WriteAll(QStringLiteral("lst/xURL.lst"), QByteArray());
    MessageBoxSeam::clear();
    MessageBoxSeam::setNextAnswer(true); // were the start to ask, it would be told OK

    Gathro window;
    int nested[2] = {-1, -1};
    QSignalSpy ended(&window, &Gathro::jobEnded);
    connect(&server, &TestHttpServer::requestReceived, &window, [&](const QString &, int index) {
        if (index != 0)
            return;
        QTimer::singleShot(0, &window, [&] {
            window.start_Click();
            nested[0] = window.ResumeJob() ? 1 : 0;
            nested[1] = int(ReadAll(QStringLiteral("lst/URL.lst")).size());
            // The held fetch gives up its attempt; the next one is answered.
            window.job().Skip();
        });
    });
    QVERIFY(window.ResumeJob());
    QVERIFY(ended.wait(20000));
    QCOMPARE(nested[0], 0);
    QCOMPARE(nested[1], 320);
    QList<MessageBoxSeam::Shown> shown = MessageBoxSeam::shown();
    QCOMPARE(shown.size(), 2);
    QVERIFY(shown.at(0).text.contains(QStringLiteral("A job is running")));
    QVERIFY(shown.at(1).text.contains(QStringLiteral("A job is running")));
    QCOMPARE(window.panelText(3), QStringLiteral("終了"));
    QCOMPARE(ReadAll(QStringLiteral("lst/URL.lst")),
             Record('5', "http://127.0.0.1:1/done.html") + Record('5', url));
    // The queue file was missing: created with its header, then the page's one target.
    const QByteArray queue = ReadAll(QStringLiteral("lst/def.wrg"));
    QVERIFY2(JobFiles::QueueFileFault(queue).isEmpty(), qPrintable(JobFiles::QueueFileFault(queue)));
    QCOMPARE(Entries(queue).size(), 1);
    QVERIFY(Entries(queue).at(0).contains("Url=" + zip + "\r\n"));
    QVERIFY(Entries(queue).at(0).contains("RefererStr=" + url + "\r\n"));
}

void TstResume::queueFileMadeReady_data()
{
    QTest::addColumn<QByteArray>("before"); // null: no file
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("noted");
    const QByteArray header = "; Created by ReGet Free (jp) version 1.6 (build 447)\r\n";
    const QByteArray entry = ";\r\nInfo=\r\nRefererStr=http://h/\r\nStoreIn=c:\\d\\h\\\r\nSaveAs=\r\nAdvanced=0\r\n"
                             "Login=0\r\nPassword=\r\nUserName=\r\n_RemoteFileSize=-1\r\n_State=0\r\n"
                             "_RealFileName=c:\\d\\h\\a.zip\r\nUrl=http://h/a.zip\r\n";
    QTest::newRow("missing: created with its header") << QByteArray() << true << header << false;
    QTest::newRow("empty (stopped before the header): header written") << QByteArray("") << true << header << false;
    QTest::newRow("header cut short: header written whole") << header.left(20) << true << header << false;
    QTest::newRow("whole entries: left as they are") << header + entry + entry << true << header + entry + entry << false;
    QTest::newRow("entry cut in a line: cut back to the whole ones")
        << header + entry + entry.left(40) << true << header + entry << true;
    QTest::newRow("entry cut after whole lines: cut back") << header + entry + entry.left(entry.indexOf("Advanced"))
                                                          << true << header + entry << true;
    QTest::newRow("last line without its line end: cut back") << header + entry + entry.chopped(2) << true
                                                             << header + entry << true;
    QTest::newRow("entries of another layout: nothing cut")
        << header + "[Job]\r\nUrl=x\r\n" << true << header + "[Job]\r\nUrl=x\r\n" << false;
    QTest::newRow("no queue file header: refused, untouched") << QByteArray("Url=http://h/\r\n") << false
                                                             << QByteArray("Url=http://h/\r\n") << false;
}

// Whatever moment stopped the job, the queue file takes the resumed entries after whole
// ones; a file of another kind is neither cut nor appended to.
void TstResume::queueFileMadeReady()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, ok);
    QFETCH(QByteArray, after);
    QFETCH(bool, noted);
    WorkDir dir;
    QVERIFY(dir.isValid());
    WriteAll(QStringLiteral("lst/opt.lst"), JobFiles::Settings(QStringLiteral("http://h/"), QStringLiteral("1")));
    QVERIFY(Def_Opt::LoadOptions());
    if (!before.isNull())
        WriteAll(QStringLiteral("lst/def.wrg"), before);
    QString error;
    QString note;
    QCOMPARE(Resume::PrepareQueueFile(&error, &note), ok);
    QCOMPARE(error.isEmpty(), ok);
    QCOMPARE(!note.isEmpty(), noted);
    QCOMPARE(ReadAll(QStringLiteral("lst/def.wrg")), after);
}

QTEST_MAIN(TstResume)
#include "tst_resume.moc"
