#include <QtTest>

#include "app/win_gathro.h"
#include "support/gathro_job.h"
#include "support/http_server.h"

#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>

// Jobs of the built program killed with SIGKILL at random moments, again and again in the
// same folder. Whatever moment the kill hits, the files on disk must stay usable: the
// whole records of the link table intact, the settings file the old one or the new one,
// the queue file whole but for its last record; and the next start shows the table and,
// left alone, runs the job to the same end as a job that was never disturbed.
class TstKillSafety : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void killedJobsLeaveUsableFiles();

private:
    QString Root() const { return m_server.url(QStringLiteral("/k/0.html")).toString(); }
    QByteArray NewSettings() const { return JobFiles::Settings(Root(), QStringLiteral("3"), QStringLiteral("test.lzh")); }
    void CheckKilledState(const QString &dir, const QByteArray &settingsBefore);
    void CheckTheWindowShowsTheTable(const QString &dir);

    TestHttpServer m_server;
    QByteArray m_reference; // the table of an undisturbed job
    QByteArray m_referenceQueue;
};

namespace {
constexpr quint32 Seed = 20000712;
constexpr int Pages = 8000;
constexpr int LinksPerPage = 30;
constexpr int Kills = 8;
} // namespace

void TstKillSafety::initTestCase()
{
    QVERIFY(m_server.listen());
    qInfo("random seed %u", Seed);
    // A site big enough to keep a job busy well beyond the latest kill: every page links
    // to 30 others and holds one target.
    QRandomGenerator site(Seed);
    for (int p = 0; p < Pages; ++p) {
        QByteArray html = "<html><body><h1>page " + QByteArray::number(p) + "</h1>\r\n";
        for (int i = 0; i < LinksPerPage; ++i)
            html += "<a href=\"" + QByteArray::number(site.bounded(Pages)) + ".html\">link</a>\r\n";
        html += "<a href=\"pic" + QByteArray::number(p) + ".jpg\">picture</a></body></html>\r\n";
        m_server.setResponse(QStringLiteral("/k/%1.html").arg(p), TestHttpServer::Response::ok(html));
    }

    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.path() + QStringLiteral("/lst")));
    QVERIFY(JobFiles::Write(dir.path() + QStringLiteral("/lst/opt.lst"), NewSettings()));
    QVERIFY(JobFiles::Write(dir.path() + QStringLiteral("/lst/xURL.lst"), QByteArray()));
    GathroJob job(dir.path());
    const QString failed = job.runToEnd({QStringLiteral("--start")}, 300000);
    QVERIFY2(failed.isEmpty(), qPrintable(QStringLiteral("the undisturbed job: ") + failed));
    qInfo("an undisturbed job takes %lld ms", job.elapsedMs());
    QVERIFY2(job.elapsedMs() > 1200, "the site is too small to be killed in the middle of a job");
    m_reference = JobFiles::Read(dir.path() + QStringLiteral("/lst/URL.lst"));
    m_referenceQueue = JobFiles::Read(dir.path() + QStringLiteral("/lst/def.wrg"));
    QVERIFY(JobFiles::LinkTableFault(m_reference).isEmpty());
    QVERIFY(m_reference.size() / 160 > Pages);
}

void TstKillSafety::CheckKilledState(const QString &dir, const QByteArray &settingsBefore)
{
    const QString lst = dir + QStringLiteral("/lst/");
    const QByteArray table = JobFiles::Read(lst + QStringLiteral("URL.lst"));
    const QString tableFault = JobFiles::LinkTableFault(table, true);
    QVERIFY2(tableFault.isEmpty(), qPrintable(tableFault));
    // Every whole record is one the undisturbed job also wrote, in the same place.
    const QStringList urls = JobFiles::TableUrls(table);
    const QStringList want = JobFiles::TableUrls(m_reference);
    for (qsizetype i = 0; i < urls.size(); ++i) {
        QVERIFY2(i < want.size() && urls.at(i) == want.at(i),
                 qPrintable(QStringLiteral("record %1: %2").arg(i + 1).arg(urls.at(i))));
    }

    const QByteArray settings = JobFiles::Read(lst + QStringLiteral("opt.lst"));
    QVERIFY2(settings == settingsBefore || settings == NewSettings(),
             qPrintable(QStringLiteral("settings file of %1 bytes is neither the old nor the new one").arg(settings.size())));

    const QByteArray queue = JobFiles::Read(lst + QStringLiteral("def.wrg"));
    const QString queueFault = JobFiles::QueueFileFault(queue, true);
    QVERIFY2(queueFault.isEmpty(), qPrintable(queueFault));
    QVERIFY2(m_referenceQueue.startsWith(queue), "the queue file is no beginning of the undisturbed job's");
}

