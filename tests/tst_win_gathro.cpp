/*
 * Exercises the main window Gathro, with each test inside a fresh working directory that init
 * enters and cleanup leaves through m_dir. Message boxes go through MessageBoxSeam, which records
 * every box shown and answers a question with the answer set by setNextAnswer; Shown flattens that
 * record for comparison. The tests cover captions, tooltips and the twip arithmetic of the layout,
 * then what Form_Load does to the list files and fetch limits. The rest are whole jobs against a
 * local TestHttpServer: each is started with start_Click after the shared Opt() is set, and
 * checked through the jobEnded and unloaded signals and the files it leaves.
 */
#include <QtTest>

#include "support/files.h"
#include "support/gathro_job.h"
#include "support/http_server.h"
#include "support/window_workdir.h"

#include "app/homepage.h"
#include "app/win_gathro.h"
#include "app/job_log.h"
#include "settings/win_msgbox.h"
#include "app/win_windows.h"
#include "app/win_why.h"
#include "fetch/inet_model.h"
#include "links/def_link.h"
#include "settings/def_opt.h"
#include "util/lib_string.h"
#include "util/paths.h"

#include <QLabel>
#include <QLineEdit>
#include <QDirIterator>
#include <QPlainTextEdit>
#include <QProgressBar>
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
    void readmeIsFoundBesideTheProgram_data();
    void readmeIsFoundBesideTheProgram();
    void missingReadmeIsSaid();
    void defaultSizeShowsTwentyRows();
    void minimumSizeKeepsControlsApart();
    void urlBoxAndViewGrowWithTheWindow();
    void keysAskToStart_data();
    void keysAskToStart();
    void shortcuts_data();
    void shortcuts();
    void stopKeysStopTheJob_data();
    void stopKeysStopTheJob();
    void stopThenResumeEndsLikeAnUndisturbedJob();
    void whyViewFollowsARunningJob();
    void keepWindowOpen_data();
    void keepWindowOpen();
    void reopenedFolderShowsTheLinkCountInPanelTwo();

private:
    // A file that cannot be opened reads as "<missing>", so it never compares equal to an expected
    // empty file.
    static QByteArray Read(const QString &path);
    // QVERIFY here returns only from this helper, but a failed open still fails the calling test.
    static void Write(const QString &path, const QByteArray &bytes);
    PerTest<WindowWorkDir> m_dir;
    // Each box the seam has recorded, as "kind|title|text", in the order the boxes were shown.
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
    // If entering fails, the test fails before it touches any file.
    QVERIFY(m_dir.enter());
}

void TstWinGathro::cleanup()
{
    m_dir.leave();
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
    // There is no Form_Load here: the constructor alone sets captions and tooltips.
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
    // panelText reads panel 1 back as exactly the text that was set.
    w.SetStatus(1, QString::number(63));
    QCOMPARE(w.panelText(1), QStringLiteral("63"));
}

void TstWinGathro::wordsOrStretchesByTwips_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QSize>("expected");
    // At the design size the view is 940 twips narrower and 680 twips lower than the window. The
    // other two rows are smaller than those margins and must still give positive sizes.
    QTest::newRow("design size") << 6420 << 2100 << QSize(5480, 1420);
    QTest::newRow("narrower than the margin stays positive") << 600 << 2100 << QSize(340, 1420);
    QTest::newRow("lower than the margin stays positive") << 6420 << 300 << QSize(5480, 380);
}

void TstWinGathro::wordsOrStretchesByTwips()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QSize, expected);
    // WordsOrSize is static, so its arithmetic is checked without a window.
    QCOMPARE(Gathro::WordsOrSize(width, height), expected);
}

void TstWinGathro::captionEndsWithCurrentDirectory()
{
    Gathro w;
    w.show();
    const QString expected = QStringLiteral("Gathro ver.000712 << ") + QDir::toNativeSeparators(QDir::currentPath());
    QCOMPARE(w.windowTitle(), expected);
    // A resize must not rewrite the caption, and the same resize sets the view width checked
    // below.
    w.resize(300, 100);
    QCOMPARE(w.windowTitle(), expected);
    auto *view = w.findChild<QPlainTextEdit *>(QStringLiteral("WordsOr"));
    // 300 px = 4500 twips, less 940, at 15 twips a pixel.
    QCOMPARE(view->width(), qRound((4500 - 940) / 15.0));
}

