#include <QtTest>

#include "support/window_workdir.h"

#include "app/win_gathro.h"
#include "app/job_log.h"
#include "settings/win_msgbox.h"
#include "app/win_windows.h"
#include "fetch/inet_model.h"
#include "settings/def_opt.h"
#include "util/lib_string.h"
#include "util/paths.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <memory>

// The main window in a working directory of its own, with answers to its questions
// given by the test instead of a dialog.
class TstWinGathro : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void controls_data();
    void controls();
    void statusPanelsAreLabelled();
    void wordsOrStretchesByTwips_data();
    void wordsOrStretchesByTwips();
    void captionEndsWithCurrentDirectory();
    void startUpCreatesMissingListFiles();
    void fetchLimitsAfterStartUp();
    void cancelLeavesEveryFileUntouched();
    void emptyRootIsAFailedRootPage();
    void excludedRootEndsTheWalkAtOnce();
    void rootIsStoredWithoutBlanks();
    void togglesShowAndHide();
    void imageOpensHomePage();

private:
    static QByteArray Read(const QString &path);
    static void Write(const QString &path, const QByteArray &bytes);
    std::unique_ptr<WindowWorkDir> m_dir;
    QStringList Shown() const;
};

QByteArray TstWinGathro::Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void TstWinGathro::Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList TstWinGathro::Shown() const
{
    QStringList out;
    for (const MessageBoxSeam::Shown &m : MessageBoxSeam::shown())
        out << m.kind + QLatin1Char('|') + m.title + QLatin1Char('|') + m.text;
    return out;
}

void TstWinGathro::init()
{
    m_dir = std::make_unique<WindowWorkDir>();
    QVERIFY(m_dir->isValid());
}

void TstWinGathro::cleanup()
{
    m_dir.reset();
}

void TstWinGathro::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("start") << "start" << "start" << "新規ｽﾀｰﾄする、ﾘｽﾄﾌｧｲﾙをｸﾘｱします";
    QTest::newRow("optCL") << "optCL" << "options" << "ｵﾌﾟｼｮﾝの設定";
    QTest::newRow("inetCL") << "inetCL" << "inet" << "inet ﾓﾆﾀｰ画面の表示 ｲﾝﾀｰﾈｯﾄｱｸｾｽ";
    QTest::newRow("ripCL") << "ripCL" << "rip" << "rip ﾓﾆﾀｰ画面の表示 htmlの解析抽出";
}

void TstWinGathro::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, tooltip);
    Gathro w;
    auto *button = w.findChild<QPushButton *>(name);
    QVERIFY(button);
    QCOMPARE(button->text(), caption);
    QCOMPARE(button->toolTip(), tooltip);
}

void TstWinGathro::statusPanelsAreLabelled()
{
    Gathro w;
    QVERIFY(w.findChild<QStatusBar *>(QStringLiteral("Status1")));
    auto *root = w.findChild<QLineEdit *>(QStringLiteral("URLroot"));
    QVERIFY(root);
    QCOMPARE(root->text(), QStringLiteral("http://"));
    auto *view = w.findChild<QPlainTextEdit *>(QStringLiteral("WordsOr"));
    QVERIFY(view);
    QCOMPARE(view->toolTip(), QStringLiteral("検索キー（orモード）"));
    QCOMPARE(view->toPlainText(), QStringLiteral("ファイルからロード"));
    QCOMPARE(w.findChild<QLabel *>(QStringLiteral("Panel1"))->toolTip(), QStringLiteral("ﾀｰｹﾞｯﾄの抽出数"));
    QCOMPARE(w.findChild<QLabel *>(QStringLiteral("Panel2"))->toolTip(), QStringLiteral("処理数/URL数"));
    QCOMPARE(w.findChild<QLabel *>(QStringLiteral("Panel3"))->toolTip(), QStringLiteral("状態"));
    w.SetStatus(1, QString::number(63));
    QCOMPARE(w.panelText(1), QStringLiteral("63"));
}

