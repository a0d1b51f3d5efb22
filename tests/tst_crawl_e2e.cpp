#include <QtTest>

#include "support/http_server.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>

// Whole jobs of the built program over a small site served by the test: pages in
// Shift_JIS, EUC-JP, JIS and UTF-8, frames, img tags, relative and absolute links, targets
// of several types, a kanji link cut in the table, an over-long link, a duplicate and an
// exclusion entry. The expected files in data/crawl/expected were worked out by hand; PPPPP
// stands for the server's port.
class TstCrawlE2e : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void job_data();
    void job();
    void rootFromTheCommandLine();
    void rootThatFailsEndsWithCodeThree_data();
    void rootThatFailsEndsWithCodeThree();

private:
    struct Run
    {
        int exitCode = -1;
        QByteArray err;
    };
    Run RunGathro(const QStringList &args);
    static QByteArray Read(const QString &path);
    static QByteArray Settings(const QString &root, const QString &level, bool low1, bool low2);
    QByteArray Port() const { return QByteArray::number(m_server.url(QStringLiteral("/")).port()); }

    TestHttpServer m_server;
    QString m_data;
};

QByteArray TstCrawlE2e::Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing " + path.toUtf8() + ">");
}

void TstCrawlE2e::initTestCase()
{
    QVERIFY(m_server.listen());
    QCOMPARE(Port().size(), 5); // the expected files hold five characters for the port
    m_data = QStringLiteral(GATHRO_TEST_DATA "/crawl");
    const QString site = m_data + QStringLiteral("/site");
    QDirIterator it(site, QDir::Files, QDirIterator::Subdirectories);
    int served = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        QByteArray body = Read(path);
        body.replace("PPPPP", Port());
        m_server.setResponse(path.mid(site.size()), TestHttpServer::Response::ok(body));
        ++served;
    }
    QVERIFY(served > 20);
}

QByteArray TstCrawlE2e::Settings(const QString &root, const QString &level, bool low1, bool low2)
{
    QList<QByteArray> lines = {
        root.toLatin1(), "c:\\My Downloads\\pic", "def.wrg", "mail.txt", "2000", level.toLatin1(),
        (low1 || low2) ? "False" : "True", low2 ? "True" : "False", low1 ? "True" : "False",
        " 1 ", " 1 ", " 0 ", " 0 ", " 0 ", " 0 ",
        " 1 ", // .jpg
        " 0 ", " 0 ", " 0 ", " 0 ", " 0 ",
        " 1 ", // .zip
        " 0 ", " 0 ", " 0 ", " 0 ", " 0 ", " 0 ", " 0 ", " 0 ",
        " test.lzh ", "", "", "", " 0 ",
    };
    Q_ASSERT(lines.size() == 35);
    return lines.join("\r\n") + "\r\n";
}

TstCrawlE2e::Run TstCrawlE2e::RunGathro(const QStringList &args)
{
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A job needs no display and no platform plugin: none is named, none is there.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    proc.setProcessEnvironment(env);
    proc.setWorkingDirectory(QDir::currentPath());
    QSignalSpy finished(&proc, &QProcess::finished);
    proc.start(QStringLiteral(GATHRO_BINARY), args);
    // The server lives in this process: wait in the event loop so that it can answer.
    if (!finished.wait(180000)) {
        proc.kill();
        proc.waitForFinished();
        return {};
    }
    return {proc.exitCode(), proc.readAllStandardError()};
}

void TstCrawlE2e::job_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<bool>("low1");
    QTest::addColumn<bool>("low2");
    QTest::addColumn<QString>("expected");
    QTest::newRow("level 0: only the root page") << "0" << false << false << "level0";
    QTest::newRow("level 1: links of the root, frames at their page's level") << "1" << false << false << "level1";
    QTest::newRow("level 2: level-2 pages give targets, not links") << "2" << false << false << "level2";
    QTest::newRow("lower levels only") << "1" << true << false << "low1";
    QTest::newRow("same domain server only") << "2" << false << true << "low2";
}