void TstWinGathro::startUpCreatesMissingListFiles()
{
    // With the list folder removed, Form_Load must create the link table and the exclusion list
    // itself, count zero records in panel 2 and show no box.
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
    // Whatever is set before Form_Load is replaced by it: a DataMax of 1024 becomes 200000, a
    // retry of 1 becomes 4 and a timeout of 5 becomes 60.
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
    // One 160-byte link-table record: a status byte, a four-byte field, the URL padded to 135
    // bytes, 18 blanks and CR LF (1 + 4 + 135 + 18 + 2).
    const QByteArray table = QByteArray("5") + "1   " + QByteArray("http://h/a.html").leftJustified(135, ' ')
                             + QByteArray(18, ' ') + "\r\n";
    Write(QStringLiteral("lst/URL.lst"), table);
    Write(QStringLiteral("lst/xURL.lst"), "ad\r\n");
    Write(QStringLiteral("lst/def.wrg"), "; queue of the last job\r\n");
    Gathro w;
    w.Form_Load();
    // Read after Form_Load, whose own writes are allowed, and before the edits below, which a
    // cancel must not save.
    const QByteArray settings = Read(QStringLiteral("lst/opt.lst"));
    w.findChild<QLineEdit *>(QStringLiteral("URLroot"))->setText(QStringLiteral("http://changed/"));
    Opt().ck_level = QStringLiteral("7");
    // The start question gets the answer no.
    MessageBoxSeam::setNextAnswer(false);
    w.start_Click();
    QCOMPARE(Shown(), QStringList{QStringLiteral("question|ｽﾀｰﾄ確認|新規ｽﾀｰﾄ、前回のﾘｽﾄﾌｧｲﾙをｸﾘｱします")});
    QCOMPARE(Read(QStringLiteral("lst/URL.lst")), table);
    QCOMPARE(Read(QStringLiteral("lst/def.wrg")), QByteArray("; queue of the last job\r\n"));
    QCOMPARE(Read(QStringLiteral("lst/opt.lst")), settings);
    // Panel 2 still shows the one record loaded at start-up.
    QCOMPARE(w.panelText(2), QStringLiteral("1"));
}

void TstWinGathro::emptyRootIsAFailedRootPage()
{
    Gathro w;
    w.Form_Load();
    // The spy is made before the start, so a job that ends quickly is not missed.
    QSignalSpy ended(&w, &Gathro::jobEnded);
    Opt().URLroot = QStringLiteral("   ");
    MessageBoxSeam::setNextAnswer(true);
    w.start_Click();
    QVERIFY(ended.wait(20000));
    // The job's Crawler::Result is the first argument of jobEnded.
    const auto result = ended.at(0).at(0).value<Crawler::Result>();
    QVERIFY(result.rootFailed);
    QCOMPARE(w.panelText(3), QStringLiteral("終了"));
    // One record with an empty URL, walked as a page that failed: it is no address.
    const QByteArray expected = QByteArray("5") + "0   " + QByteArray(135, ' ') + QByteArray(18, ' ') + "\r\n";
    QCOMPARE(Read(QStringLiteral("lst/URL.lst")), expected);
    // The queue file holds only its header line, because no target was found.
    QCOMPARE(Read(QStringLiteral("lst/def.wrg")),
             QByteArray("; Created by ReGet Free (jp) version 1.6 (build 447)\r\n"));
    const JobLog::Contents log = JobLog::Read(Paths::JobLog());
    QCOMPARE(log.pages.size(), 1);
    QVERIFY(!log.pages.at(0).delivered);
    QCOMPARE(log.pages.at(0).detail, QStringLiteral("bad address"));
}

