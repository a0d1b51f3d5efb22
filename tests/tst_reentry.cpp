#include <QtTest>

#include "support/window_workdir.h"

#include "app/win_gathro.h"
#include "app/win_windows.h"
#include "fetch/inet_model.h"
#include "fetch/lib_sjis.h"
#include "links/def_link.h"
#include "settings/def_opt.h"
#include "settings/win_msgbox.h"
#include "settings/win_opt.h"
#include "support/http_server.h"
#include "util/paths.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

namespace {

const QByteArray Header = "; Created by ReGet Free (jp) version 1.6 (build 447)\r\n";

QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray Record(char status, int level, const QByteArray &url)
{
    return QByteArray(1, status) + QByteArray::number(level).leftJustified(4, ' ') + url.leftJustified(135, ' ')
           + QByteArray(18, ' ') + "\r\n";
}

// Whole records only, each one as the table writes them; returns the number of records.
int VerifyTable(const QByteArray &table)
{
    if (table.size() % 160 != 0)
        return -1;
    for (qsizetype at = 0; at < table.size(); at += 160) {
        const QByteArray r = table.mid(at, 160);
        if ((r.at(0) != '0' && r.at(0) != '5') || !r.endsWith("\r\n") || r.mid(140, 18) != QByteArray(18, ' '))
            return -1;
    }
    return int(table.size() / 160);
}

// A header line, then 13-line records that each begin with ";"; returns the number of
// records, or -1.
int VerifyQueue(const QByteArray &queue)
{
    if (!queue.startsWith(Header) || !queue.endsWith("\r\n"))
        return -1;
    const QList<QByteArray> lines = queue.chopped(2).split('\n');
    if ((lines.size() - 1) % 13 != 0)
        return -1;
    for (qsizetype i = 1; i < lines.size(); i += 13) {
        if (lines.at(i) != ";\r")
            return -1;
    }
    return int((lines.size() - 1) / 13);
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

// Buttons pressed, windows closed and options changed while the program is inside a long
// step that yields to the user interface.
class TstReentry : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void actionsDuringAddLinks_data();
    void actionsDuringAddLinks();
    void tableChangedDuringIsListed_data();
    void tableChangedDuringIsListed();
    void actionsDuringAConversion();
    void actionsDuringTheSplit_data();
    void actionsDuringTheSplit();
    void endlessFramesStayLiveAndEndOnClose();

private:
    QStringList Warnings() const;
    TestHttpServer m_server;
    std::unique_ptr<WindowWorkDir> m_dir;
    int m_bigLinks = 0;
};

QStringList TstReentry::Warnings() const
{
    QStringList out;
    for (const MessageBoxSeam::Shown &m : MessageBoxSeam::shown()) {
        if (m.kind == QLatin1String("warning"))
            out << m.text;
    }
    return out;
}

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
    m_dir = std::make_unique<WindowWorkDir>();
    QVERIFY(m_dir->isValid());
    QString error;
    QVERIFY(Paths::EnsureLstFiles(&error));
}

void TstReentry::cleanup()
{
    m_dir.reset();
}

void TstReentry::actionsDuringAddLinks_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("start pressed") << "start";
    QTest::newRow("Skip pressed") << "skip";
    QTest::newRow("split pressed") << "split";
    QTest::newRow("options changed and saved") << "options";
    QTest::newRow("options window closed") << "close options";
    QTest::newRow("main window closed") << "close main";
}

void TstReentry::actionsDuringAddLinks()
{
    QFETCH(QString, action);
    Gathro w;
    w.Form_Load();
    QSignalSpy unloaded(&w, &Gathro::unloaded);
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
            InetModel::instance()->Skip_Click();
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
    QVERIFY(acted);
    QCOMPARE(unloaded.count(), 1);
    QVERIFY(w.panelText(3) != QStringLiteral("終了"));
    // The root and every link of the page, each once, in whole records.
    QCOMPARE(VerifyTable(Read(Paths::LinkTable())), 1 + m_bigLinks);
    QVERIFY(VerifyQueue(Read(QStringLiteral("lst/def.wrg"))) >= 0);
    if (action == QLatin1String("start")) {
        QCOMPARE(Warnings().size(), 1);
        QVERIFY(Warnings().first().contains(QStringLiteral("巡回中です")));
    } else {
        QCOMPARE(Warnings(), QStringList());
    }
    if (action == QLatin1String("options"))
        QVERIFY(Read(Paths::SettingsFile()).contains("\r\n0\r\nTrue\r\n"));
    if (action == QLatin1String("split"))
        QCOMPARE(Read(QStringLiteral("lst/def01.wrg")), Header);
}

void TstReentry::tableChangedDuringIsListed_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("table emptied and reseeded") << "seed";
    QTest::newRow("record appended") << "append";
}

