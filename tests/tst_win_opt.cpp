/*
 * Exercises the `opt` options window through Qt Test. Each test gets the single window from
 * opt::instance(), drives its controls with simulated mouse and key events, and checks three
 * things: the shared Opt() record, the lst/opt.lst and lst/gathro.ini files, and the messages
 * MessageBoxSeam records. init gives every test a fresh temporary working directory holding an
 * empty lst folder, resets Opt() and the recorded messages, and installs an opener lambda that
 * logs each requested path. cleanup deletes the window and restores the old directory. The helpers
 * in the anonymous namespace read back what the window wrote, as raw bytes, as CP932-decoded
 * lines, or as the [job] keys.
 */
#include <QtTest>

#include "support/files.h"
#include <QtWidgets>

#include "settings/def_opt.h"
#include "settings/job_settings.h"
#include "settings/options.h"
#include "settings/places.h"
#include "settings/win_msgbox.h"
#include "settings/win_opt.h"
#include "util/codepage.h"
#include "util/lib_string.h"
#include "util/translation.h"

namespace {

// The settings file the defaults produce, with the level set to 3; written by hand.
QByteArray HandWrittenSettings()
{
    // Thirty-five entries, one per settings line: six rows of text first, then flags padded as " 1
    // " or " 0 ". Index 1 holds the target folder and index 5 the level ("3"). The tests read the
    // same positions back from saved files.
    const char *lines[] = {
        "http://example.jp/", "c:\\My Downloads\\pic", "def.wrg", "mail.txt", "2000", "3",
        "True", "False", "False", " 1 ", " 1 ", " 0 ", " 0 ", " 0 ", " 0 ", " 1 ",
        " 0 ", " 0 ", " 0 ", " 0 ", " 0 ", " 0 ", " 0 ", " 0 ", " 0 ", " 0 ", " 0 ", " 0 ", " 0 ", " 0 ",
        "", "", "", "", " 0 ",
    };
    // Bytes are built by hand, not by the code under test, so a comparison against them shows
    // whether a save changed the file at all.
    QByteArray out;
    // Every entry, the last included, gets a CRLF after it, so the file ends with CRLF just as
    // SettingsLines expects.
    for (const char *line : lines)
        out += QByteArray(line) + "\r\n";
    return out;
}

// Returns lst/opt.lst as lines, for checking a value by position after a save.
QStringList SettingsLines()
{
    // The settings file is CP932, so it is decoded before splitting; a folder name with Japanese
    // text would not survive a UTF-8 read.
    QString text = Codepage::FromCp932(ReadAll(QStringLiteral("lst/opt.lst")));
    // Splitting a file that ends in CRLF yields one empty trailing piece; for example, 35 lines
    // give 36 pieces.
    QStringList lines = text.split(QStringLiteral("\r\n"));
    // Only that one trailing piece is dropped, so lines.size() counts real lines (35 for a full
    // file); an empty file gives an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Builds the absolute path the window itself computes. init makes the current directory the
// temporary one, so relative names in the tests resolve inside it.
QString Here(const QString &relative = QString())
{
    // With no argument the result is the working directory itself, which is where the folder list
    // starts.
    return relative.isEmpty() ? QDir::currentPath() : QDir::currentPath() + QLatin1Char('/') + relative;
}

// The [job] section of lst/gathro.ini as key=value lines, read as text: what another
// reader of the file would see.
QMap<QString, QString> JobSection()
{
    // QMap::insert replaces, so if the file repeats a key, the last value wins.
    QMap<QString, QString> keys;
    // Lines before any header, or under any header other than [job], are skipped.
    bool inJob = false;
    const QString text = QString::fromUtf8(ReadAll(QStringLiteral("lst/gathro.ini")));
    // Splits on '\n' only; trimmed() then also strips a stray '\r', so CRLF files parse the same
    // way.
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        // Every header line resets the flag, so a later [other] section ends the [job] keys.
        if (line.startsWith(QLatin1Char('['))) {
            inJob = line == QStringLiteral("[job]");
            continue;
        }
        // eq > 0 skips lines with no '=' and lines that begin with '='. Key and value are split at
        // the first '=', so a proxy URL holding '=' keeps it in the value.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (inJob && eq > 0)
            keys.insert(line.left(eq), line.mid(eq + 1));
    }
    return keys;
}

// A control's value as text, for comparing spin boxes, check boxes and text boxes alike.
QString Shown(QWidget *control)
{
    // A spin box shows its number, a check box shows "true" or "false", and a line edit shows its
    // text, so expected values can be written as plain strings.
    if (auto *spin = qobject_cast<QSpinBox *>(control))
        return QString::number(spin->value());
    if (auto *box = qobject_cast<QCheckBox *>(control))
        return box->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        return edit->text();
    // qobject_cast of a null pointer yields null, so a missing control also lands here, and the
    // failing comparison then prints a readable value instead of crashing.
    return QStringLiteral("(no such control)");
}

} // namespace

// Test fixture. Each private slot is one Qt Test function, run between init and cleanup, and the
// *_data slots supply the rows for the test of the same name.
class TstWinOpt : public QObject
{
    Q_OBJECT

private:
    // Owned by the fixture: created in init and deleted in cleanup. QTemporaryDir removes its
    // folder when destroyed, so files from one test never reach the next.
    QTemporaryDir *m_dir = nullptr;
    // The directory in effect before init switched to the temporary one; cleanup returns to it
    // before m_dir is deleted.
    QString m_oldCwd;
    // Local paths passed to the opener, in call order; tests compare the whole list, so an extra
    // or repeated call fails.
    QStringList m_opened;
    // What the opener lambda returns. openerFailuresAreShown sets it to false to act as an opener
    // that cannot open anything.
    bool m_openerAnswer = true;

    // Looks a control up by object name. It only warns when nothing is found, so the caller's own
    // check or comparison reports the failure. T defaults to QWidget for callers that only click.
    template <typename T = QWidget>
    T *control(opt *w, const char *name)
    {
        T *found = w->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qWarning("no control %s", name);
        return found;
    }