void TstWinGathro::excludedRootEndsTheWalkAtOnce()
{
    // The exclusion word matches the root's own path.
    Write(QStringLiteral("lst/xURL.lst"), "forbidden\r\n");
    Gathro w;
    w.Form_Load();
    QSignalSpy unloaded(&w, &Gathro::unloaded);
    Opt().URLroot = QStringLiteral("http://127.0.0.1:1/forbidden/index.html");
    MessageBoxSeam::setNextAnswer(true);
    w.start_Click();
    // The window unloads once within 20000 ms and leaves the link table empty: not even the root
    // was recorded.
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
    // SeedLinkTable trims the blanks around the root, so the record holds the bare address with 0
    // as both its status and its four-byte field.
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
    // Each toggle button shows its window on one click and hides it on the next.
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
    // The opener is replaced by one that records each URL and reports success.
    Lib_string::SetOpener([&opened](const QUrl &url) {
        opened << url;
        return true;
    });
    Gathro w;
    w.Image1_Click();
    // Restored before any check, because a failed check returns at once and would leave the
    // recorder in place for later tests.
    Lib_string::SetOpener({});
    // The README beside the program, or the source tree's when run from the build folder.
    QCOMPARE(opened, QList<QUrl>{QUrl(Gathro::HomePage())});
    QVERIFY(opened.first().isLocalFile());
    QCOMPARE(QFileInfo(opened.first().toLocalFile()).fileName(), QStringLiteral("README.md"));
    QVERIFY(QFileInfo(opened.first().toLocalFile()).isFile());
}

void TstWinGathro::readmeIsFoundBesideTheProgram_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("source");
    QTest::addColumn<QString>("expected");
    QTest::newRow("installed README first") << true << true << "prefix/share/doc/gathro/README.md";
    QTest::newRow("source tree's README from the build folder") << false << true << "src/README.md";
    QTest::newRow("neither: none") << false << false << "";
}

void TstWinGathro::readmeIsFoundBesideTheProgram()
{
    QFETCH(bool, installed);
    QFETCH(bool, source);
    QFETCH(QString, expected);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString base = root.path() + QLatin1Char('/');
    QVERIFY(QDir().mkpath(base + QStringLiteral("prefix/bin")));
    QVERIFY(QDir().mkpath(base + QStringLiteral("prefix/share/doc/gathro")));
    QVERIFY(QDir().mkpath(base + QStringLiteral("src")));
    if (installed)
        Write(base + QStringLiteral("prefix/share/doc/gathro/README.md"), "# gathro\n");
    if (source)
        Write(base + QStringLiteral("src/README.md"), "# gathro\n");
    // The installed copy under prefix/share/doc/gathro, found from the program folder prefix/bin,
    // wins over the source tree's copy. With neither present, the path is empty.
    const QString found = HomePage::ReadmePath(base + QStringLiteral("prefix/bin"), base + QStringLiteral("src/README.md"));
    QCOMPARE(found, expected.isEmpty() ? QString() : base + expected);
}

void TstWinGathro::missingReadmeIsSaid()
{
    // An opener that cannot open the file says so instead of failing silently.
    Lib_string::SetOpener([](const QUrl &) { return false; });
    Gathro w;
    w.Image1_Click();
    // Restored before the checks, for the same reason as in imageOpensHomePage.
    Lib_string::SetOpener({});
    QCOMPARE(MessageBoxSeam::shown().size(), 1);
    QVERIFY(MessageBoxSeam::shown().first().text.contains(QStringLiteral("README.md")));
}

void TstWinGathro::defaultSizeShowsTwentyRows()
{
    Gathro w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *view = w.findChild<QPlainTextEdit *>(QStringLiteral("WordsOr"));
    // Counts whole rows only: integer division of the viewport height by the line spacing rounds
    // down.
    const int rows = view->viewport()->height() / QFontMetrics(view->font()).lineSpacing();
    QVERIFY2(rows >= 20, qPrintable(QString::number(rows)));
}