void TstReentry::tableChangedDuringIsListed()
{
    QFETCH(QString, change);
    // Enough records that the scan takes several time slices.
    QByteArray table;
    const QByteArray one = Record('0', 1, "http://h/same.html");
    table.reserve(one.size() * 300000);
    for (int i = 0; i < 300000; ++i)
        table += one;
    QVERIFY(Write(Paths::LinkTable(), table));
    int changes = 0;
    Ticker ticker([&] {
        if (changes++)
            return;
        if (change == QLatin1String("seed")) {
            Opt().URLroot = QStringLiteral("http://h/new/");
            QString error;
            QVERIFY(Def_Opt::SeedLinkTable(&error));
        } else {
            Def_Link::AppendLink(QStringLiteral("http://h/added.html"), 2);
        }
    });
    QVERIFY(!Def_Link::IsListed(QStringLiteral("http://h/absent.html")));
    QVERIFY(changes > 0);
    const QByteArray after = Read(Paths::LinkTable());
    if (change == QLatin1String("seed")) {
        QCOMPARE(after, Record('0', 0, "http://h/new/"));
    } else {
        QCOMPARE(after.size(), table.size() + 160);
        QVERIFY(after.endsWith(Record('0', 2, "http://h/added.html")));
    }
}

void TstReentry::actionsDuringAConversion()
{
    // EUC-JP "あ" (A4 A2) over 5 MB; as text it is that many "あ".
    const QByteArray euc = QByteArray("\xA4\xA2").repeated(2500000);
    Gathro w;
    w.Form_Load();
    QSignalSpy unloaded(&w, &Gathro::unloaded);
    int ticks = 0;
    QString nested;
    Ticker ticker([&] {
        if (++ticks == 1) {
            // A second conversion inside the first: ISO-2022-JP "い" (ESC $ B 24 24 ESC ( B).
            nested = Lib_sjis::ToSjis(QByteArray("x\x1B$B$$\x1B(By"));
            w.close();
        }
    });
    const QString text = Lib_sjis::ToSjis(euc);
    QVERIFY(ticks > 0);
    QCOMPARE(nested, QStringLiteral("xいy"));
    QCOMPARE(unloaded.count(), 1);
    QCOMPARE(text.size(), qsizetype(2500000));
    QCOMPARE(text, QString(2500000, QChar(0x3042)));
}

void TstReentry::actionsDuringTheSplit_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("records");      // records in all parts together
    QTest::newRow("start pressed") << "start" << 3000;
    QTest::newRow("split pressed again") << "split" << 3000;
    QTest::newRow("options window closed") << "close options" << 3000;
    QTest::newRow("part size changed") << "size" << 3000;
    QTest::newRow("the walk appends targets") << "append" << 3002;
}

void TstReentry::actionsDuringTheSplit()
{
    QFETCH(QString, action);
    QFETCH(int, records);
    QByteArray queue = Header;
    for (int i = 0; i < 3000; ++i)
        queue += QueueRecord(i);
    QVERIFY(Write(QStringLiteral("lst/def.wrg"), queue));
    QVERIFY(Write(QStringLiteral("lst/URL.lst"), Record('5', 0, "http://h/")));
    Opt().c_splitL = QStringLiteral("1000");
    Gathro w;
    w.Form_Load();
    Opt().c_splitL = QStringLiteral("1000");
    opt *options = opt::instance();
    QPointer<QLabel> label = options->findChild<QLabel *>(QStringLiteral("c_split2"));
    bool acted = false;
    Ticker ticker([&] {
        if (acted || !Def_Opt::SplitRunning())
            return;
        acted = true;
        if (action == QLatin1String("start")) {
            MessageBoxSeam::setNextAnswer(true);
            w.start_Click();
        } else if (action == QLatin1String("split")) {
            options->c_split_Click();
        } else if (action == QLatin1String("close options")) {
            options->close();
        } else if (action == QLatin1String("size")) {
            Opt().c_splitL = QStringLiteral("700");
        } else {
            QString error;
            QVERIFY(Def_Opt::AppendQueueEntries(QStringLiteral("http://h/a.jpg\r\nhttp://h/b.jpg\r\n"),
                                                QStringLiteral("http://h/"), &error));
        }
    });
    options->c_split_Click();
    QVERIFY(acted);
    QVERIFY(!Def_Opt::SplitRunning());
    int total = 0;
    for (int k = 1; k <= 99; ++k) {
        const QString part = QStringLiteral("lst/def%1.wrg").arg(k, 2, 10, QLatin1Char('0'));
        if (!QFileInfo::exists(part))
            break;
        const int n = VerifyQueue(Read(part));
        QVERIFY2(n >= 0, qPrintable(part));
        total += n;
    }
    QCOMPARE(total, records);
    if (label)
        QCOMPARE(label->text(), QStringLiteral("Done"));
    if (action == QLatin1String("start")) {
        QCOMPARE(Warnings().size(), 1);
        QCOMPARE(Read(QStringLiteral("lst/URL.lst")), Record('5', 0, "http://h/"));
        QCOMPARE(Read(QStringLiteral("lst/def.wrg")), queue);
    }
    if (action == QLatin1String("size")) // 1000 records went into part 01 before the change
        QCOMPARE(VerifyQueue(Read(QStringLiteral("lst/def02.wrg"))), 700);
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
    MessageBoxSeam::setNextAnswer(true);
    w.start_Click();
    QVERIFY(ticks > 0);
    QCOMPARE(unloaded.count(), 1);
    QVERIFY(w.panelText(3) != QStringLiteral("終了"));
    const int count = VerifyTable(Read(Paths::LinkTable()));
    QVERIFY2(count >= 30 && count < 100, qPrintable(QString::number(count)));
    // Frames stay at the level of their page.
    QVERIFY(Read(Paths::LinkTable()).endsWith(Record('0', 0, m_server.url(QStringLiteral("/f%1.html").arg(count - 1)).toString().toLatin1())));
}

QTEST_MAIN(TstReentry)
#include "tst_reentry.moc"
