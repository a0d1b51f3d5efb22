#include <QtTest>

#include <atomic>
#include <thread>

#include "support/window_workdir.h"

#include "app/win_gathro.h"
#include "app/win_windows.h"
#include "fetch/inet_model.h"
#include "fetch/lib_sjis.h"
#include "links/def_link.h"
#include "settings/def_opt.h"
#include "settings/win_msgbox.h"
#include "settings/win_opt.h"
#include "support/files.h"
#include "support/gathro_job.h"
#include "support/http_server.h"
#include "util/paths.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

namespace {

const QByteArray &Header = JobFiles::QueueHeader;
using JobFiles::Record;

// The number of records of a well-formed link table, or -1 after naming its fault.
int VerifyTable(const QByteArray &table)
{
    const QString fault = JobFiles::LinkTableFault(table);
    if (!fault.isEmpty()) {
        qWarning("link table: %s", qPrintable(fault));
        return -1;
    }
    return int(table.size() / 160);
}

// The number of entries of a well-formed queue file, or -1 after naming its fault.
int VerifyQueue(const QByteArray &queue)
{
    const QString fault = JobFiles::QueueFileFault(queue);
    if (!fault.isEmpty()) {
        qWarning("queue file: %s", qPrintable(fault));
        return -1;
    }
    return int((queue.count('\n') - 1) / 13);
}

QByteArray QueueRecord(int n)
{
    const QByteArray url = "http://h/" + QByteArray::number(n) + ".jpg";
    return ";\r\nInfo=\r\nRefererStr=http://h/\r\nStoreIn=d\\h\\\r\nSaveAs=\r\nAdvanced=0\r\nLogin=0\r\n"
           "Password=\r\nUserName=\r\n_RemoteFileSize=-1\r\n_State=0\r\n_RealFileName=d\\h\\"
           + QByteArray::number(n) + ".jpg\r\nUrl=" + url + "\r\n";
}

// Runs step on every turn of the event loop (a zero timer), as long as the test lives.
class Ticker
{
public:
    explicit Ticker(std::function<void()> step)
    {
        QObject::connect(&m_timer, &QTimer::timeout, std::move(step));
        m_timer.start(0);
    }

private:
    QTimer m_timer;
};

} // namespace

// Buttons pressed, windows closed and options changed while a job runs on its thread, and
// the job's appends while the queue file is split.
class TstReentry : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void actionsDuringAJob_data();
    void actionsDuringAJob();
    void appendsDuringTheSplit();
    void endlessFramesStayLiveAndEndOnClose();

private:
    TestHttpServer m_server;
    PerTest<WindowWorkDir> m_dir;
    int m_bigLinks = 0;
};

void TstReentry::initTestCase()
{
    QVERIFY(m_server.listen());
    // As many links as fit in a page the fetch takes whole (200000 bytes).
    QByteArray big;
    for (int i = 0; big.size() < 190000; ++i) {
        big += "<a href=\"" + QByteArray::number(i, 36) + ".h\">\n";
        ++m_bigLinks;
    }
    m_server.setResponse(QStringLiteral("/big.html"), TestHttpServer::Response::ok(big));
    // Every frame page names the next one: the table grows as long as the walk goes on.
    for (int i = 0; i < 500; ++i) {
        m_server.setResponse(QStringLiteral("/f%1.html").arg(i),
                             TestHttpServer::Response::ok("<frame src=\"f" + QByteArray::number(i + 1) + ".html\">"));
    }
}

void TstReentry::init()
{
    QVERIFY(m_dir.enter());
    QString error;
    QVERIFY(Paths::EnsureLstFiles(&error));
}

void TstReentry::cleanup()
{
    m_dir.leave();
}

void TstReentry::actionsDuringAJob_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("start pressed") << "start";
    QTest::newRow("Skip pressed") << "skip";
    QTest::newRow("split pressed") << "split";
    QTest::newRow("options changed and saved") << "options";
    QTest::newRow("options window closed") << "close options";
    QTest::newRow("main window closed") << "close main";
}