// At its smallest the window keeps every control whole and apart from the others.
void TstWinGathro::minimumSizeKeepsControlsApart()
{
    Gathro w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.minimumWidth() > 150);
    QVERIFY(w.minimumHeight() > 80);
    // The minimum is larger than 150×80, so this asks for less than allowed and the size settles
    // at the minimum; QTRY waits for it to settle.
    w.resize(150, 80);
    QTRY_COMPARE(w.size(), w.minimumSize());
    const char *names[] = {"start", "stop", "resume", "optCL", "inetCL", "ripCL", "whyCL",
                           "URLroot", "WordsOr", "Image1", "Status1"};
    QList<QWidget *> controls;
    for (const char *name : names) {
        QWidget *c = w.findChild<QWidget *>(QLatin1String(name));
        QVERIFY2(c && c->isVisible(), name);
        QVERIFY2(w.rect().contains(c->geometry()), name);
        if (auto *b = qobject_cast<QPushButton *>(c))
            QVERIFY2(b->fontMetrics().horizontalAdvance(b->text()) < b->width(), name);
        controls << c;
    }
    // Each pair is checked once, so the 11 names give 11 × 10 / 2 = 55 pairs.
    for (int i = 0; i < controls.size(); ++i) {
        for (int j = i + 1; j < controls.size(); ++j) {
            QVERIFY2(!controls[i]->geometry().intersects(controls[j]->geometry()),
                     qPrintable(controls[i]->objectName() + QStringLiteral(" overlaps ") + controls[j]->objectName()));
        }
    }
}

void TstWinGathro::urlBoxAndViewGrowWithTheWindow()
{
    Gathro w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *root = w.findChild<QLineEdit *>(QStringLiteral("URLroot"));
    auto *view = w.findChild<QPlainTextEdit *>(QStringLiteral("WordsOr"));
    w.resize(500, 300);
    QTRY_COMPARE(w.width(), 500);
    const int rootBefore = root->width();
    const int viewBefore = view->height();
    w.resize(900, 500);
    QTRY_COMPARE(w.width(), 900);
    // Growing the window by 400 × 200 pixels widens the URL box by the full 400 and raises the
    // view's height by the full 200.
    QCOMPARE(root->width(), rootBefore + 400);
    QCOMPARE(view->height(), viewBefore + 200);
    // The view keeps the design's margins: 940 twips of the width, 680 of the height.
    const QSize twips = Gathro::WordsOrSize(w.width() * Gathro::TwipsPerPixel, w.height() * Gathro::TwipsPerPixel);
    QVERIFY(qAbs(view->width() - twips.width() / Gathro::TwipsPerPixel) <= 1);
    QVERIFY(qAbs(view->height() - twips.height() / Gathro::TwipsPerPixel) <= 3);
    QCOMPARE(root->width(), view->width());
}

void TstWinGathro::keysAskToStart_data()
{
    QTest::addColumn<QString>("target");   // the control that has the focus
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Enter in the URL box") << "URLroot" << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("keypad Enter in the URL box") << "URLroot" << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("Ctrl+Return in the view") << "WordsOr" << int(Qt::Key_Return) << int(Qt::ControlModifier);
}