void TstKillSafety::CheckTheWindowShowsTheTable(const QString &dir)
{
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir);
    const QByteArray table = JobFiles::Read(QStringLiteral("lst/URL.lst"));
    {
        Gathro window;
        window.Form_Load();
        QCOMPARE(window.panelText(2), QString::number(table.size() / 160));
        auto *view = window.findChild<QPlainTextEdit *>(QStringLiteral("WordsOr"));
        QVERIFY(view);
        QByteArray whole = table.left(table.size() / 160 * 160);
        whole.replace("\r\n", "\n");
        QVERIFY(view->toPlainText().startsWith(QString::fromLatin1(whole)));
    }
    QDir::setCurrent(before);
}

void TstKillSafety::killedJobsLeaveUsableFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString lst = dir.path() + QStringLiteral("/lst/");
    QVERIFY(QDir().mkpath(lst));
    // The settings a user saved before: another root URL, blanks that the save trims.
    QVERIFY(JobFiles::Write(lst + QStringLiteral("opt.lst"),
                            JobFiles::Settings(QStringLiteral("http://old.example.jp/"), QStringLiteral("3"),
                                               QStringLiteral(" test.lzh "))));
    QVERIFY(JobFiles::Write(lst + QStringLiteral("xURL.lst"), QByteArray()));

    QRandomGenerator moments(Seed);
    int killedMidJob = 0;
    for (int k = 0; k < Kills; ++k) {
        const QByteArray settingsBefore = JobFiles::Read(lst + QStringLiteral("opt.lst"));
        const int delay = 50 + int(moments.bounded(751));
        GathroJob job(dir.path(), GathroJob::Memory::Sampled);
        job.start({QStringLiteral("--start"), Root()});
        QVERIFY(job.running());
        QTest::qWait(delay); // the moment of the kill; the server answers meanwhile
        const bool wasRunning = job.running();
        job.kill();
        killedMidJob += wasRunning ? 1 : 0;
        qInfo("kill %d after %d ms: %lld bytes of table, %lld bytes of queue", k + 1, delay,
              qint64(JobFiles::Read(lst + QStringLiteral("URL.lst")).size()),
              qint64(JobFiles::Read(lst + QStringLiteral("def.wrg")).size()));
        CheckKilledState(dir.path(), settingsBefore);
        if (QTest::currentTestFailed())
            return;
        CheckTheWindowShowsTheTable(dir.path());
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(killedMidJob, Kills);

    // Left alone, the next start runs the job to the very end of an undisturbed one.
    GathroJob job(dir.path());
    const QString failed = job.runToEnd({QStringLiteral("--start")}, 300000);
    QVERIFY2(failed.isEmpty(), qPrintable(QStringLiteral("the job after the kills: ") + failed));
    QCOMPARE(JobFiles::Read(lst + QStringLiteral("URL.lst")), m_reference);
    QCOMPARE(JobFiles::Read(lst + QStringLiteral("def.wrg")), m_referenceQueue);
    QCOMPARE(JobFiles::Read(lst + QStringLiteral("opt.lst")), NewSettings());
    CheckTheWindowShowsTheTable(dir.path());
}

QTEST_MAIN(TstKillSafety)
#include "tst_kill_safety.moc"