void TstWinGathro::wordsOrStretchesByTwips_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("design size") << 6420 << 2100 << QSize(5480, 1420);
    QTest::newRow("narrower than the margin stays positive") << 600 << 2100 << QSize(340, 1420);
    QTest::newRow("lower than the margin stays positive") << 6420 << 300 << QSize(5480, 380);
}

void TstWinGathro::wordsOrStretchesByTwips()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QSize, expected);
    QCOMPARE(Gathro::WordsOrSize(width, height), expected);
}

void TstWinGathro::captionEndsWithCurrentDirectory()
{
    Gathro w;
    w.show();
    const QString expected = QStringLiteral("Gathro ver.000712 << ") + QDir::toNativeSeparators(QDir::currentPath());
    QCOMPARE(w.windowTitle(), expected);
    w.resize(300, 100);
    QCOMPARE(w.windowTitle(), expected);
    auto *view = w.findChild<QPlainTextEdit *>(QStringLiteral("WordsOr"));
    // 300 px = 4500 twips, less 940, at 15 twips a pixel.
    QCOMPARE(view->width(), qRound((4500 - 940) / 15.0));
}

void TstWinGathro::startUpCreatesMissingListFiles()
{
    QDir(QStringLiteral("lst")).removeRecursively();
    Gathro w;
    w.Form_Load();
    QVERIFY(QFileInfo(QStringLiteral("lst/URL.lst")).isFile());
    QVERIFY(QFileInfo(QStringLiteral("lst/xURL.lst")).isFile());
    QCOMPARE(w.panelText(2), QStringLiteral("0"));
    QVERIFY(Shown().isEmpty());
}

void TstWinGathro::fetchLimitsAfterStartUp()
{
    Gathro w;
    InetModel *inet = InetModel::instance();
    inet->setDataMax(QStringLiteral("1024"));
    inet->setRetry(QStringLiteral("1"));
    inet->setTimeout(QStringLiteral("5"));
    w.Form_Load();
    QCOMPARE(inet->DataMax, QStringLiteral("200000"));
    QCOMPARE(inet->retry, QStringLiteral("4"));
    QCOMPARE(inet->timeout, QStringLiteral("60"));
}

void TstWinGathro::cancelLeavesEveryFileUntouched()
{
    const QByteArray table = QByteArray("5") + "1   " + QByteArray("http://h/a.html").leftJustified(135, ' ')
                             + QByteArray(18, ' ') + "\r\n";
    Write(QStringLiteral("lst/URL.lst"), table);
    Write(QStringLiteral("lst/xURL.lst"), "ad\r\n");
    Write(QStringLiteral("lst/def.wrg"), "; queue of the last job\r\n");
    Gathro w;
    w.Form_Load();
    const QByteArray settings = Read(QStringLiteral("lst/opt.lst"));
    w.findChild<QLineEdit *>(QStringLiteral("URLroot"))->setText(QStringLiteral("http://changed/"));
    Opt().ck_level = QStringLiteral("7");
    MessageBoxSeam::setNextAnswer(false);
    w.start_Click();
    QCOMPARE(Shown(), QStringList{QStringLiteral("question|ｽﾀｰﾄ確認|新規ｽﾀｰﾄ、前回のﾘｽﾄﾌｧｲﾙをｸﾘｱします")});
    QCOMPARE(Read(QStringLiteral("lst/URL.lst")), table);
    QCOMPARE(Read(QStringLiteral("lst/def.wrg")), QByteArray("; queue of the last job\r\n"));
    QCOMPARE(Read(QStringLiteral("lst/opt.lst")), settings);
    QCOMPARE(w.panelText(2), QStringLiteral("1"));
}