// Both ask the start question, so a cancelled answer leaves every file as it was.
void TstWinGathro::keysAskToStart()
{
    QFETCH(QString, target);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Gathro w;
    w.Form_Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    const QByteArray table = Read(QStringLiteral("lst/URL.lst"));
    QWidget *focus = w.findChild<QWidget *>(target);
    QVERIFY(focus);
    focus->setFocus();
    // Boxes from start-up are cleared, so only the box raised by the key is compared.
    MessageBoxSeam::clear();
    QTest::keyClick(focus, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(Shown(), QStringList{QStringLiteral("question|ｽﾀｰﾄ確認|新規ｽﾀｰﾄ、前回のﾘｽﾄﾌｧｲﾙをｸﾘｱします")});
    QCOMPARE(Read(QStringLiteral("lst/URL.lst")), table);
}

void TstWinGathro::shortcuts_data()
{
    QTest::addColumn<QString>("toggle");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("window");
    QTest::newRow("Ctrl+1 options") << "optCL" << int(Qt::Key_1) << "opt";
    QTest::newRow("Ctrl+2 fetch window") << "inetCL" << int(Qt::Key_2) << "inet";
    QTest::newRow("Ctrl+3 rule window") << "ripCL" << int(Qt::Key_3) << "rip";
    QTest::newRow("Ctrl+4 why-view") << "whyCL" << int(Qt::Key_4) << "why";
}

void TstWinGathro::shortcuts()
{
    QFETCH(QString, toggle);
    QFETCH(int, key);
    QFETCH(QString, window);
    Gathro w;
    w.Form_Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto *button = w.findChild<QPushButton *>(toggle);
    QCOMPARE(button->shortcut(), QKeySequence(Qt::CTRL | Qt::Key(key)));
    // Picks the lookup for the window the row names; any other name means the rule window.
    QWidget *(*find)(bool) = window == QLatin1String("opt")    ? &Windows::Options
                             : window == QLatin1String("inet") ? &Windows::Fetch
                             : window == QLatin1String("why")  ? &Windows::Why
                                                               : &Windows::Rules;
    // The window may not exist before the key press, so a null lookup counts as not visible.
    const bool before = find(false) && find(false)->isVisible();
    // The key goes to the URL box, not to the button, so the shortcut must work while the URL box
    // has the focus.
    QTest::keyClick(w.findChild<QWidget *>(QStringLiteral("URLroot")), Qt::Key(key), Qt::ControlModifier);
    // A button's shortcut clicks it the way a user sees it clicked, a moment later.
    QTRY_VERIFY(find(false) && find(false)->isVisible() != before);
}

void TstWinGathro::stopKeysStopTheJob_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier);
    QTest::newRow("Ctrl+.") << int(Qt::Key_Period) << int(Qt::ControlModifier);
}