void TstCrawlE2e::job()
{
    QFETCH(QString, level);
    QFETCH(bool, low1);
    QFETCH(bool, low2);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QDir::setCurrent(dir.path());
    QVERIFY(QDir().mkdir(QStringLiteral("lst")));
    const QString root = m_server.url(QStringLiteral("/site/index.html")).toString();
    {
        QFile opt(QStringLiteral("lst/opt.lst"));
        QVERIFY(opt.open(QIODevice::WriteOnly));
        opt.write(Settings(root, level, low1, low2));
        QFile x(QStringLiteral("lst/xURL.lst"));
        QVERIFY(x.open(QIODevice::WriteOnly));
        x.write("excluded\r\n");
        // The previous job's table is emptied by the new job.
        QFile table(QStringLiteral("lst/URL.lst"));
        QVERIFY(table.open(QIODevice::WriteOnly));
        table.write(QByteArray(160, 'z'));
    }

    const Run run = RunGathro({QStringLiteral("--start")});
    QVERIFY2(run.exitCode == 0, run.err.constData());

    QByteArray wantTable = Read(m_data + QStringLiteral("/expected/") + expected + QStringLiteral("/URL.lst"));
    QByteArray wantQueue = Read(m_data + QStringLiteral("/expected/") + expected + QStringLiteral("/def.wrg"));
    wantTable.replace("PPPPP", Port());
    wantQueue.replace("PPPPP", Port());
    const QByteArray table = Read(QStringLiteral("lst/URL.lst"));
    const QByteArray queue = Read(QStringLiteral("lst/def.wrg"));
    if (table != wantTable) {
        qWarning().noquote() << "table:\n" << QString::fromLatin1(table).replace(QLatin1String("\r\n"), QLatin1String("|\n"));
        qWarning().noquote() << "expected:\n" << QString::fromLatin1(wantTable).replace(QLatin1String("\r\n"), QLatin1String("|\n"));
    }
    QCOMPARE(table, wantTable);
    if (queue != wantQueue)
        qWarning().noquote() << "queue:\n" << QString::fromLatin1(queue);
    QCOMPARE(queue, wantQueue);
    // The settings were loaded at start-up and saved at the job start: text fields come
    // back without the blanks around them.
    QByteArray saved = Settings(root, level, low1, low2);
    saved.replace("\r\n test.lzh \r\n", "\r\ntest.lzh\r\n");
    QCOMPARE(Read(QStringLiteral("lst/opt.lst")), saved);
}

void TstCrawlE2e::rootFromTheCommandLine()
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    const QString root = m_server.url(QStringLiteral("/site/top.html")).toString();
    const Run run = RunGathro({QStringLiteral("--start"), root});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY(Read(QStringLiteral("lst/opt.lst")).startsWith(root.toLatin1() + "\r\n"));
    // A missing lst/ folder and missing list files are created; the root page was walked.
    const QByteArray table = Read(QStringLiteral("lst/URL.lst"));
    QCOMPARE(table.size(), 160);
    QVERIFY(table.startsWith("50   " + root.toLatin1() + ' '));
    // A terminal user sees the job move.
    QVERIFY2(run.err.contains("gathro: record 1 of 1, 0 targets, " + root.toLatin1()), run.err.constData());
    // And reads what came of it at the end.
    QVERIFY2(run.err.contains("gathro: 1 pages fetched, 0 failed; 1 links in the table; 0 targets written to "),
             run.err.constData());
}

void TstCrawlE2e::rootThatFailsEndsWithCodeThree_data()
{
    QTest::addColumn<QString>("root");     // "PATH" for a path of the test server
    QTest::addColumn<QString>("outcome");  // the log's outcome and detail fields
    QTest::newRow("nobody listens") << "http://127.0.0.1:1/index.html" << "failed\t0\trefused";
    QTest::newRow("not found (404)") << "PATH/no/such/page.html" << "ok\t404\t";
    QTest::newRow("not a URL") << "not a url" << "failed\t0\tbad address";
    QTest::newRow("nothing at all") << "   " << "failed\t0\tbad address";
}

void TstCrawlE2e::rootThatFailsEndsWithCodeThree()
{
    QFETCH(QString, root);
    QFETCH(QString, outcome);
    if (root.startsWith(QLatin1String("PATH")))
        root = m_server.url(root.mid(4)).toString();
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    const Run run = RunGathro({QStringLiteral("--start"), root});
    QVERIFY2(run.exitCode == 3, run.err.constData());
    // The summary says what happened, and the log has the page's line with its reason.
    QVERIFY2(run.err.contains("gathro: 0 pages fetched, 1 failed") || run.err.contains("gathro: 1 pages fetched, 0 failed"),
             run.err.constData());
    const QByteArray log = Read(QStringLiteral("lst/log.lst"));
    QVERIFY2(log.contains("\r\npage\t0\t" + root.trimmed().toLatin1() + '\t' + outcome.toLatin1()), log.constData());
    QVERIFY2(log.contains("\r\nend\tfinished\t"), log.constData());
}

QTEST_GUILESS_MAIN(TstCrawlE2e)
#include "tst_crawl_e2e.moc"