    // Shows the window and waits until it is exposed, so simulated clicks and keys reach widgets
    // that are mapped. A timeout is only warned about, since later checks fail anyway.
    opt *shownWindow()
    {
        opt *w = opt::instance();
        w->show();
        if (!QTest::qWaitForWindowExposed(w))
            qWarning("window not exposed");
        return w;
    }

private slots:
    // Order matters here: the old directory is saved before switching, and lst is created inside
    // the new directory because both settings files live there.
    void init()
    {
        m_oldCwd = QDir::currentPath();
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir::setCurrent(m_dir->path()));
        QVERIFY(QDir().mkdir(QStringLiteral("lst")));
        // Resets the shared record so no edit from an earlier test is visible; the tests rely on
        // these defaults, for example ck_gif off and ck_jpg on.
        Opt() = Options{};
        // Messages are recorded rather than shown, and the list is emptied so each test counts
        // only its own messages.
        MessageBoxSeam::setRecording(true);
        MessageBoxSeam::clear();
        m_opened.clear();
        m_openerAnswer = true;
        // The lambda captures this, so cleanup removes it before the fixture goes away; m_opened
        // is cleared first so the log starts empty.
        Lib_string::SetOpener([this](const QUrl &url) {
            // The opener receives a URL; toLocalFile gives the same absolute form that Here()
            // builds, so the two can be compared directly.
            m_opened << url.toLocalFile();
            return m_openerAnswer;
        });
    }

    // Order matters here: the window goes first, then the opener that captures this, and the
    // working directory is restored before m_dir deletes the temporary folder.
    void cleanup()
    {
        delete opt::instance(false);
        Lib_string::SetOpener({});
        QDir::setCurrent(m_oldCwd);
        delete m_dir;
        m_dir = nullptr;
    }

    // One row per named control. A null caption means the text is not checked. An empty tooltip
    // means the control must have no tooltip at all, because QCOMPARE runs on every row.
    void controlCaptionsAndTooltips_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");   // null: the control has no caption to check
        QTest::addColumn<QString>("tooltip");
        // A double quote, used to build the tooltip shared by the four free-text extension boxes.
        const QString q = QStringLiteral("\"");
        const QString xTip = QStringLiteral("拡張子入力例：") + q + QStringLiteral(".com") + q
            + QStringLiteral(" ﾄﾞｯﾄの入力を忘れないように、ﾌｧｲﾙ名入力例： ") + q + QStringLiteral("test.lzh") + q;
        // row() names the data row after the control, so a failing row reports which control was
        // wrong.
        auto row = [](const char *name, const QString &caption, const QString &tip = QString()) {
            QTest::newRow(name) << QString::fromLatin1(name) << caption << tip;
        };
        // Each check box's caption is its extension. ck_rxx is the only one that also has a
        // tooltip.
        const char *extensions[][2] = {
            {"ck_jpg", ".jpg"}, {"ck_gif", ".gif"}, {"ck_html", ".html"}, {"ck_htm", ".htm"},
            {"ck_mp3", ".mp3"}, {"ck_wav", ".wav"}, {"ck_mid", ".mid"}, {"ck_log", ".log"},
            {"ck_lzh", ".lzh"}, {"ck_zip", ".zip"}, {"ck_rar", ".rar"}, {"ck_rxx", ".r00-99"},
            {"ck_mpg", ".mpg"}, {"ck_avi", ".avi"}, {"ck_ram", ".ram"},
        };
        for (const auto &e : extensions) {
            // Only ck_rxx carries a tooltip; every other extension row keeps an empty one, so any
            // tooltip on them fails.
            if (qstrcmp(e[0], "ck_rxx") == 0)
                row(e[0], QString::fromLatin1(e[1]), QStringLiteral("分割書庫の.r00～.r99（大文字も）をﾀｰｹﾞｯﾄにする"));
            else
                row(e[0], QString::fromLatin1(e[1]));
        }
        // The four boxes have no caption to check and all share the same example tooltip.
        for (const char *x : {"ck_x1", "ck_x2", "ck_x3", "ck_x4"})
            row(x, QString(), xTip);
        row("ck_mail", QStringLiteral("ﾒｰﾙｱﾄﾞﾚｽ"));
        row("ck_level", QString(), QStringLiteral("目的のﾍﾟｰｼﾞに到達できるﾏｳｽのｸﾘｯｸ数と同じ"));
        // A null caption and an empty tip: this row only proves UpDown1 exists and has no tooltip.
        row("UpDown1", QString());
        row("ck_low3", QStringLiteral("指定なし（別ﾄﾞﾒｲﾝｻｰﾊﾞｰ内も抽出、巡回）"));
        row("ck_low2", QStringLiteral("同じﾄﾞﾒｲﾝｻｰﾊﾞｰ内のみ抽出、巡回"), QStringLiteral("違うｻﾌﾞﾄﾞﾒｲﾝは抽出、巡回しない"));
        row("ck_low1", QStringLiteral("下位の階層のみ抽出、巡回"));
        row("ck_rel", QStringLiteral("ﾊｲﾊﾟｰﾘﾝｸになっている相対ﾊﾟｽのURLを抽出、巡回"));
        row("ck_abs", QStringLiteral("ﾊｲﾊﾟｰﾘﾝｸになっている絶対ﾊﾟｽのURLを抽出、巡回"),
            QStringLiteral("相対URLの抽出条件：ページから抽出するURLに'link'が含まれているもののみ"));
        row("ck_Java", QStringLiteral("JavaのPopUpｳｲﾝﾄﾞｳになっているURLも抽出、巡回"),
            QStringLiteral("onclickで別ｳｲﾝﾄﾞｳに開くURLもﾘﾝｸとして抽出、巡回する"));
        row("ck_xlinkt", QStringLiteral("ﾊｲﾊﾟｰﾘﾝｸになっていない絶対ﾊﾟｽのURLも抽出、巡回"),
            QStringLiteral("ﾍﾟｰｼﾞの文中に書かれたhttp://、https://のURLも抽出、巡回する"));
        row("ck_xlink", QStringLiteral("ﾊｲﾊﾟｰﾘﾝｸになっていないﾀｰｹﾞｯﾄも抽出"),
            QStringLiteral("ﾍﾟｰｼﾞの画像（img src）もﾀｰｹﾞｯﾄにする（巡回はしない）"));
        row("ck_jp", QStringLiteral("JPﾄﾞﾒｲﾝ以外のﾀｰｹﾞｯﾄのみ抽出"),
            QStringLiteral("ﾎｽﾄ名が.jpで終わるﾀｰｹﾞｯﾄは抽出しない"));
        // ck_dir, Drive1 and Dir1 only have to exist and carry no tooltip.
        row("ck_dir", QString());
        row("Drive1", QString());
        row("Dir1", QString());
        row("c_foldTg", QStringLiteral("ﾌｫﾙﾀﾞ"), QStringLiteral("ﾀｰｹﾞｯﾄを保存するﾌｫﾙﾀﾞを開く"));
        row("ex_wrg", QString(), QStringLiteral("ReGetﾌｧｲﾙ"));
        row("c_splitL", QString(), QStringLiteral("分割する1ﾌｧｲﾙのﾘｽﾄ数"));
        row("c_split", QStringLiteral("split"), QStringLiteral(".wrgﾌｧｲﾙを分割する"));
        row("c_reget", QStringLiteral("ReGet"), QStringLiteral("ｴｸｽﾎﾟｰﾄﾌｧｲﾙでReGetを起動する"));
        row("c_foldEx", QStringLiteral("ﾌｫﾙﾀﾞ"), QStringLiteral("ｴｸｽﾎﾟｰﾄﾌｧｲﾙを収納するﾌｫﾙﾀﾞを開く"));
        row("ex_mail", QString());
        // Unlike the QString() rows, this empty literal is not null, so the label's text is
        // checked and must be empty before any split.
        row("c_split2", QStringLiteral(""));
        row("c_savequit", QStringLiteral("OK"), QStringLiteral("設定画面を閉じる、、ｵﾌﾟｼｮﾝ設定を保存する"));
        row("c_cancel", QStringLiteral("ｷｬﾝｾﾙ"), QStringLiteral("設定画面を閉じる、、ｵﾌﾟｼｮﾝ設定を保存しない"));
        row("c_save", QStringLiteral("適用"), QStringLiteral("ｵﾌﾟｼｮﾝ設定を保存する"));
        row("ck_harvest_html", QStringLiteral("ﾍﾟｰｼﾞ全体からURLを抽出 (HTML解析)"),
            QStringLiteral("ﾍﾟｰｼﾞをHTMLとして解析し、ﾘﾝｸ、画像、ﾌﾚｰﾑ、CSSのURLをすべて抽出、巡回する"));
        row("ck_fetch_ahead", QString(), QStringLiteral("同時に取得するﾍﾟｰｼﾞの数の上限"));
        row("ck_per_host", QString(), QStringLiteral("同じｻｰﾊﾞｰに同時に開く接続の数の上限"));
        row("ck_delay_ms", QString(), QStringLiteral("同じｻｰﾊﾞｰへの要求と要求の間に待つ時間（1000ﾐﾘ秒 = 1秒）"));
        row("ck_robots", QStringLiteral("robots.txtの指示に従う"), QStringLiteral("ｻｰﾊﾞｰのrobots.txtが禁止するﾍﾟｰｼﾞは取得しない"));
        row("ck_proxy", QString(), QStringLiteral("入力例：http://proxy.example.jp:8080/"));
        row("ck_keep_open", QStringLiteral("終了後もｳｲﾝﾄﾞｳを閉じない"),
            QStringLiteral("巡回が終わってもﾒｲﾝｳｲﾝﾄﾞｳを開いたままにする"));
    }

    // Looks each row's control up by name and compares its caption and tooltip.
    void controlCaptionsAndTooltips()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, tooltip);
        opt *w = opt::instance();
        QWidget *c = w->findChild<QWidget *>(name);
        QVERIFY2(c, qPrintable(name));
        // property("text") covers labels, buttons and line edits alike. On a widget with no such
        // property it yields an empty string, which is why those rows pass a null caption to skip
        // the check.
        if (!caption.isNull())
            QCOMPARE(c->property("text").toString(), caption);
        QCOMPARE(c->toolTip(), tooltip);
    }

    // Checks the window title, the four tabs with their data and tips, the frame titles on each
    // panel, some labels, the proxy placeholder, and the separator lines.
    void framesTabsAndLabels()
    {
        opt *w = opt::instance();
        QCOMPARE(w->windowTitle(), QStringLiteral("Options"));

        auto *tabs = control<QTabBar>(w, "tbsOptions");
        QVERIFY(tabs);
        const QStringList captions = {QStringLiteral("ﾀｰｹﾞｯﾄ"), QStringLiteral("条件"), QStringLiteral("ﾌｧｲﾙ"),
                                      QStringLiteral("ﾈｯﾄﾜｰｸ")};
        const QStringList tips = {QStringLiteral("ﾀｰｹﾞｯﾄのﾌｧｲﾙﾀｲﾌﾟの選択"), QStringLiteral("抽出、巡回の条件"),
                                  QStringLiteral("ﾌｫﾙﾀﾞ、ﾌｧｲﾙの指定"), QStringLiteral("接続、ﾌﾟﾛｷｼの設定")};
        QCOMPARE(tabs->count(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(tabs->tabText(i), captions[i]);
            // The tab data is numbered from 1 ("Group1" to "Group4"), while the panels below are
            // numbered from 0.
            QCOMPARE(tabs->tabData(i).toString(), QStringLiteral("Group%1").arg(i + 1));
            QCOMPARE(tabs->tabToolTip(i), tips[i]);
        }

        // Each frame sits on the panel of its tab.
        const QStringList frames[4] = {
            {QStringLiteral("ﾌｧｲﾙの拡張子"), QStringLiteral("ﾌｧｲﾙ指定"), QStringLiteral("ﾒｰﾙｱﾄﾞﾚｽ")},
            {QStringLiteral("URL抽出、巡回の条件"), QStringLiteral("ﾀｰｹﾞｯﾄ抽出の条件")},
            {QStringLiteral("ﾀｰｹﾞｯﾄを保存するﾌｫﾙﾀﾞ"), QStringLiteral("ｴｸｽﾎﾟｰﾄﾌｧｲﾙ")},
            {QStringLiteral("巡回の接続"), QStringLiteral("ﾌﾟﾛｷｼ"), QStringLiteral("ｳｲﾝﾄﾞｳ")},
        };
        for (int i = 0; i < 4; ++i) {
            // Panel names are zero-based, as in picOptions(0) for the first tab.
            QWidget *panel = w->findChild<QWidget *>(QStringLiteral("picOptions(%1)").arg(i));
            QVERIFY(panel);
            QStringList titles;
            // findChildren returns the frames in the order they were created, and the whole list
            // is compared, so reordering frames on a panel fails this test.
            for (QGroupBox *box : panel->findChildren<QGroupBox *>())
                titles << box->title();
            QCOMPARE(titles, frames[i]);
        }
        // This frame is found by its title, not by an object name; the loop checks its tooltip
        // wherever it sits.
        for (QGroupBox *box : w->findChildren<QGroupBox *>()) {
            if (box->title() == QStringLiteral("ﾌｧｲﾙ指定"))
                QCOMPARE(box->toolTip(), QStringLiteral("任意の拡張子、ﾌｧｲﾙ名が入力できます"));
        }

        // Labels are collected from the whole window and checked by membership only, so their
        // order and panel do not matter.
        QStringList labels;
        for (QLabel *label : w->findChildren<QLabel *>())
            labels << label->text();
        // Each text must match exactly, including the leading space of " .wrgﾌｧｲﾙ".
        for (const QString &text : {QStringLiteral("抽出、巡回する階層ﾚﾍﾞﾙ （0: ﾙｰﾄﾊﾟｽ）"),
                                    QStringLiteral(" .wrgﾌｧｲﾙ"), QStringLiteral("ﾒｰﾙﾘｽﾄﾌｧｲﾙ"),
                                    QStringLiteral("先読みするﾍﾟｰｼﾞ数 （1～64）"),
                                    QStringLiteral("1ｻｰﾊﾞｰへの同時接続数 （1～16）"),
                                    QStringLiteral("同じｻｰﾊﾞｰへの要求の間隔 ﾐﾘ秒 （0～60000）")})
            QVERIFY2(labels.contains(text), qPrintable(text));
        QCOMPARE(control<QLineEdit>(w, "ck_proxy")->placeholderText(), QStringLiteral("空欄：環境変数http_proxyの設定を使う"));

        // Counts the horizontal separator lines on the conditions panel. Other QFrame descendants,
        // such as labels, add nothing because their shape is not HLine.
        int lines = 0;
        for (QFrame *f : w->findChild<QWidget *>(QStringLiteral("picOptions(1)"))->findChildren<QFrame *>())
            lines += f->frameShape() == QFrame::HLine;
        QCOMPARE(lines, 4);
    }

    // The first instance() builds the window hidden, at a fixed size, centred on the primary
    // screen and on the first tab. A second call returns the same window.
    void opensHiddenCentredOnTabOne()
    {
        opt *w = opt::instance();
        QVERIFY(opt::exists());
        QVERIFY(!w->isVisible());
        // Taller than 280 by the row the whole-page harvest box takes on the conditions tab.
        QCOMPARE(w->size(), QSize(353, 314));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Integer centring: on a 1920x1080 screen at the origin, the window sits at ((1920-353)/2,
        // (1080-314)/2) = (783, 383).
        QCOMPARE(w->pos(), QPoint(screen.x() + (screen.width() - 353) / 2, screen.y() + (screen.height() - 314) / 2));
        QCOMPARE(control<QTabBar>(w, "tbsOptions")->currentIndex(), 0);
        QCOMPARE(opt::instance(), w);
    }

    void onlyTheSelectedPanelTakesInput_data()
    {
        QTest::addColumn<int>("tab");
        QTest::newRow("tab 1") << 0;
        QTest::newRow("tab 2") << 1;
        QTest::newRow("tab 3") << 2;
        QTest::newRow("tab 4") << 3;
    }

    // Only the selected panel is enabled and placed inside the window at (7, 27); the others are
    // disabled and moved out of view.
    void onlyTheSelectedPanelTakesInput()
    {
        QFETCH(int, tab);
        opt *w = shownWindow();
        auto *tabs = control<QTabBar>(w, "tbsOptions");
        tabs->setCurrentIndex(tab);
        for (int i = 0; i < 4; ++i) {
            QWidget *panel = w->findChild<QWidget *>(QStringLiteral("picOptions(%1)").arg(i));
            if (i == tab) {
                QVERIFY(panel->isEnabled());
                QCOMPARE(panel->pos(), QPoint(7, 27));
                QVERIFY(w->rect().contains(panel->geometry()));
            } else {
                QVERIFY(!panel->isEnabled());
                QVERIFY(!panel->geometry().intersects(w->rect()));
            }
        }
        // A click on a box of a hidden panel does nothing.
        auto *gif = control<QCheckBox>(w, "ck_gif");
        // QTest sends the click straight to the widget, so being out of view alone would not stop
        // it. Qt does not deliver mouse input to a disabled widget, which is why the box toggles
        // only when tab 0 is selected.
        QTest::mouseClick(gif, Qt::LeftButton);
        QCOMPARE(Opt().ck_gif, tab == 0 ? 1 : 0);
    }

    // Ctrl+Tab moves forward and wraps from the fourth tab back to the first. Every other
    // combination, including Ctrl+Shift+Tab sent as Backtab or as Tab, must leave the tab as it
    // was.
    void ctrlTabCyclesTabs_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("expected");
        const int ctrl = Qt::ControlModifier;
        const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
        QTest::newRow("Ctrl+Tab on tab 1 selects tab 2") << 0 << int(Qt::Key_Tab) << ctrl << 1;
        QTest::newRow("Ctrl+Tab on tab 2 selects tab 3") << 1 << int(Qt::Key_Tab) << ctrl << 2;
        QTest::newRow("Ctrl+Tab on tab 3 selects tab 4") << 2 << int(Qt::Key_Tab) << ctrl << 3;
        QTest::newRow("Ctrl+Tab on tab 4 selects tab 1") << 3 << int(Qt::Key_Tab) << ctrl << 0;
        QTest::newRow("Ctrl+Shift+Tab is ignored") << 1 << int(Qt::Key_Backtab) << ctrlShift << 1;
        QTest::newRow("Ctrl+Shift+Tab as Tab is ignored") << 1 << int(Qt::Key_Tab) << ctrlShift << 1;
        QTest::newRow("Tab alone is ignored") << 0 << int(Qt::Key_Tab) << 0 << 0;
        QTest::newRow("Ctrl+Alt+Tab is ignored") << 0 << int(Qt::Key_Tab) << int(Qt::ControlModifier | Qt::AltModifier) << 0;
    }

    // Sends the key to a focused text box on the starting panel, then checks the selected tab and
    // that its panel is the one enabled.
    void ctrlTabCyclesTabs()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, expected);
        opt *w = shownWindow();
        auto *tabs = control<QTabBar>(w, "tbsOptions");
        tabs->setCurrentIndex(from);
        // The key goes to a text box of the selected panel: the window must see it first.
        const char *focusIn[] = {"ck_x1", "ck_level", "ck_dir", "ck_proxy"};
        QWidget *box = control(w, focusIn[from]);
        box->setFocus();
        QTest::keyClick(box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(tabs->currentIndex(), expected);
        QVERIFY(w->findChild<QWidget *>(QStringLiteral("picOptions(%1)").arg(expected))->isEnabled());
    }

    // Each edit reaches Opt() at once, before any save. Check boxes flip their defaults (gif 0 to
    // 1, jpg 1 to 0), and the three ck_low choices stay exclusive.
    void editsReachTheRecordBeforeSaving()
    {
        opt *w = shownWindow();
        auto *tabs = control<QTabBar>(w, "tbsOptions");

        QTest::mouseClick(control(w, "ck_gif"), Qt::LeftButton);
        QCOMPARE(Opt().ck_gif, 1);
        QTest::mouseClick(control(w, "ck_jpg"), Qt::LeftButton);
        QCOMPARE(Opt().ck_jpg, 0);
        auto *x1 = control<QLineEdit>(w, "ck_x1");
        QTest::keyClicks(x1, QStringLiteral(".com"));
        QCOMPARE(Opt().ck_x1, QStringLiteral(".com"));

        tabs->setCurrentIndex(1);
        auto *level = control<QLineEdit>(w, "ck_level");
        level->selectAll();
        QTest::keyClicks(level, QStringLiteral("12"));
        QCOMPARE(Opt().ck_level, QStringLiteral("12"));
        QTest::mouseClick(control(w, "ck_low1"), Qt::LeftButton);
        QVERIFY(Opt().ck_low1);
        QVERIFY(!Opt().ck_low2);
        QVERIFY(!Opt().ck_low3);
        QTest::mouseClick(control(w, "ck_low2"), Qt::LeftButton);
        QVERIFY(!Opt().ck_low1);
        QVERIFY(Opt().ck_low2);

        // No button was pressed, so the settings file must still be absent.
        QVERIFY(!QFile::exists(QStringLiteral("lst/opt.lst")));
    }

    // After the reloaded signal the controls show the record's values. Showing them must not write
    // back into Opt(), so a record with no ck_low choice stays that way.
    void reloadRefreshesControlsWithoutEcho()
    {
        opt *w = opt::instance();
        Opt().ck_level = QStringLiteral("9");
        Opt().ck_gif = 1;
        Opt().ck_low1 = Opt().ck_low2 = Opt().ck_low3 = false;
        emit OptionsNotifier::instance()->reloaded();
        QCOMPARE(control<QLineEdit>(w, "ck_level")->text(), QStringLiteral("9"));
        QVERIFY(control<QCheckBox>(w, "ck_gif")->isChecked());
        // A file with no choice set shows none, and showing it does not invent one.
        for (const char *name : {"ck_low1", "ck_low2", "ck_low3"})
            QVERIFY2(!control<QRadioButton>(w, name)->isChecked(), name);
        QVERIFY(!Opt().ck_low1 && !Opt().ck_low2 && !Opt().ck_low3);
    }

    // Two ways to close without saving: the cancel button, and an empty string meaning a plain
    // close().
    void closingDropsUnsavedEdits_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("ｷｬﾝｾﾙ") << QStringLiteral("c_cancel");
        QTest::newRow("close box") << QString();
    }

    // The window loads the hand-written file. One edit goes through a control and one straight
    // into Opt(). After closing, the file is byte-for-byte the same and Opt() again holds the
    // file's values, URLroot included, so closing restores the record from the file and does not
    // just undo control edits.
    void closingDropsUnsavedEdits()
    {
        QFETCH(QString, how);
        const QByteArray before = HandWrittenSettings();
        WriteAll(QStringLiteral("lst/opt.lst"), before);
        opt *w = shownWindow();
        auto *level = control<QLineEdit>(w, "ck_level");
        QCOMPARE(level->text(), QStringLiteral("3"));
        QCOMPARE(Opt().URLroot, QStringLiteral("http://example.jp/"));
        level->setText(QStringLiteral("7"));
        Opt().URLroot = QStringLiteral("http://typed.later/");
        QCOMPARE(Opt().ck_level, QStringLiteral("7"));

        if (how.isEmpty())
            w->close();
        else
            QTest::mouseClick(w->findChild<QWidget *>(how), Qt::LeftButton);
        // Polls, because the window may be destroyed only after the event loop has run.
        QTRY_VERIFY(!opt::exists());
        QCOMPARE(ReadAll(QStringLiteral("lst/opt.lst")), before);
        QCOMPARE(Opt().ck_level, QStringLiteral("3"));
        QCOMPARE(Opt().URLroot, QStringLiteral("http://example.jp/"));

        // The next use builds it again, hidden, from the file, on tab 1.
        opt *again = opt::instance();
        QVERIFY(!again->isVisible());
        QCOMPARE(control<QLineEdit>(again, "ck_level")->text(), QStringLiteral("3"));
        QCOMPARE(control<QTabBar>(again, "tbsOptions")->currentIndex(), 0);
    }

    // Hiding and showing neither rebuilds nor reloads: the same window comes back, and the unsaved
    // level 8 is still in the box and in Opt().
    void hidingKeepsEditsAndLoadsNothing()
    {
        WriteAll(QStringLiteral("lst/opt.lst"), HandWrittenSettings());
        opt *w = shownWindow();
        control<QLineEdit>(w, "ck_level")->setText(QStringLiteral("8"));
        w->hide();
        w->show();
        QCOMPARE(opt::instance(), w);
        QCOMPARE(control<QLineEdit>(w, "ck_level")->text(), QStringLiteral("8"));
        QCOMPARE(Opt().ck_level, QStringLiteral("8"));
    }

    // The apply button writes the settings file and leaves the window open without a message. The
    // target folder "targets" does not exist before the click and is a directory after it.
    void applySavesAndStaysOpen()
    {
        opt *w = shownWindow();
        const QString target = Here(QStringLiteral("targets"));
        control<QLineEdit>(w, "ck_dir")->setText(target);
        control<QLineEdit>(w, "ck_level")->setText(QStringLiteral("5"));
        QTest::mouseClick(control(w, "c_save"), Qt::LeftButton);

        const QStringList lines = SettingsLines();
        // A full save is 35 lines, like the hand-written file: index 1 is the target folder and
        // index 5 the level.
        QCOMPARE(lines.size(), 35);
        QCOMPARE(lines[1], target);
        QCOMPARE(lines[5], QStringLiteral("5"));
        QVERIFY(QFileInfo(target).isDir());
        QVERIFY(opt::exists());
        QVERIFY(w->isVisible());
        QVERIFY(MessageBoxSeam::shown().isEmpty());
    }

    // The OK button saves, then the window goes away. Afterwards Opt() holds the saved values,
    // read back from the file.
    void okSavesAndCloses()
    {
        opt *w = shownWindow();
        control<QLineEdit>(w, "ck_level")->setText(QStringLiteral("4"));
        QTest::mouseClick(control(w, "ck_zip"), Qt::LeftButton);
        QTest::mouseClick(control(w, "c_savequit"), Qt::LeftButton);
        QTRY_VERIFY(!opt::exists());

        const QStringList lines = SettingsLines();
        QCOMPARE(lines.size(), 35);
        QCOMPARE(lines[5], QStringLiteral("4"));
        // Flags are saved in the padded form, so ck_zip, switched on by the click, reads " 1 " at
        // index 21.
        QCOMPARE(lines[21], QStringLiteral(" 1 "));   // ck_zip
        // Closing reloaded the file, which holds the saved values.
        QCOMPARE(Opt().ck_level, QStringLiteral("4"));
        QCOMPARE(Opt().ck_zip, 1);
    }

    // Putting a directory at the settings path makes the save fail. The window must then stay open
    // with the edit kept, and show one warning that names the file.
    void okThatCannotSaveKeepsWindowAndEdits()
    {
        // A folder in the place of the settings file: it cannot be written.
        QVERIFY(QDir().mkdir(QStringLiteral("lst/opt.lst")));
        opt *w = shownWindow();
        MessageBoxSeam::clear();
        control<QLineEdit>(w, "ck_level")->setText(QStringLiteral("6"));
        QTest::mouseClick(control(w, "c_savequit"), Qt::LeftButton);
        // Lets pending events run, so a close queued by the OK button would already have taken
        // effect.
        QTest::qWait(0);
        QVERIFY(opt::exists());
        QVERIFY(w->isVisible());
        QCOMPARE(Opt().ck_level, QStringLiteral("6"));
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        QCOMPARE(MessageBoxSeam::shown().first().kind, QStringLiteral("warning"));
        QVERIFY(MessageBoxSeam::shown().first().text.contains(QStringLiteral("opt.lst")));
    }

    // The box's text is read as a number, clamped to 0..999, then stepped. For "5000" with -1,
    // 5000 clamps to 999 and steps to 998. Text with no leading digits counts as 0, and "7x"
    // counts as 7.
    void spinnerStaysWithinBounds_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QString>("expected");
        QTest::newRow("up by one") << "2" << 1 << "3";
        QTest::newRow("stops at 999") << "998" << 2 << "999";
        QTest::newRow("stops at 0") << "1" << -2 << "0";
        QTest::newRow("a number over the top comes back in range") << "5000" << -1 << "998";
        QTest::newRow("no number counts as 0") << "abc" << 1 << "1";
        QTest::newRow("number followed by letters") << "7x" << 1 << "8";
    }

    // Calls stepBy directly, without arrow clicks. The new text must reach both the box and
    // Opt().ck_level.
    void spinnerStaysWithinBounds()
    {
        QFETCH(QString, start);
        QFETCH(int, steps);
        QFETCH(QString, expected);
        opt *w = opt::instance();
        auto *spinner = control<UpDown>(w, "UpDown1");
        QCOMPARE(spinner->minimum(), 0);
        QCOMPARE(spinner->maximum(), 999);
        control<QLineEdit>(w, "ck_level")->setText(start);
        spinner->stepBy(steps);
        QCOMPARE(control<QLineEdit>(w, "ck_level")->text(), expected);
        QCOMPARE(Opt().ck_level, expected);
    }

    // Starting from the default level, two up-clicks reach 4 and one down-click returns to 3, so
    // the default shown is 2.
    void spinnerArrowsStepTheLevel()
    {
        opt *w = shownWindow();
        control<QTabBar>(w, "tbsOptions")->setCurrentIndex(1);
        // The arrows are told apart by arrowType, not by child order, which findChildren does not
        // fix for this purpose.
        const QList<QToolButton *> arrows = control(w, "UpDown1")->findChildren<QToolButton *>();
        QCOMPARE(arrows.size(), 2);
        QToolButton *up = arrows[0]->arrowType() == Qt::UpArrow ? arrows[0] : arrows[1];
        QToolButton *down = up == arrows[0] ? arrows[1] : arrows[0];
        QTest::mouseClick(up, Qt::LeftButton);
        QTest::mouseClick(up, Qt::LeftButton);
        QCOMPARE(Opt().ck_level, QStringLiteral("4"));
        QTest::mouseClick(down, Qt::LeftButton);
        QCOMPARE(Opt().ck_level, QStringLiteral("3"));
    }

    // Each button should send the opener one absolute path; the expected column holds it relative
    // to the working directory.
    void openersAreAskedForTheRightPaths_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("expected");   // relative to the working directory
        QTest::newRow("target folder, blanks trimmed") << "c_foldTg" << "my targets";
        QTest::newRow("list folder") << "c_foldEx" << "lst";
        QTest::newRow("queue file") << "c_reget" << "lst/def.wrg";
    }

    // ck_dir is padded with two leading blanks and one trailing blank; c_foldTg must pass the
    // trimmed folder, while the other two buttons ignore ck_dir.
    void openersAreAskedForTheRightPaths()
    {
        QFETCH(QString, button);
        QFETCH(QString, expected);
        QVERIFY(QDir().mkdir(QStringLiteral("my targets")));
        // c_reget needs lst/def.wrg to exist, so a one-line queue file is written first.
        WriteAll(QStringLiteral("lst/def.wrg"), "; Created by ReGet Free (jp) version 1.6 (build 447)\r\n");
        opt *w = shownWindow();
        control<QTabBar>(w, "tbsOptions")->setCurrentIndex(2);
        control<QLineEdit>(w, "ck_dir")->setText(QStringLiteral("  ") + Here(QStringLiteral("my targets")) + QStringLiteral(" "));
        QTest::mouseClick(w->findChild<QWidget *>(button), Qt::LeftButton);
        QCOMPARE(m_opened, QStringList{Here(expected)});
        QVERIFY(MessageBoxSeam::shown().isEmpty());
    }

    // Both failures show one message that names def.wrg. The opener is called when the file exists
    // but reports failure, and not at all when the file is missing.
    void openerFailuresAreShown_data()
    {
        QTest::addColumn<bool>("fileThere");
        QTest::addColumn<bool>("openerWorks");
        QTest::addColumn<int>("openerCalls");
        QTest::newRow("nothing can open the file") << true << false << 1;
        QTest::newRow("the queue file is missing") << false << true << 0;
    }

    // Whichever way the open fails, the window stays open.
    void openerFailuresAreShown()
    {
        QFETCH(bool, fileThere);
        QFETCH(bool, openerWorks);
        QFETCH(int, openerCalls);
        if (fileThere)
            WriteAll(QStringLiteral("lst/def.wrg"), "x\r\n");
        m_openerAnswer = openerWorks;
        opt *w = shownWindow();
        control<QTabBar>(w, "tbsOptions")->setCurrentIndex(2);
        QTest::mouseClick(control(w, "c_reget"), Qt::LeftButton);
        QCOMPARE(m_opened.size(), openerCalls);
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        QVERIFY(MessageBoxSeam::shown().first().text.contains(QStringLiteral("def.wrg")));
        QVERIFY(opt::exists());
    }

    // Each record has 13 lines, the same count as the record in the aria2 data.
    void splitReportsInItsLabel()
    {
        // Header and two records; one record a part gives two parts and a third with the header alone.
        const QByteArray header = "; Created by ReGet Free (jp) version 1.6 (build 447)\r\n";
        // Line text is "r<record>l<line>", so a part file that swapped or merged records would not
        // match.
        QByteArray records[2];
        for (int r = 0; r < 2; ++r)
            for (int line = 0; line < 13; ++line)
                records[r] += QByteArray("r") + QByteArray::number(r) + "l" + QByteArray::number(line) + "\r\n";
        WriteAll(QStringLiteral("lst/def.wrg"), header + records[0] + records[1]);
        opt *w = shownWindow();
        control<QTabBar>(w, "tbsOptions")->setCurrentIndex(2);
        QCOMPARE(control<QLabel>(w, "c_split2")->text(), QString());
        // One record per part. Two records give def01 and def02, each starting with the header,
        // plus def03 with the header alone.
        control<QLineEdit>(w, "c_splitL")->setText(QStringLiteral("1"));
        QTest::mouseClick(control(w, "c_split"), Qt::LeftButton);
        // Polls, because the label may change only after the event loop has run.
        QTRY_COMPARE(control<QLabel>(w, "c_split2")->text(), QStringLiteral("Done"));
        QCOMPARE(ReadAll(QStringLiteral("lst/def01.wrg")), header + records[0]);
        QCOMPARE(ReadAll(QStringLiteral("lst/def02.wrg")), header + records[1]);
        QCOMPARE(ReadAll(QStringLiteral("lst/def03.wrg")), header);
        // The button is enabled again once the split ends.
        QVERIFY(control(w, "c_split")->isEnabled());
    }

    // The reason goes into a message box; the label under the button keeps a word, and the
    // queue and mail boxes keep their width.
    void splitOfAMissingFileSaysSo()
    {
        opt *w = shownWindow();
        control<QTabBar>(w, "tbsOptions")->setCurrentIndex(2);
        // The widths are taken before the click, so a longer error text in the label cannot go
        // unnoticed by widening the boxes.
        const int wrgWidth = control(w, "ex_wrg")->width();
        const int mailWidth = control(w, "ex_mail")->width();
        QTest::mouseClick(control(w, "c_split"), Qt::LeftButton);
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        QCOMPARE(MessageBoxSeam::shown().first().kind, QStringLiteral("warning"));
        QVERIFY2(MessageBoxSeam::shown().first().text.contains(QStringLiteral("def.wrg")),
                 qPrintable(MessageBoxSeam::shown().first().text));
        // The label keeps a short word; the full reason goes only into the message.
        QCOMPARE(control<QLabel>(w, "c_split2")->text(), QStringLiteral("ｴﾗｰ"));
        // Lets any layout pass caused by the label change run before the widths are compared.
        QApplication::processEvents();
        QCOMPARE(control(w, "ex_wrg")->width(), wrgWidth);
        QCOMPARE(control(w, "ex_mail")->width(), mailWidth);
        QVERIFY(control(w, "c_split")->isEnabled());
    }

    // The text column goes in unfiltered through setText. The typed column is what the validator
    // leaves when the same keys are typed: "-1" loses its minus sign, "1000" its fourth digit, "
    // 5" its blank.
    void levelBoxTakesOnlyWhatTheFileCanHold_data()
    {
        QTest::addColumn<QString>("text");      // as a settings file or a paste could put it there
        QTest::addColumn<QString>("typed");     // what typing the same keys leaves in the box
        QTest::addColumn<bool>("taken");
        QTest::newRow("letters") << "abc" << "" << false;
        QTest::newRow("blank") << "" << "" << false;
        QTest::newRow("a minus sign") << "-1" << "1" << false;
        QTest::newRow("one past the top") << "1000" << "100" << false;
        QTest::newRow("a blank around the number") << " 5" << "5" << false;
        QTest::newRow("the root alone") << "0" << "0" << true;
        QTest::newRow("the top") << "999" << "999" << true;
    }

    // Only "0" and "999" are saved. Every other text brings a warning that mentions 999 and leaves
    // the file and Opt() unchanged.
    void levelBoxTakesOnlyWhatTheFileCanHold()
    {
        QFETCH(QString, text);
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        // Saves level 3 first, so a refused save can be shown to leave these exact bytes in place.
        Opt().ck_level = QStringLiteral("3");
        QString error;
        QVERIFY(Def_Opt::SaveOptions(&error));
        const QByteArray saved = ReadAll(QStringLiteral("lst/opt.lst"));
        opt *w = shownWindow();
        control<QTabBar>(w, "tbsOptions")->setCurrentIndex(1);
        auto *level = control<QLineEdit>(w, "ck_level");

        // Clears the box first, so the typed keys are checked against an empty box.
        level->clear();
        QTest::keyClicks(level, text);
        QCOMPARE(level->text(), typed);

        // setText skips QLineEdit's validator, so the raw text reaches the save, just as a
        // settings file or a paste could put it there.
        level->setText(text);
        QTest::mouseClick(control(w, "c_save"), Qt::LeftButton);
        if (taken) {
            QVERIFY2(MessageBoxSeam::shown().isEmpty(), qPrintable(MessageBoxSeam::shown().value(0).text));
            // Index 5 of the saved file holds the level.
            QCOMPARE(SettingsLines().value(5), text);
            QCOMPARE(Opt().ck_level, text);
            return;
        }
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        QCOMPARE(MessageBoxSeam::shown().first().kind, QStringLiteral("warning"));
        QVERIFY(MessageBoxSeam::shown().first().text.contains(QStringLiteral("999")));
        QCOMPARE(ReadAll(QStringLiteral("lst/opt.lst")), saved);
        QVERIFY(Opt().ck_level != text);
        // OK keeps the window open with the box as typed, for the user to mend.
        MessageBoxSeam::clear();
        QTest::mouseClick(control(w, "c_savequit"), Qt::LeftButton);
        QVERIFY(opt::exists());
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        QCOMPARE(control<QTabBar>(w, "tbsOptions")->currentIndex(), 1);
        QCOMPARE(level->text(), text);
        QCOMPARE(ReadAll(QStringLiteral("lst/opt.lst")), saved);
    }

    // The aria2 button converts the queue file the window names (saved or not) and writes
    // the aria2 input file beside it; the message says where it went.
    void aria2ButtonWritesBesideTheQueueFile_data()
    {
        QTest::addColumn<QString>("queueName");      // typed into ex_wrg
        QTest::addColumn<QByteArray>("queue");       // null: no queue file
        QTest::addColumn<QString>("written");        // empty: nothing may be written
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("messageSays");
        const QString folder = QStringLiteral("c:\\My Downloads\\pic\\");
        // One 13-line queue record whose StoreIn and _RealFileName lie below the folder, under a
        // subfolder named s.
        const QString record = QStringLiteral(";\r\nInfo=\r\nRefererStr=http://s/\r\nStoreIn=%1s\\\r\nSaveAs=\r\n"
                                              "Advanced=0\r\nLogin=0\r\nPassword=\r\nUserName=\r\n_RemoteFileSize=-1\r\n"
                                              "_State=0\r\n_RealFileName=%1s\\写真.jpg\r\nUrl=http://s/写真.jpg\r\n").arg(folder);
        const QByteArray header = "; Created by ReGet Free (jp) version 1.6 (build 447)\r\n";
        // The record is stored in CP932 after the header line, like the other queue files the
        // tests write.
        const QByteArray good = header + Codepage::ToCp932(record);
        // The output name drops .wrg and adds .aria2.txt, so def.wrg gives lst/def.aria2.txt; the
        // message reports the count, one record.
        QTest::newRow("the default queue file") << QStringLiteral("def.wrg") << good
                                                << QStringLiteral("lst/def.aria2.txt") << QStringLiteral("information")
                                                << QStringLiteral("（1件）");
        // The name typed in ex_wrg has blanks around it and is never saved; the trimmed name
        // mine.wrg is the file converted.
        QTest::newRow("a queue name typed but not saved") << QStringLiteral(" mine.wrg ") << good
                                                          << QStringLiteral("lst/mine.aria2.txt")
                                                          << QStringLiteral("information") << QStringLiteral("mine.aria2.txt");
        // A missing file and a file without the header each give a warning and no output file.
        QTest::newRow("no queue file") << QStringLiteral("def.wrg") << QByteArray() << QString()
                                       << QStringLiteral("warning") << QStringLiteral("def.wrg: there is no queue file");
        QTest::newRow("not a queue file") << QStringLiteral("def.wrg") << QByteArray("hello\r\n") << QString()
                                          << QStringLiteral("warning") << QStringLiteral("def.wrg: not a queue file");
    }

    void aria2ButtonWritesBesideTheQueueFile()
    {
        QFETCH(QString, queueName);
        QFETCH(QByteArray, queue);
        QFETCH(QString, written);
        QFETCH(QString, kind);
        QFETCH(QString, messageSays);
        // The queue file is written under the trimmed name, the name the button is expected to
        // use.
        if (!queue.isNull())
            WriteAll(QStringLiteral("lst/") + queueName.trimmed(), queue);
        opt *w = shownWindow();
        control<QTabBar>(w, "tbsOptions")->setCurrentIndex(2);
        control<QLineEdit>(w, "ex_wrg")->setText(queueName);
        MessageBoxSeam::clear();
        QTest::mouseClick(control(w, "c_aria2"), Qt::LeftButton);
        const QList<MessageBoxSeam::Shown> shown = MessageBoxSeam::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().kind, kind);
        QVERIFY2(shown.first().text.contains(messageSays), qPrintable(shown.first().text));
        if (written.isEmpty()) {
            // On a warning, no *.aria2.txt file of any name may appear in lst.
            QCOMPARE(QDir(QStringLiteral("lst")).entryList({QStringLiteral("*.aria2.txt")}), QStringList());
            return;
        }
        const QString path = QDir::current().absoluteFilePath(written);
        // The message names the output in native separators and in absolute form.
        QVERIFY2(shown.first().text.contains(QDir::toNativeSeparators(path)), qPrintable(shown.first().text));
        // The same text the command line writes, in UTF-8, under downloads/ here.
        QCOMPARE(QString::fromUtf8(ReadAll(written)),
                 QStringLiteral("http://s/写真.jpg\n dir=%1/downloads/s/\n out=写真.jpg\n referer=http://s/\n"
                                " follow-torrent=false\n follow-metalink=false\n").arg(QDir::currentPath()));
    }

    // The folder list starts at the working directory, and opening the window leaves ck_dir as it
    // was. Entering a folder by double click, or choosing a readable place, sets ck_dir and
    // Opt().ck_dir to that folder.
    void foldersStartHereAndFillTheTargetFolder()
    {
        QVERIFY(QDir().mkpath(QStringLiteral("pics/sub")));
        QVERIFY(QDir().mkdir(QStringLiteral("other")));
        opt *w = shownWindow();
        control<QTabBar>(w, "tbsOptions")->setCurrentIndex(2);
        auto *dirs = control<QListWidget>(w, "Dir1");
        auto *drives = control<QComboBox>(w, "Drive1");
        auto *ckDir = control<QLineEdit>(w, "ck_dir");
        QCOMPARE(w->Dir1Path(), Here());
        QCOMPARE(ckDir->text(), QStringLiteral("c:\\My Downloads\\pic"));   // opening moves nothing

        // Each list item keeps its absolute path in Qt::UserRole; this finds the item for a path,
        // or null if there is none.
        auto itemFor = [dirs](const QString &path) -> QListWidgetItem * {
            for (int i = 0; i < dirs->count(); ++i)
                if (dirs->item(i)->data(Qt::UserRole).toString() == path)
                    return dirs->item(i);
            return nullptr;
        };
        QListWidgetItem *pics = itemFor(Here(QStringLiteral("pics")));
        QVERIFY(pics);
        QVERIFY(itemFor(Here(QStringLiteral("other"))));
        const QRect rect = dirs->visualItemRect(pics);
        // A widget double click arrives as press, release, then the double-click event.
        QTest::mouseClick(dirs->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(dirs->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(w->Dir1Path(), Here(QStringLiteral("pics")));
        QCOMPARE(ckDir->text(), Here(QStringLiteral("pics")));
        QCOMPARE(Opt().ck_dir, Here(QStringLiteral("pics")));
        // After entering pics, the list shows pics' own subfolders.
        QVERIFY(itemFor(Here(QStringLiteral("pics/sub"))));

        // A place that cannot be read changes nothing.
        const int before = drives->currentIndex();
        // A place whose path does not exist. Selecting it must put the combo back on the previous
        // index and leave the list and ck_dir where they were.
        drives->addItem(QStringLiteral("gone"), Here(QStringLiteral("no such place")));
        drives->setCurrentIndex(drives->count() - 1);
        QCOMPARE(drives->currentIndex(), before);
        QCOMPARE(w->Dir1Path(), Here(QStringLiteral("pics")));
        QCOMPARE(ckDir->text(), Here(QStringLiteral("pics")));

        // Choosing a place moves the folder list there and names it as the target folder.
        drives->addItem(QStringLiteral("other"), Here(QStringLiteral("other")));
        drives->setCurrentIndex(drives->count() - 1);
        QCOMPARE(w->Dir1Path(), Here(QStringLiteral("other")));
        QCOMPARE(ckDir->text(), Here(QStringLiteral("other")));
    }

    // Checks Places directly. Root comes first and home second. A path under home maps to index 1
    // or later. SubFolders skips hidden folders and plain files, and its ok flag is false for a
    // file or a missing path. The root has no parent.
    void placesOfferRootHomeAndFolders()
    {
        const QList<Places::Place> places = Places::List();
        QVERIFY(places.size() >= 2);
        QCOMPARE(places[0].path, QStringLiteral("/"));
        QCOMPARE(places[1].path, QDir::cleanPath(QDir::homePath()));
        QCOMPARE(Places::IndexOf(places, QStringLiteral("/")), 0);
        // A path below home may match home itself or a deeper place, so only ">= 1" is required.
        QCOMPARE(Places::IndexOf(places, QDir::homePath() + QStringLiteral("/x/y")) >= 1, true);

        QVERIFY(QDir().mkpath(QStringLiteral("b")));
        QVERIFY(QDir().mkpath(QStringLiteral("A")));
        QVERIFY(QDir().mkpath(QStringLiteral(".hidden")));
        WriteAll(QStringLiteral("file"), "x");
        bool ok = false;
        // .hidden and the plain file "file" are left out; only the three visible folders are
        // listed.
        QCOMPARE(Places::SubFolders(Here(), &ok), (QStringList{QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("lst")}));
        QVERIFY(ok);
        QVERIFY(Places::SubFolders(Here(QStringLiteral("file")), &ok).isEmpty());
        QVERIFY(!ok);
        QVERIFY(Places::SubFolders(Here(QStringLiteral("missing")), &ok).isEmpty());
        QVERIFY(!ok);
        QCOMPARE(Places::Parent(Here(QStringLiteral("b"))), Here());
        // The root's parent is an empty string.
        QCOMPARE(Places::Parent(QStringLiteral("/")), QString());
    }

    // --- lst/gathro.ini: the network tab and the whole-page harvest box -----------------

    void jobSettingsFromTheFileShowInTheControls()
    {
        WriteAll(QStringLiteral("lst/gathro.ini"),
                 "[job]\nfetch_ahead=12\nper_host=2\nrobots=true\ndelay_ms=1500\n"
                 "proxy=http://127.0.0.1:3128\nharvest=html\nkeep_window_open=true\n");
        opt *w = opt::instance();
        const QList<QPair<const char *, QString>> expected = {
            {"ck_fetch_ahead", QStringLiteral("12")}, {"ck_per_host", QStringLiteral("2")},
            {"ck_robots", QStringLiteral("true")}, {"ck_delay_ms", QStringLiteral("1500")},
            {"ck_proxy", QStringLiteral("http://127.0.0.1:3128")}, {"ck_harvest_html", QStringLiteral("true")},
            {"ck_keep_open", QStringLiteral("true")},
        };
        for (const auto &[name, value] : expected)
            QCOMPARE(Shown(control(w, name)), value);
        QCOMPARE(w->EditedJobSettings().harvest, JobSettings::Harvest::Html);
        QVERIFY(MessageBoxSeam::shown().isEmpty());
        // The harvest box stands with the other harvest conditions.
        QVERIFY(w->findChild<QWidget *>(QStringLiteral("picOptions(1)"))->findChild<QCheckBox *>(
            QStringLiteral("ck_harvest_html")));
        QVERIFY(w->findChild<QWidget *>(QStringLiteral("picOptions(3)"))->findChild<QSpinBox *>(
            QStringLiteral("ck_fetch_ahead")));
    }

    // Without lst/gathro.ini the controls show the built-in defaults. Each spin box's range
    // matches its label, and opening the window creates no file.
    void noJobSettingsFileShowsTheDefaults()
    {
        opt *w = opt::instance();
        const QList<QPair<const char *, QString>> expected = {
            {"ck_fetch_ahead", QStringLiteral("8")}, {"ck_per_host", QStringLiteral("4")},
            {"ck_robots", QStringLiteral("false")}, {"ck_delay_ms", QStringLiteral("0")},
            {"ck_proxy", QString()}, {"ck_harvest_html", QStringLiteral("false")},
            {"ck_keep_open", QStringLiteral("false")},
        };
        for (const auto &[name, value] : expected)
            QCOMPARE(Shown(control(w, name)), value);
        // The spin boxes refuse what the file would refuse.
        const struct { const char *name; int min; int max; } ranges[] = {
            {"ck_fetch_ahead", 1, 64}, {"ck_per_host", 1, 16}, {"ck_delay_ms", 0, 60000}};
        for (const auto &r : ranges) {
            auto *spin = control<QSpinBox>(w, r.name);
            QCOMPARE(spin->minimum(), r.min);
            QCOMPARE(spin->maximum(), r.max);
        }
        QVERIFY(MessageBoxSeam::shown().isEmpty());
        QVERIFY(!QFile::exists(QStringLiteral("lst/gathro.ini")));
    }

    // Each row has one or more bad values. name is the control of the first bad key and shown is
    // the default it must display. keys lists every bad key the single warning must name,
    // separated by commas.
    void badJobSettingsWarnOnceAndShowTheDefault_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QString>("name");      // the control of the first bad key
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("keys");  // every bad key the message names, by commas
        QTest::newRow("fetch ahead of 0") << QByteArray("fetch_ahead=0\n") << "ck_fetch_ahead" << "8"
                                          << "fetch_ahead";
        QTest::newRow("per host over 16") << QByteArray("per_host=17\n") << "ck_per_host" << "4"
                                          << "per_host";
        QTest::newRow("delay that is no number") << QByteArray("delay_ms=soon\n") << "ck_delay_ms" << "0"
                                                 << "delay_ms";
        QTest::newRow("robots that is no flag") << QByteArray("robots=maybe\n") << "ck_robots" << "false"
                                                << "robots";
        QTest::newRow("unknown harvest") << QByteArray("harvest=everything\n") << "ck_harvest_html" << "false"
                                         << "harvest";
        QTest::newRow("keep open that is no flag") << QByteArray("keep_window_open=2\n") << "ck_keep_open"
                                                   << "false" << "keep_window_open";
        QTest::newRow("three bad values, one message")
            << QByteArray("fetch_ahead=100\nper_host=0\ndelay_ms=60001\n") << "ck_fetch_ahead" << "8"
            << "fetch_ahead,per_host,delay_ms";
    }

    // Bad values show their defaults and bring exactly one warning that names the file and each
    // bad key. A valid proxy line beside them is still applied. After saving, the file holds the
    // defaults and loads with no warnings.
    void badJobSettingsWarnOnceAndShowTheDefault()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QFETCH(QString, keys);
        // A good value beside the bad ones is still taken.
        WriteAll(QStringLiteral("lst/gathro.ini"), "[job]\n" + lines + "proxy=http://127.0.0.1:3128\n");
        opt *w = shownWindow();
        QCOMPARE(Shown(control(w, name.toLatin1().constData())), shown);
        QCOMPARE(Shown(control(w, "ck_proxy")), QStringLiteral("http://127.0.0.1:3128"));
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        const MessageBoxSeam::Shown message = MessageBoxSeam::shown().first();
        QCOMPARE(message.kind, QStringLiteral("warning"));
        QVERIFY2(message.text.contains(QStringLiteral("gathro.ini")), qPrintable(message.text));
        for (const QString &key : keys.split(QLatin1Char(',')))
            QVERIFY2(message.text.contains(key), qPrintable(message.text));

        // Saving writes the defaults shown and warns no more.
        QTest::mouseClick(control(w, "c_save"), Qt::LeftButton);
        // The count stays at 1: saving adds no warning of its own.
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        // Maps the control to its key. Two names differ; the rest drop their "ck_" prefix with
        // mid(3), so "ck_per_host" becomes "per_host".
        const QString key = name == QStringLiteral("ck_harvest_html") ? QStringLiteral("harvest")
                          : name == QStringLiteral("ck_keep_open")    ? QStringLiteral("keep_window_open")
                                                                      : name.mid(3);
        // The unchecked harvest box is saved as "rules", not as the "false" that Shown() reports
        // for it.
        const QString expected = name == QStringLiteral("ck_harvest_html") ? QStringLiteral("rules") : shown;
        QCOMPARE(JobSection().value(key), expected);
        QCOMPARE(JobSettingsStore::Load(QStringLiteral("lst/gathro.ini")).warnings, QStringList());
    }

    void networkEditsSaveBesideTheOptionsFile_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("適用") << QStringLiteral("c_save");
        QTest::newRow("OK") << QStringLiteral("c_savequit");
    }

    // The network edits and the check boxes are saved into [job] in lst/gathro.ini. Another
    // section of that file survives, and lst/opt.lst, written by hand beforehand, is left
    // byte-for-byte unchanged.
    void networkEditsSaveBesideTheOptionsFile()
    {
        QFETCH(QString, button);
        // The options file as another program wrote it; the new tab must not change a byte of it.
        const QByteArray options = HandWrittenSettings();
        WriteAll(QStringLiteral("lst/opt.lst"), options);
        // A section of the file that is not the window's stays as it was.
        WriteAll(QStringLiteral("lst/gathro.ini"), "[other]\nkept=yes\n");
        opt *w = shownWindow();
        control<QTabBar>(w, "tbsOptions")->setCurrentIndex(3);
        // Ctrl+A selects the whole field, so the typed text replaces the value instead of adding
        // to it.
        auto type = [this, w](const char *name, const QString &text) {
            QWidget *c = control(w, name);
            c->setFocus();
            QTest::keyClick(c, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(c, text);
        };
        type("ck_fetch_ahead", QStringLiteral("20"));
        type("ck_per_host", QStringLiteral("3"));
        type("ck_delay_ms", QStringLiteral("250"));
        // The blanks around the proxy are typed in, and the saved value has them trimmed.
        type("ck_proxy", QStringLiteral(" http://127.0.0.1:8080/ "));
        // Clicks at a fixed point near the top-left corner of each check box instead of its
        // centre.
        QTest::mouseClick(control(w, "ck_robots"), Qt::LeftButton, {}, QPoint(6, 8));
        QTest::mouseClick(control(w, "ck_keep_open"), Qt::LeftButton, {}, QPoint(6, 8));
        QTest::mouseClick(w->findChild<QWidget *>(button), Qt::LeftButton);
        if (button == QStringLiteral("c_savequit"))
            QTRY_VERIFY(!opt::exists());

        QVERIFY(MessageBoxSeam::shown().isEmpty());
        QCOMPARE(ReadAll(QStringLiteral("lst/opt.lst")), options);
        // harvest is saved as "rules" even though the harvest box was never touched, so every key
        // is written.
        const QMap<QString, QString> expected = {
            {QStringLiteral("fetch_ahead"), QStringLiteral("20")},
            {QStringLiteral("per_host"), QStringLiteral("3")},
            {QStringLiteral("delay_ms"), QStringLiteral("250")},
            {QStringLiteral("robots"), QStringLiteral("true")},
            {QStringLiteral("proxy"), QStringLiteral("http://127.0.0.1:8080/")},
            {QStringLiteral("harvest"), QStringLiteral("rules")},
            {QStringLiteral("keep_window_open"), QStringLiteral("true")},
        };
        QCOMPARE(JobSection(), expected);
        QVERIFY(QString::fromUtf8(ReadAll(QStringLiteral("lst/gathro.ini"))).contains(QStringLiteral("[other]\nkept=yes")));

        // What the next window and the next job read.
        JobSettings settings;
        settings.fetch_ahead = 20;
        settings.per_host = 3;
        settings.delay_ms = 250;
        settings.robots = true;
        settings.proxy = QStringLiteral("http://127.0.0.1:8080/");
        settings.keep_window_open = true;
        QCOMPARE(JobSettingsStore::Load(QStringLiteral("lst/gathro.ini")).settings, settings);
        // After "適用" the window still exists and instance() returns it; after OK a new window is
        // built from the file. Either way it must report the saved settings.
        QCOMPARE(opt::instance()->EditedJobSettings(), settings);
    }

    // Checking the box and saving writes harvest=html; unchecking it and saving writes rules. The
    // settings file is still written with its 35 lines and no extra key.
    void harvestBoxWritesHtmlOrRules()
    {
        opt *w = shownWindow();
        control<QTabBar>(w, "tbsOptions")->setCurrentIndex(1);
        QTest::mouseClick(control(w, "ck_harvest_html"), Qt::LeftButton);
        QTest::mouseClick(control(w, "c_save"), Qt::LeftButton);
        QCOMPARE(JobSection().value(QStringLiteral("harvest")), QStringLiteral("html"));
        QTest::mouseClick(control(w, "ck_harvest_html"), Qt::LeftButton);
        QTest::mouseClick(control(w, "c_save"), Qt::LeftButton);
        QCOMPARE(JobSection().value(QStringLiteral("harvest")), QStringLiteral("rules"));
        QVERIFY(MessageBoxSeam::shown().isEmpty());
        // The options file holds none of it: still its 35 lines.
        QCOMPARE(SettingsLines().size(), 35);
    }

    // The file column is null when no lst/gathro.ini exists; that row also proves closing does not
    // create the file.
    void closingDropsUnsavedNetworkEdits_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QByteArray>("file");   // null: there is no lst/gathro.ini
        const QByteArray file("[job]\nfetch_ahead=5\nharvest=html\nkeep_window_open=true\n");
        QTest::newRow("ｷｬﾝｾﾙ") << QStringLiteral("c_cancel") << file;
        QTest::newRow("close box") << QString() << file;
        QTest::newRow("ｷｬﾝｾﾙ with no file") << QStringLiteral("c_cancel") << QByteArray();
    }

    // Edits on the network tab and the harvest box are dropped by cancel or by close, and the next
    // window shows the settings captured when this one opened.
    void closingDropsUnsavedNetworkEdits()
    {
        QFETCH(QString, how);
        QFETCH(QByteArray, file);
        if (!file.isNull())
            WriteAll(QStringLiteral("lst/gathro.ini"), file);
        opt *w = shownWindow();
        const JobSettings before = w->EditedJobSettings();
        control<QTabBar>(w, "tbsOptions")->setCurrentIndex(3);
        control<QSpinBox>(w, "ck_fetch_ahead")->setValue(33);
        control<QLineEdit>(w, "ck_proxy")->setText(QStringLiteral("http://127.0.0.1:1/"));
        QTest::mouseClick(control(w, "ck_keep_open"), Qt::LeftButton, {}, QPoint(6, 8));
        control<QTabBar>(w, "tbsOptions")->setCurrentIndex(1);
        QTest::mouseClick(control(w, "ck_harvest_html"), Qt::LeftButton);
        // A check that the edits really changed something, so the comparison after closing has a
        // meaning.
        QVERIFY(!(w->EditedJobSettings() == before));

        if (how.isEmpty())
            w->close();
        else
            QTest::mouseClick(w->findChild<QWidget *>(how), Qt::LeftButton);
        QTRY_VERIFY(!opt::exists());
        if (file.isNull())
            QVERIFY(!QFile::exists(QStringLiteral("lst/gathro.ini")));
        else
            QCOMPARE(ReadAll(QStringLiteral("lst/gathro.ini")), file);

        opt *again = opt::instance();
        QCOMPARE(again->EditedJobSettings(), before);
        QCOMPARE(Shown(control(again, "ck_fetch_ahead")), QString::number(before.fetch_ahead));
        QCOMPARE(Shown(control(again, "ck_keep_open")), before.keep_window_open ? QStringLiteral("true") : QStringLiteral("false"));
        QVERIFY(MessageBoxSeam::shown().isEmpty());
    }

    // A directory at lst/gathro.ini makes the job save fail. The window then stays open with its
    // edits and shows one warning naming that file, while opt.lst is still written.
    void jobSettingsThatCannotBeSavedKeepTheWindow()
    {
        // A folder in the place of lst/gathro.ini: it cannot be written.
        QVERIFY(QDir().mkdir(QStringLiteral("lst/gathro.ini")));
        opt *w = shownWindow();
        QVERIFY(MessageBoxSeam::shown().isEmpty());
        control<QSpinBox>(w, "ck_per_host")->setValue(9);
        control<QLineEdit>(w, "ck_level")->setText(QStringLiteral("6"));
        QTest::mouseClick(control(w, "c_savequit"), Qt::LeftButton);
        QTest::qWait(0);
        QVERIFY(opt::exists());
        QVERIFY(w->isVisible());
        QCOMPARE(w->EditedJobSettings().per_host, 9);
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        QCOMPARE(MessageBoxSeam::shown().first().kind, QStringLiteral("warning"));
        QVERIFY(MessageBoxSeam::shown().first().text.contains(QStringLiteral("gathro.ini")));
        // The options file was written all the same.
        QCOMPARE(SettingsLines().value(5), QStringLiteral("6"));
    }

    // Every control of every panel lies inside its panel: none is cut off by the window's size.
    void panelsHoldTheirControls_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("english");
        for (bool english : {false, true}) {
            for (int tab = 0; tab < 4; ++tab)
                QTest::newRow(qPrintable(QStringLiteral("tab %1%2").arg(tab + 1).arg(english ? QStringLiteral(" in English") : QString())))
                    << tab << english;
        }
    }

    // Passes when the panel's layout fits in its height, and when every visible check box, radio
    // button and label lies inside the panel and is at least as wide as its size hint.
    void panelsHoldTheirControls()
    {
        QFETCH(int, tab);
        QFETCH(bool, english);
        // The translation is installed before shownWindow builds the window, so the window is
        // built with the English texts.
        if (english)
            QVERIFY(Translation::InstallEnglish(qApp));
        // Removes the translation when the function returns, including the early return of a
        // failed QVERIFY, so later rows and tests use the default texts again.
        const auto japaneseAgain = qScopeGuard([] { Translation::RemoveEnglish(qApp); });
        opt *w = shownWindow();
        control<QTabBar>(w, "tbsOptions")->setCurrentIndex(tab);
        QWidget *panel = w->findChild<QWidget *>(QStringLiteral("picOptions(%1)").arg(tab));
        QVERIFY(panel->layout());
        const int needed = panel->layout()->minimumSize().height();
        QVERIFY2(needed <= panel->height(), qPrintable(QStringLiteral("needs %1 of %2").arg(needed).arg(panel->height())));
        // No caption of a box or a label is cut short (the small push buttons are sized by hand).
        for (QWidget *c : panel->findChildren<QWidget *>()) {
            if (c->isVisibleTo(panel) && (qobject_cast<QCheckBox *>(c) || qobject_cast<QRadioButton *>(c)
                                          || qobject_cast<QLabel *>(c))) {
                // Maps the control into panel coordinates, since it may sit inside a frame and not
                // directly on the panel.
                const QRect r(c->mapTo(panel, QPoint(0, 0)), c->size());
                QVERIFY2(panel->rect().contains(r), qPrintable(c->objectName()));
                QVERIFY2(c->width() >= c->minimumSizeHint().width(), qPrintable(c->objectName()));
            }
        }
    }

    // An answer queued with setNextAnswer is used once. The next question, with nothing queued,
    // gets false. Both questions are recorded like any other message.
    void messageSeamAnswersQuestions()
    {
        MessageBoxSeam::setNextAnswer(true);
        QVERIFY(MessageBoxSeam::question(nullptr, QStringLiteral("t"), QStringLiteral("q1")));
        // No queued answer: the safe one.
        QVERIFY(!MessageBoxSeam::question(nullptr, QStringLiteral("t"), QStringLiteral("q2")));
        QCOMPARE(MessageBoxSeam::shown().size(), 2);
        QCOMPARE(MessageBoxSeam::shown()[1].text, QStringLiteral("q2"));
    }
};

// QTEST_MAIN supplies main() with an application object that the widgets need. The moc include is
// required because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TstWinOpt)
#include "tst_win_opt.moc"