// A job whose root page never answers ends at the key, well before any time-out.
void TstWinGathro::stopKeysStopTheJob()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    TestHttpServer server;
    QVERIFY(server.listen());
    TestHttpServer::Response hang;
    // The root request is held open, so the job stays in its first fetch until it is stopped.
    hang.neverAnswer = true;
    server.setResponse(QStringLiteral("/root.html"), hang);
    QSignalSpy asked(&server, &TestHttpServer::requestReceived);
    Gathro w;
    w.Form_Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QWidget *root = w.findChild<QWidget *>(QStringLiteral("URLroot"));
    // No job: the keys do nothing.
    QTest::keyClick(root, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(!w.job().running());
    QSignalSpy ended(&w, &Gathro::jobEnded);
    Opt().URLroot = server.url(QStringLiteral("/root.html")).toString();
    MessageBoxSeam::setNextAnswer(true);
    w.start_Click();
    // Waiting for the request makes sure the job is inside the fetch when the key arrives.
    QVERIFY(asked.wait(20000));
    QVERIFY(w.job().running());
    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(root, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // jobEnded may already have fired while the key was handled, so the count is checked before
    // waiting.
    QVERIFY(ended.count() == 1 || ended.wait(10000));
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    // Stopped by the key, the job reports itself as not running.
    QVERIFY(!w.job().running());
    // Stopped, the page in progress stays unvisited for a resume.
    QVERIFY(Read(QStringLiteral("lst/URL.lst")).startsWith("0"));
}

// The site and the hand-derived files of the crawl test (data/crawl, depth 2): stopped from
// the window while a page is held back, then resumed from the window, the job ends with
// the files of a job that was never stopped.
void TstWinGathro::stopThenResumeEndsLikeAnUndisturbedJob()
{
    const QString data = QStringLiteral(GATHRO_TEST_DATA "/crawl");
    const QString heldPath = QStringLiteral("/site/sub/b.html");
    TestHttpServer server;
    QVERIFY(server.listen());
    const QByteArray port = QByteArray::number(server.port());
    // The expected files put "PPPPP" where the port goes. A port of any other length would shift
    // the fixed-width records, so this data fits five-digit ports only.
    QCOMPARE(port.size(), 5);   // the expected files hold five characters for the port
    const QString site = data + QStringLiteral("/site");
    QDirIterator it(site, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString path = file.mid(site.size());
        // Each file under site/ is served at its path relative to that folder, with "PPPPP"
        // replaced by the port.
        const auto page = TestHttpServer::Response::ok(ReadAll(file).replace("PPPPP", port));
        TestHttpServer::Response held;
        held.neverAnswer = true;
        // Responses follow the order of requests: the held page's first request is never answered,
        // and its second, from the resumed walk, gets the page.
        server.setResponses(path, path == heldPath ? QList<TestHttpServer::Response>{held, page}
                                                   : QList<TestHttpServer::Response>{page});
    }
    auto expected = [&](const char *name) {
        return ReadAll(data + QStringLiteral("/expected/level2/") + QLatin1String(name)).replace("PPPPP", port);
    };
    const QString root = server.url(QStringLiteral("/site/index.html")).toString();
    QVERIFY(JobFiles::Write(QStringLiteral("lst/opt.lst"), JobFiles::Settings(root, QStringLiteral("2"), QStringLiteral(" test.lzh "))));
    QVERIFY(JobFiles::Write(QStringLiteral("lst/xURL.lst"), "excluded\r\n"));

    Gathro w;
    w.Form_Load();
    auto *stop = w.findChild<QPushButton *>(QStringLiteral("stop"));
    auto *resume = w.findChild<QPushButton *>(QStringLiteral("resume"));
    auto *progress = w.findChild<QProgressBar *>(QStringLiteral("progress"));
    QVERIFY(stop && resume && progress);
    // Before any job, stop is disabled and resume is enabled.
    QVERIFY(!stop->isEnabled());
    QVERIFY(resume->isEnabled());
    QSignalSpy ended(&w, &Gathro::jobEnded);
    QSignalSpy unloaded(&w, &Gathro::unloaded);
    bool stopped = false;
    // Runs on every request but acts only on the first request for the held page, stopping the job
    // there. QVERIFY inside returns only from the lambda, yet its failure still fails the test.
    connect(&server, &TestHttpServer::requestReceived, &w, [&](const QString &path, int index) {
        if (path != heldPath || index != 0)
            return;
        // A job runs: stop it, and it cannot be resumed on top of itself.
        QVERIFY(stop->isEnabled());
        QVERIFY(!resume->isEnabled());
        // A progress value strictly between 0 and the maximum shows the job is midway.
        QVERIFY(progress->value() > 0);
        QVERIFY(progress->value() < progress->maximum());
        stop->click();
        stopped = true;
    });
    MessageBoxSeam::setNextAnswer(true);
    w.start_Click();
    QVERIFY(ended.wait(60000));
    // On failure, prints the job's summary, its error and any boxes shown.
    QVERIFY2(stopped, qPrintable(ended.at(0).at(0).value<Crawler::Result>().summary.Text() + QLatin1Char(' ')
                                 + ended.at(0).at(0).value<Crawler::Result>().error + QLatin1Char(' ') + Shown().join(QLatin1Char(';'))));
    // A stopped job ends as Ended, not Finished, and the window stays loaded.
    QCOMPARE(ended.at(0).at(0).value<Crawler::Result>().outcome, Crawler::Outcome::Ended);
    QCOMPARE(unloaded.count(), 0);
    QVERIFY(!stop->isEnabled());
    QVERIFY(resume->isEnabled());

    // Every file whole, the page held back left for the resumed walk.
    const QByteArray table = JobFiles::Read(QStringLiteral("lst/URL.lst"));
    const QByteArray queue = JobFiles::Read(QStringLiteral("lst/def.wrg"));
    // Both files must be well formed despite the stop.
    QVERIFY2(JobFiles::LinkTableFault(table).isEmpty(), qPrintable(JobFiles::LinkTableFault(table)));
    QVERIFY2(JobFiles::QueueFileFault(queue).isEmpty(), qPrintable(JobFiles::QueueFileFault(queue)));
    const QStringList urls = JobFiles::TableUrls(table);
    const qsizetype held = urls.indexOf(server.url(heldPath).toString());
    QVERIFY(held >= 0);
    // The held page's status byte is still '0', so the resumed walk fetches it again.
    QCOMPARE(JobFiles::TableStatuses(table).at(held), '0');
    QVERIFY(table != expected("URL.lst"));
    auto *summary = w.findChild<QLabel *>(QStringLiteral("Summary"));
    QVERIFY(!summary->isHidden());
    // The summary opens with the fixed stop notice and points the user to resume.
    QVERIFY2(summary->text().startsWith(QStringLiteral("巡回を止めました。")), qPrintable(summary->text()));
    QVERIFY2(summary->text().contains(QStringLiteral("resume")), qPrintable(summary->text()));

    MessageBoxSeam::clear();
    resume->click();
    // click() runs the handler at once, so resume has already started the job and enabled stop.
    QVERIFY(stop->isEnabled());
    QVERIFY(ended.wait(60000));
    QCOMPARE(ended.at(1).at(0).value<Crawler::Result>().outcome, Crawler::Outcome::Finished);
    // A resume asks no question, so no box may have been shown.
    QVERIFY2(MessageBoxSeam::shown().isEmpty(), qPrintable(MessageBoxSeam::shown().value(0).text));
    QCOMPARE(JobFiles::Read(QStringLiteral("lst/URL.lst")), expected("URL.lst"));
    QCOMPARE(JobFiles::Read(QStringLiteral("lst/def.wrg")), expected("def.wrg"));
    QCOMPARE(progress->value(), progress->maximum());
    // Each record is 160 bytes, so the maximum equals the number of records in the expected table.
    QCOMPARE(progress->maximum(), int(expected("URL.lst").size() / 160));
    // Finished without keep_window_open: the window closes as it always has.
    QCOMPARE(unloaded.count(), 1);
}

// An open why-view shows the links of the pages done while the job still runs.
void TstWinGathro::whyViewFollowsARunningJob()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    // index.html links a.html, held.html and p.jpg, and a.html links b.zip. held.html never
    // answers, so the job is still running after both other pages are done.
    server.setResponse(QStringLiteral("/index.html"),
                       TestHttpServer::Response::ok("<a href=\"a.html\">a</a><a href=\"held.html\">h</a>"
                                                    "<a href=\"p.jpg\">p</a>"));
    server.setResponse(QStringLiteral("/a.html"), TestHttpServer::Response::ok("<a href=\"b.zip\">b</a>"));
    TestHttpServer::Response held;
    held.neverAnswer = true;
    server.setResponse(QStringLiteral("/held.html"), held);
    Gathro w;
    w.Form_Load();
    // The why-view is opened before the job, so its rows must arrive while it is showing.
    w.whyCL_Click();
    auto *view = static_cast<why *>(Windows::Why(false));
    QVERIFY(view && view->isVisible());
    QCOMPARE(view->rowCount(), 0);
    QSignalSpy ended(&w, &Gathro::jobEnded);
    Opt().URLroot = server.url(QStringLiteral("/index.html")).toString();
    Opt().ck_level = QStringLiteral("2");
    Opt().ck_jpg = 1;
    Opt().ck_zip = 1;
    MessageBoxSeam::setNextAnswer(true);
    w.start_Click();
    // index.html and a.html are done while held.html is still awaited.
    QTRY_VERIFY_WITH_TIMEOUT(view->rowCount() >= 4, 15000);
    QCOMPARE(ended.count(), 0);
    QStringList urls;
    for (int row = 0; row < view->rowCount(); ++row)
        urls << view->linkAt(row).url;
    QVERIFY2(urls.contains(server.url(QStringLiteral("/b.zip")).toString()), qPrintable(urls.join(u' ')));
    // Stopping ends the job that is still waiting on held.html.
    w.findChild<QPushButton *>(QStringLiteral("stop"))->click();
    QVERIFY(ended.wait(30000));
    view->close();
}