void TstReentry::actionsDuringAJob()
{
    QFETCH(QString, action);
    Gathro w;
    w.Form_Load();
    QSignalSpy unloaded(&w, &Gathro::unloaded);
    QSignalSpy ended(&w, &Gathro::jobEnded);
    Opt().URLroot = m_server.url(QStringLiteral("/big.html")).toString();
    Opt().ck_level = QStringLiteral("1");
    bool acted = false;
    Ticker ticker([&] {
        if (w.Ending() || w.panelText(3) != QStringLiteral("巡回ﾌｧｲﾙに追加"))
            return;
        if (acted) {
            // The walk over thousands of dead links is not the point: end the program.
            w.close();
            return;
        }
        acted = true;
        if (action == QLatin1String("start")) {
            MessageBoxSeam::setNextAnswer(true);
            w.start_Click();
        } else if (action == QLatin1String("skip")) {
            w.job().Skip();
        } else if (action == QLatin1String("split")) {
            opt::instance()->c_split_Click();
        } else if (action == QLatin1String("options")) {
            Opt().ck_level = QStringLiteral("0");
            opt::instance()->c_save_Click();
        } else if (action == QLatin1String("close options")) {
            opt::instance()->close();
        } else {
            w.close();
        }
    });
    MessageBoxSeam::setNextAnswer(true);
    w.start_Click();
    QVERIFY(ended.wait(60000));
    QVERIFY(acted);
    QCOMPARE(unloaded.count(), 1);
    QVERIFY(w.panelText(3) != QStringLiteral("終了"));
    // The root and every link of the page, each once, in whole records.
    QCOMPARE(VerifyTable(ReadOrMissing(Paths::LinkTable())), 1 + m_bigLinks);
    QVERIFY(VerifyQueue(ReadOrMissing(QStringLiteral("lst/def.wrg"))) >= 0);
    if (action == QLatin1String("start")) {
        QCOMPARE(ShownWarnings().size(), 1);
        QVERIFY(ShownWarnings().first().contains(QStringLiteral("巡回中です")));
    } else {
        QCOMPARE(ShownWarnings(), QStringList());
    }
    if (action == QLatin1String("options"))
        QVERIFY(ReadOrMissing(Paths::SettingsFile()).contains("\r\n0\r\nTrue\r\n"));
    if (action == QLatin1String("split"))
        QCOMPARE(ReadOrMissing(QStringLiteral("lst/def01.wrg")), Header);
}

void TstReentry::appendsDuringTheSplit()
{
    // A job appends on its own thread while the options window splits the file: every
    // part holds whole entries, and the entries are the file's, once each.
    QByteArray queue = Header;
    for (int i = 0; i < 3000; ++i)
        queue += QueueRecord(i);
    QVERIFY(TryWrite(QStringLiteral("lst/def.wrg"), queue));
    Opt().c_splitL = QStringLiteral("1000");
    const Options options = Opt();
    std::atomic<bool> go = false;
    std::atomic<int> appended = 0;
    std::thread appender([&] {
        while (!go)
            std::this_thread::yield();
        QString error;
        for (int i = 0; i < 200; ++i) {
            if (Def_Opt::AppendQueueEntries(options, QStringLiteral("http://h/a.jpg\r\n"), QStringLiteral("http://h/"),
                                            &error))
                ++appended;
        }
    });
    QStringList reports;
    go = true;
    Def_Opt::SplitQueueFile([&reports](const QString &text) { reports << text; });
    appender.join();
    QCOMPARE(appended.load(), 200);
    QCOMPARE(reports.last(), QStringLiteral("Done"));
    int total = 0;
    for (int k = 1; k <= 99; ++k) {
        const QString part = QStringLiteral("lst/def%1.wrg").arg(k, 2, 10, QLatin1Char('0'));
        if (!QFileInfo::exists(part))
            break;
        const int n = VerifyQueue(ReadOrMissing(part));
        QVERIFY2(n >= 0, qPrintable(part));
        total += n;
    }
    // The split read the file as it stood when it began or after some appends, never a
    // half-written entry.
    QVERIFY2(total >= 3000 && total <= 3200, qPrintable(QString::number(total)));
    QCOMPARE(VerifyQueue(ReadOrMissing(QStringLiteral("lst/def.wrg"))), 3200);
}

void TstReentry::endlessFramesStayLiveAndEndOnClose()
{
    Gathro w;
    w.Form_Load();
    QSignalSpy unloaded(&w, &Gathro::unloaded);
    Opt().URLroot = m_server.url(QStringLiteral("/f0.html")).toString();
    Opt().ck_level = QStringLiteral("0");
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, &w, [&] {
        ++ticks;
        if (Def_Link::LinkCount() >= 30)
            w.close();
    });
    timer.start(5);
    QSignalSpy ended(&w, &Gathro::jobEnded);
    MessageBoxSeam::setNextAnswer(true);
    w.start_Click();
    QVERIFY(ended.wait(60000));
    QVERIFY(ticks > 0);
    QCOMPARE(unloaded.count(), 1);
    QVERIFY(w.panelText(3) != QStringLiteral("終了"));
    const int count = VerifyTable(ReadOrMissing(Paths::LinkTable()));
    QVERIFY2(count >= 30 && count < 100, qPrintable(QString::number(count)));
    // Frames stay at the level of their page.
    QVERIFY(ReadOrMissing(Paths::LinkTable()).endsWith(Record('0', 0, m_server.url(QStringLiteral("/f%1.html").arg(count - 1)).toString().toLatin1())));
}

QTEST_MAIN(TstReentry)
#include "tst_reentry.moc"
