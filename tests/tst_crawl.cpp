#include <QtTest>

#include "app/crawl.h"
#include "fetch/inet_model.h"
#include "links/def_link.h"
#include "rules/rip_model.h"
#include "settings/def_opt.h"
#include "support/http_server.h"
#include "util/paths.h"

#include <QTemporaryDir>

namespace {
// Records what the walk shows, in order.
class FakeHost : public CrawlHost
{
public:
    QStringList statuses;
    QString panels[3];
    int reloads = 0;
    bool ending = false;
    std::function<void()> onStatus;

    void SetStatus(int panel, const QString &value) override
    {
        panels[panel - 1] = value;
        statuses << QStringLiteral("%1:%2").arg(panel).arg(value);
        if (onStatus)
            onStatus();
    }
    bool FindInView(const QString &) override { return false; }
    void ReloadView() override { ++reloads; }
    bool Ending() const override { return ending; }
};

QByteArray Record(char status, int level, const QByteArray &url)
{
    return QByteArray(1, status) + QByteArray::number(level).leftJustified(4, ' ') + url.leftJustified(135, ' ')
           + QByteArray(18, ' ') + "\r\n";
}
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
    void fetchPageOfEmptyUrlTouchesNothing();
    void stepsShowInPanels();
    void recordAboveTheLimitIsOnlyMarked();
    void noHyperlinksLeavesOnlyFrames();
    void levelThatIsNoNumberStopsTheWalk();
    void closingTheWindowEndsTheWalk();

private:
    void WriteTable(const QByteArray &bytes);
    QByteArray Table();
    TestHttpServer m_server;
    QTemporaryDir *m_dir = nullptr;
    QString m_oldCwd;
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
    m_dir = new QTemporaryDir;
    m_oldCwd = QDir::currentPath();
    QDir::setCurrent(m_dir->path());
    QString error;
    QVERIFY(Paths::EnsureLstFiles(&error));
    Opt() = Options();
    InetModel::instance()->setRetry(QStringLiteral("1"));
    InetModel::instance()->setTimeout(QStringLiteral("10"));
    QVERIFY(Def_Opt::NewQueueFile(&error));
}

void TstCrawl::cleanup()
{
    QDir::setCurrent(m_oldCwd);
    delete m_dir;
}