void TstWinGathro::keepWindowOpen_data()
{
    QTest::addColumn<QByteArray>("ini");   // lst/gathro.ini; null: none
    QTest::addColumn<bool>("stays");
    QTest::newRow("keep_window_open=true") << QByteArray("[job]\nkeep_window_open=true\n") << true;
    QTest::newRow("keep_window_open=false") << QByteArray("[job]\nkeep_window_open=false\n") << false;
    QTest::newRow("no settings file") << QByteArray() << false;
}

void TstWinGathro::keepWindowOpen()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, stays);
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setResponse(QStringLiteral("/index.html"),
                       TestHttpServer::Response::ok("<a href=\"a.html\">a</a><a href=\"p.jpg\">p</a>"));
    server.setResponse(QStringLiteral("/a.html"), TestHttpServer::Response::ok("<title>a</title>"));
    // A null ini writes no file at all, which differs from an empty one.
    if (!ini.isNull())
        Write(QStringLiteral("lst/gathro.ini"), ini);
    Gathro w;
    w.Form_Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QSignalSpy ended(&w, &Gathro::jobEnded);
    QSignalSpy unloaded(&w, &Gathro::unloaded);
    Opt().URLroot = server.url(QStringLiteral("/index.html")).toString();
    Opt().ck_jpg = 1;
    MessageBoxSeam::setNextAnswer(true);
    w.start_Click();
    QVERIFY(ended.wait(30000));
    QCOMPARE(ended.at(0).at(0).value<Crawler::Result>().outcome, Crawler::Outcome::Finished);
    // A finished job unloads the window once, unless keep_window_open is true.
    QCOMPARE(unloaded.count(), stays ? 0 : 1);
    QCOMPARE(w.isVisible(), stays);
    auto *summary = w.findChild<QLabel *>(QStringLiteral("Summary"));
    // The summary must be visible when the window stays; a closed window is not checked for it.
    QVERIFY(summary->isVisible() || !stays);
    // Two pages fetched, three records in the table, one target.
    QVERIFY2(summary->text().contains(QStringLiteral("取得 2 ﾍﾟｰｼﾞ")), qPrintable(summary->text()));
    QVERIFY2(summary->text().contains(QStringLiteral("巡回ﾌｧｲﾙ 3 件")), qPrintable(summary->text()));
    QVERIFY2(summary->text().contains(QStringLiteral("ﾀｰｹﾞｯﾄ 1 件")), qPrintable(summary->text()));
    // panelText gives the bare count, while the label shows the count after its prefix.
    QCOMPARE(w.panelText(1), QStringLiteral("1"));
    QCOMPARE(w.findChild<QLabel *>(QStringLiteral("Panel1"))->text(), QStringLiteral("ﾀｰｹﾞｯﾄ 1"));
    QCOMPARE(w.panelText(3), QStringLiteral("終了"));
    if (stays) {
        // The window stays live: the why-view opens on the job just done.
        w.findChild<QPushButton *>(QStringLiteral("whyCL"))->click();
        QTRY_VERIFY(Windows::Why(false) && Windows::Why(false)->isVisible());
    }
}