void TstWinGathro::emptyRootIsAFailedRootPage()
{
    Gathro w;
    w.Form_Load();
    QSignalSpy ended(&w, &Gathro::jobEnded);
    Opt().URLroot = QStringLiteral("   ");
    MessageBoxSeam::setNextAnswer(true);
    w.start_Click();
    QVERIFY(ended.wait(20000));
    const auto result = ended.at(0).at(0).value<Crawler::Result>();
    QVERIFY(result.rootFailed);
    QCOMPARE(w.panelText(3), QStringLiteral("終了"));
    // One record with an empty URL, walked as a page that failed: it is no address.
    const QByteArray expected = QByteArray("5") + "0   " + QByteArray(135, ' ') + QByteArray(18, ' ') + "\r\n";
    QCOMPARE(Read(QStringLiteral("lst/URL.lst")), expected);
    QCOMPARE(Read(QStringLiteral("lst/def.wrg")),
             QByteArray("; Created by ReGet Free (jp) version 1.6 (build 447)\r\n"));
    const JobLog::Contents log = JobLog::Read(Paths::JobLog());
    QCOMPARE(log.pages.size(), 1);
    QVERIFY(!log.pages.at(0).delivered);
    QCOMPARE(log.pages.at(0).detail, QStringLiteral("bad address"));
}

void TstWinGathro::excludedRootEndsTheWalkAtOnce()
{
    Write(QStringLiteral("lst/xURL.lst"), "forbidden\r\n");
    Gathro w;
    w.Form_Load();
    QSignalSpy unloaded(&w, &Gathro::unloaded);
    Opt().URLroot = QStringLiteral("http://127.0.0.1:1/forbidden/index.html");
    MessageBoxSeam::setNextAnswer(true);
    w.start_Click();
    QTRY_COMPARE_WITH_TIMEOUT(unloaded.count(), 1, 20000);
    QCOMPARE(w.panelText(3), QStringLiteral("終了"));
    QCOMPARE(Read(QStringLiteral("lst/URL.lst")), QByteArray());
    // The settings were saved before the job began, root URL first.
    QVERIFY(Read(QStringLiteral("lst/opt.lst")).startsWith("http://127.0.0.1:1/forbidden/index.html\r\n"));
}

void TstWinGathro::rootIsStoredWithoutBlanks()
{
    Write(QStringLiteral("lst/xURL.lst"), "index\r\n");
    Gathro w;
    w.Form_Load();
    Opt().URLroot = QStringLiteral("  http://127.0.0.1:1/a.html  ");
    QString error;
    QVERIFY(Def_Opt::SeedLinkTable(Opt().URLroot, &error));
    const QByteArray expected = QByteArray("0") + "0   " + QByteArray("http://127.0.0.1:1/a.html").leftJustified(135, ' ')
                                + QByteArray(18, ' ') + "\r\n";
    QCOMPARE(Read(QStringLiteral("lst/URL.lst")), expected);
}

void TstWinGathro::togglesShowAndHide()
{
    Gathro w;
    w.Form_Load();
    w.optCL_Click();
    QWidget *options = Windows::Options(false);
    QVERIFY(options && options->isVisible());
    w.optCL_Click();
    QVERIFY(options->isHidden());
    QCOMPARE(Windows::Options(false), options); // hidden, not destroyed

    w.inetCL_Click();
    QVERIFY(Windows::Fetch(false)->isVisible());
    w.inetCL_Click();
    QVERIFY(Windows::Fetch(false)->isHidden());
    w.ripCL_Click();
    QVERIFY(Windows::Rules(false)->isVisible());
    w.ripCL_Click();
    QVERIFY(Windows::Rules(false)->isHidden());
}

void TstWinGathro::imageOpensHomePage()
{
    QList<QUrl> opened;
    Lib_string::SetOpener([&opened](const QUrl &url) {
        opened << url;
        return true;
    });
    Gathro w;
    w.Image1_Click();
    Lib_string::SetOpener({});
    QCOMPARE(opened, QList<QUrl>{QUrl(Gathro::HomePage)});
}

QTEST_MAIN(TstWinGathro)
#include "tst_win_gathro.moc"