void TstCrawl::WriteTable(const QByteArray &bytes)
{
    QFile f(Paths::LinkTable());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray TstCrawl::Table()
{
    QFile f(Paths::LinkTable());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TstCrawl::filterTargets_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("expected");
    const QString crlf = QStringLiteral("\r\n");
    QTest::newRow("capital extension") << "jpg" << "http://h/a.JPG\r\n" << "http://h/a.JPG\r\n";
    QTest::newRow("anywhere in the URL") << "jpg" << "http://h/show.jpg.php\r\nhttp://h/a.jpeg\r\n"
                                         << "http://h/show.jpg.php\r\n";
    QTest::newRow("html and htm both match .html") << "html+htm" << "http://h/x.html\r\n"
                                                   << "http://h/x.html\r\nhttp://h/x.html\r\n";
    QTest::newRow("own name with blanks around") << "x1: test.lzh " << "http://h/d/test.lzh\r\n"
                                                 << "http://h/d/test.lzh\r\n";
    QTest::newRow("blank own name takes no part") << "x1:   " << "http://h/d/test.lzh\r\n" << "";
    QTest::newRow("nothing chosen") << "none" << "http://h/a.jpg\r\n" << "";
    QTest::newRow("text after the last line end is no target") << "jpg" << "http://h/a.jpg" << "";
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
    o.ck_htm = field.contains(QLatin1String("htm")) && field.contains(QLatin1String("+htm")) ? 1 : 0;
    o.ck_x1 = field.startsWith(QLatin1String("x1:")) ? field.mid(3) : QString();
    QCOMPARE(Crawler::FilterTargets(list), expected);
}

void TstCrawl::fetchPageOfEmptyUrlTouchesNothing()
{
    InetModel *inet = InetModel::instance();
    inet->setURL(QStringLiteral("http://unchanged/"));
    QCOMPARE(Crawler::FetchPage(QString()), QString());
    QCOMPARE(inet->URL, QStringLiteral("http://unchanged/"));
}

void TstCrawl::stepsShowInPanels()
{
    const QByteArray url = m_server.url(QStringLiteral("/p.html")).toString().toLatin1();
    Opt().URLroot = QString::fromLatin1(url);
    Opt().ck_level = QStringLiteral("0");
    WriteTable(Record('0', 0, url));
    FakeHost host;
    const Crawler::Result result = Crawler::Crawl(host);
    QCOMPARE(int(result.outcome), int(Crawler::Outcome::Finished));
    const QStringList expected = {
        QStringLiteral("2:1/1"),
        QStringLiteral("3:ｲﾝﾀｰﾈｯﾄｱｸｾｽ中"),
        QStringLiteral("3:相対ﾊﾟｽのURLを抽出、巡回"),
        QStringLiteral("3:絶対ﾊﾟｽのURLを抽出、巡回"),
        QStringLiteral("3:下位の階層のみ抽出、巡回"),
        QStringLiteral("3:同じﾄﾞﾒｲﾝｻｰﾊﾞｰ内のみ抽出、巡回"),
        QStringLiteral("3:巡回ﾌｧｲﾙに追加"),
        QStringLiteral("3:ReGetﾌｧｲﾙに追加する"),
        QStringLiteral("1:1"),
        QStringLiteral("3:complete"),
        // the frame page, at the root's own level
        QStringLiteral("2:2/2"),
        QStringLiteral("3:ｲﾝﾀｰﾈｯﾄｱｸｾｽ中"),
        QStringLiteral("3:相対ﾊﾟｽのURLを抽出、巡回"),
        QStringLiteral("3:絶対ﾊﾟｽのURLを抽出、巡回"),
        QStringLiteral("3:下位の階層のみ抽出、巡回"),
        QStringLiteral("3:同じﾄﾞﾒｲﾝｻｰﾊﾞｰ内のみ抽出、巡回"),
        QStringLiteral("3:巡回ﾌｧｲﾙに追加"),
        QStringLiteral("3:ReGetﾌｧｲﾙに追加する"),
        QStringLiteral("1:2"),
        QStringLiteral("3:complete"),
        QStringLiteral("3:終了"),
    };
    QCOMPARE(host.statuses, expected);
    QCOMPARE(result.targets, 2);
    // The rule window holds the last page and the last list shown.
    QCOMPARE(RipModel::instance()->URL1(), m_server.url(QStringLiteral("/f.html")).toString());
    QVERIFY(host.reloads >= 1);
}

void TstCrawl::recordAboveTheLimitIsOnlyMarked()
{
    const QByteArray url = m_server.url(QStringLiteral("/p.html")).toString().toLatin1();
    Opt().ck_level = QStringLiteral("1");
    WriteTable(Record('0', 2, url));
    const int before = m_server.requestCount(QStringLiteral("/p.html"));
    FakeHost host;
    Crawler::Crawl(host);
    QCOMPARE(m_server.requestCount(QStringLiteral("/p.html")), before);
    QCOMPARE(host.statuses, (QStringList{QStringLiteral("2:1/1"), QStringLiteral("3:終了")}));
    QCOMPARE(Table(), Record('5', 2, url));
}

void TstCrawl::noHyperlinksLeavesOnlyFrames()
{
    const QByteArray url = m_server.url(QStringLiteral("/p.html")).toString().toLatin1();
    Opt().URLroot = QString::fromLatin1(url);
    Opt().ck_level = QStringLiteral("3");
    Opt().ck_rel = 0;
    Opt().ck_abs = 0;
    WriteTable(Record('0', 0, url));
    FakeHost host;
    const Crawler::Result result = Crawler::Crawl(host);
    QCOMPARE(result.targets, 0);
    const QByteArray frame = m_server.url(QStringLiteral("/f.html")).toString().toLatin1();
    QCOMPARE(Table(), Record('5', 0, url) + Record('5', 0, frame));
}

void TstCrawl::levelThatIsNoNumberStopsTheWalk()
{
    const QByteArray url = m_server.url(QStringLiteral("/p.html")).toString().toLatin1();
    Opt().ck_level = QStringLiteral("zwei");
    WriteTable(Record('0', 0, url));
    FakeHost host;
    const Crawler::Result result = Crawler::Crawl(host);
    QCOMPARE(int(result.outcome), int(Crawler::Outcome::Stopped));
    QVERIFY2(result.error.contains(QLatin1String("ck_level")), qPrintable(result.error));
    QCOMPARE(Table(), Record('0', 0, url)); // nothing marked, nothing lost
}

void TstCrawl::closingTheWindowEndsTheWalk()
{
    const QByteArray url = m_server.url(QStringLiteral("/p.html")).toString().toLatin1();
    Opt().URLroot = QString::fromLatin1(url);
    Opt().ck_level = QStringLiteral("5");
    WriteTable(Record('0', 0, url));
    FakeHost host;
    host.onStatus = [&host] {
        if (host.statuses.last() == QStringLiteral("3:巡回ﾌｧｲﾙに追加"))
            host.ending = true;
    };
    const Crawler::Result result = Crawler::Crawl(host);
    QCOMPARE(int(result.outcome), int(Crawler::Outcome::Ended));
    QVERIFY(!host.statuses.contains(QStringLiteral("3:終了")));
    // Whole records only, the current one not yet marked.
    QCOMPARE(Table().size() % 160, 0);
    QVERIFY(Table().startsWith("00   "));
}

QTEST_GUILESS_MAIN(TstCrawl)
#include "tst_crawl.moc"