// Panel 1 counts a job's targets; the link count of a folder opened again stands in panel 2.
void TstWinGathro::reopenedFolderShowsTheLinkCountInPanelTwo()
{
    QString error;
    QVERIFY(Def_Opt::SeedLinkTable(QStringLiteral("http://127.0.0.1:1/"), &error));
    // The seeded root and the two added links make three records.
    QVERIFY(Def_Link::AddLinks(QStringLiteral("http://127.0.0.1:1/a.html\r\nhttp://127.0.0.1:1/b.html\r\n"), 1));
    Gathro w;
    w.Form_Load();
    QCOMPARE(w.panelText(2), QStringLiteral("3"));
    QCOMPARE(w.findChild<QLabel *>(QStringLiteral("Panel2"))->text(), QStringLiteral("URL 3"));
    // No job has run, so panel 1 still shows its tooltip text instead of a count.
    QCOMPARE(w.panelText(1), QStringLiteral("ﾀｰｹﾞｯﾄの抽出数"));
    QCOMPARE(w.findChild<QLabel *>(QStringLiteral("Panel1"))->text(), QStringLiteral("ﾀｰｹﾞｯﾄの抽出数"));
}

// QTEST_MAIN gives a full application object, which the window and its widgets need.
QTEST_MAIN(TstWinGathro)
#include "tst_win_gathro.moc"
