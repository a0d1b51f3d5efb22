/*
 * Drives the rip window against the shared RipModel. Each test starts in a fresh temporary folder
 * with the model unloaded, so rip::instance() builds the window and loads the model's lists and
 * sample text anew. Control positions are checked in twips, at 15 twips per pixel, both as
 * designed and after Form_Resize or a real window resize. Rules run either straight through
 * Lib_ripHTML::RunRule or by clicking ripButton, and the tests read the result back from the
 * boxes, the status panels and the model's fields. Closing the window must unload the model, and
 * unloading the model must close the window.
 */
#include <QtTest>

#include "fetch/lib_sjis.h"
#include "rules/lib_riphtml.h"
#include "rules/rip_model.h"
#include "rules/win_rip.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>

using namespace Qt::StringLiterals;

class TstWinRip : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void controlsAsDesigned_data();
    void controlsAsDesigned();
    void loadFillsTheLists();
    void showingSetsTheCaptionAndResizes();
    void resizeFigures_data();
    void resizeFigures();
    void resizingTheWindowPlacesTheControls();
    void visibleWindowShowsEachStage();
    void hiddenWindowCatchesUpWhenShown();
    void userEditsReachTheFields();
    void unknownRuleClearsTheOldResult_data();
    void unknownRuleClearsTheOldResult();
    void wordsOrSelectsInBothBoxes();
    void clickDuringARunIsIgnored();
    void closingUnloadsTheFields();
    void unloadingTheFieldsClosesTheWindow();

private:
    // Rebound in closingUnloadsTheFields once the old window is gone, so control() and cleanup()
    // work on the current window.
    rip *m_window = nullptr;
    QTemporaryDir *m_dir = nullptr;
    QString m_oldDir;
    // Looks a control up by object name among the window's descendants; qFatal ends the whole test
    // run when none is found.
    template<typename T> T *control(const char *name)
    {
        T *found = m_window->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
};

void TstWinRip::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_oldDir = QDir::currentPath();
    // Moving into the temporary folder keeps any file the window or model writes inside it, and
    // showingSetsTheCaptionAndResizes reads this path back from the caption.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // Unloading before instance() makes every test start from freshly loaded fields rather than
    // what the previous test left.
    RipModel::unload();
    m_window = rip::instance();
    QVERIFY(m_window);
}

void TstWinRip::cleanup()
{
    // Guarded by exists(), since the closing and unloading tests leave no window behind.
    if (rip::exists())
        delete rip::instance(false);
    RipModel::unload();
    // The old folder is restored before the temporary one is deleted, so the process is no longer
    // inside it when it goes.
    QDir::setCurrent(m_oldDir);
    delete m_dir;
}

void TstWinRip::controlsAsDesigned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRectF>("design");
    QTest::addColumn<QString>("toolTip");
    // Design rectangles in twips as left, top, width and height; only the button and the two text
    // boxes carry tool tips.
    QTest::newRow("Cmd1") << u"Cmd1"_s << QRectF(30, 30, 4455, 300) << QString();
    QTest::newRow("ripButton") << u"ripButton"_s << QRectF(4560, 30, 675, 255) << u"変換"_s;
    QTest::newRow("URL1") << u"URL1"_s << QRectF(30, 360, 5205, 300) << QString();
    QTest::newRow("txBefore") << u"txBefore"_s << QRectF(0, 690, 5265, 2265) << u"変換前のHTML"_s;
    QTest::newRow("txAfter") << u"txAfter"_s << QRectF(0, 2970, 5265, 2355) << u"変換後のHTML"_s;
}

void TstWinRip::controlsAsDesigned()
{
    QFETCH(QString, name);
    QFETCH(QRectF, design);
    QFETCH(QString, toolTip);
    QWidget *w = m_window->findChild<QWidget *>(name);
    QVERIFY(w);
    // twips() gives the rectangle the window keeps in twips, and the widget's pixel geometry must
    // be that rectangle converted.
    QCOMPARE(m_window->twips(name), design);
    QCOMPARE(w->geometry(), QRect(rip::Tw(design.left()), rip::Tw(design.top()), rip::Tw(design.width()),
                                  rip::Tw(design.height())));
    QCOMPARE(w->toolTip(), toolTip);
    QCOMPARE(w->font().family(), u"ＭＳ Ｐゴシック"_s);
    QCOMPARE(w->font().pointSize(), 9);
    QCOMPARE(w->font().weight(), QFont::Normal);
    QCOMPARE(m_window->windowTitle(), u"rip"_s);
}

void TstWinRip::loadFillsTheLists()
{
    auto *cmd = control<QComboBox>("Cmd1");
    QVERIFY(cmd->isEditable());
    // Items 20 and 21 are the last two of the 22 rule descriptions.
    QCOMPARE(cmd->count(), 22);
    QCOMPARE(cmd->itemText(0), u"[title] <title>...</title> タイトルを1つ抽出"_s);
    QCOMPARE(cmd->itemText(20), u"[BBS URLa] 掲示板であるURL(絶対リンク)を取出す"_s);
    QCOMPARE(cmd->itemText(21), u"[page links] ページ全体のURL（HTML解析）"_s);
    // No item is chosen, yet the editable box shows the design text コマンド, which
    // unknownRuleClearsTheOldResult also runs as a rule.
    QCOMPARE(cmd->currentIndex(), -1);
    QCOMPARE(cmd->currentText(), u"コマンド"_s);
    auto *url = control<QComboBox>("URL1");
    QCOMPARE(url->count(), 5);
    QCOMPARE(url->currentText(), u"URL"_s);
    QCOMPARE(url->itemText(0), RipModel::instance()->urlList().at(0));
    QCOMPARE(control<QPushButton>("ripButton")->text(), u"rip"_s);
    // The sample text has CR LF line ends while the box holds LF only, so the expectation converts
    // before comparing.
    QCOMPARE(control<QPlainTextEdit>("txBefore")->toPlainText(),
             RipModel::SampleText().replace(u"\r\n"_s, u"\n"_s));
    QCOMPARE(control<QPlainTextEdit>("txAfter")->toPlainText(), QString());
    QVERIFY(control<QStatusBar>("Status1"));
    QCOMPARE(m_window->findChildren<QLabel *>(QRegularExpression(u"^Panel[123]$"_s)).size(), 3);
}

void TstWinRip::showingSetsTheCaptionAndResizes()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Showing appends << and the current folder, which init set to the temporary folder, in native
    // separators.
    QCOMPARE(m_window->windowTitle(), u"rip << "_s + QDir::toNativeSeparators(QDir::currentPath()));
    // The box heights follow the inner height the window has now.
    const double H = m_window->height() * 15.0;
    // For example, a window 380 pixels high gives H = 5700 and a box height of |5700 - 1000| / 2 +
    // 30 = 2380 twips.
    QCOMPARE(m_window->twips(u"txBefore"_s).height(), std::abs(H - 1000) / 2 + 30);
    // The status bar sits on the window's last pixel row, as bottom() is height - 1.
    QCOMPARE(control<QStatusBar>("Status1")->geometry().bottom(), m_window->height() - 1);
}

void TstWinRip::resizeFigures_data()
{
    QTest::addColumn<double>("W");
    QTest::addColumn<double>("H");
    QTest::addColumn<QRectF>("button");
    QTest::addColumn<QRectF>("cmd");
    QTest::addColumn<QRectF>("url");
    QTest::addColumn<QRectF>("before");
    QTest::addColumn<QRectF>("after");
    // Every figure follows from W and H in twips: button left W - 800, Cmd1 width W - 900, URL1
    // width W - 60, box width W - 10, box height |H - 1000| / 2 + 30, and txAfter top 690 plus
    // that height minus 10; here 690 + 2330 - 10 = 3010.
    QTest::newRow("5325 by 5600")
        << 5325.0 << 5600.0 << QRectF(4525, 30, 675, 255) << QRectF(30, 30, 4425, 300) << QRectF(30, 360, 5265, 300)
        << QRectF(0, 690, 5315, 2330) << QRectF(0, 3010, 5315, 2330);
    // H - 1000 = 5001 is odd, so each box keeps its half: 2500.5 + 30 = 2530.5, and txAfter starts
    // at 690 + 2530.5 - 10 = 3210.5.
    QTest::newRow("odd height halves")
        << 9000.0 << 6001.0 << QRectF(8200, 30, 675, 255) << QRectF(30, 30, 8100, 300) << QRectF(30, 360, 8940, 300)
        << QRectF(0, 690, 8990, 2530.5) << QRectF(0, 3210.5, 8990, 2530.5);
    // Differences below zero are taken as magnitudes: 300 - 800 gives a button left of 500, 300 -
    // 900 a Cmd1 width of 600, and |600 - 1000| / 2 + 30 a box height of 230.
    QTest::newRow("very small window keeps sizes positive")
        << 300.0 << 600.0 << QRectF(500, 30, 675, 255) << QRectF(30, 30, 600, 300) << QRectF(30, 360, 240, 300)
        << QRectF(0, 690, 290, 230) << QRectF(0, 910, 290, 230);
}

void TstWinRip::resizeFigures()
{
    QFETCH(double, W);
    QFETCH(double, H);
    QFETCH(QRectF, button);
    QFETCH(QRectF, cmd);
    QFETCH(QRectF, url);
    QFETCH(QRectF, before);
    QFETCH(QRectF, after);
    // Form_Resize is called directly with twips, so the window need not be shown; the last two
    // checks confirm the pixel positions moved as well.
    m_window->Form_Resize(W, H);
    QCOMPARE(m_window->twips(u"ripButton"_s), button);
    QCOMPARE(m_window->twips(u"Cmd1"_s), cmd);
    QCOMPARE(m_window->twips(u"URL1"_s), url);
    QCOMPARE(m_window->twips(u"txBefore"_s), before);
    QCOMPARE(m_window->twips(u"txAfter"_s), after);
    QCOMPARE(control<QPushButton>("ripButton")->x(), rip::Tw(button.left()));
    QCOMPARE(control<QPlainTextEdit>("txAfter")->y(), rip::Tw(after.top()));
}

void TstWinRip::resizingTheWindowPlacesTheControls()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // 355 by 380 pixels are 5325 by 5700 twips.
    m_window->resize(355, 380);
    // QTRY_COMPARE waits until the resize has been delivered and the controls placed.
    QTRY_COMPARE(m_window->twips(u"txBefore"_s), QRectF(0, 690, 5315, 2380));
    QCOMPARE(m_window->twips(u"txAfter"_s), QRectF(0, 3060, 5315, 2380));
    // 3060 / 15 = 204 and 5315 / 15 = 354.3 come out as 204 and 354, while 2380 / 15 = 158.7 comes
    // out as 159.
    QCOMPARE(control<QPlainTextEdit>("txAfter")->geometry(), QRect(0, 204, 354, 159));
    // The button's left is 5325 - 800 = 4525 twips, 301.7 pixels, shown at 302.
    QCOMPARE(control<QPushButton>("ripButton")->x(), 302);
}

void TstWinRip::visibleWindowShowsEachStage()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    auto *after = control<QPlainTextEdit>("txAfter");
    auto *panel3 = m_window->findChild<QLabel *>(u"Panel3"_s);
    QStringList shown;
    QStringList stages;
    // On each model change, records txAfter's text and Panel3's text, each only when it differs
    // from the last one recorded, so the lists hold the distinct stages in the order they
    // appeared.
    connect(RipModel::instance(), &RipModel::changed, this, [&] {
        if (shown.isEmpty() || shown.last() != after->toPlainText())
            shown << after->toPlainText();
        if (stages.isEmpty() || stages.last() != panel3->text())
            stages << panel3->text();
    });
    const QString got = Lib_ripHTML::RunRule(u"[href URLr link]"_s, u"http://h/d/p.html"_s,
                                             u"<a href=\"link.html\"><a href=\"x.html\">"_s, QString());
    QCOMPARE(got, u"http://h/d/link.html\r\n"_s);
    // The box shows LF line ends where the returned result has CR LF.
    QCOMPARE(shown, (QStringList{QString(), u"link.html\nx.html\n"_s, u"link.html\n"_s, u"http://h/d/link.html\n"_s}));
    QCOMPARE(stages, (QStringList{QString(), u"href=\"...\""_s, u"include \"link\""_s, u"URLrel"_s, u"complete"_s}));
    QCOMPARE(m_window->panelText(2), u"1"_s);
    // The rule and URL given to RunRule appear in the window's two combo boxes.
    QCOMPARE(control<QComboBox>("Cmd1")->currentText(), u"[href URLr link]"_s);
    QCOMPARE(control<QComboBox>("URL1")->currentText(), u"http://h/d/p.html"_s);
}

void TstWinRip::hiddenWindowCatchesUpWhenShown()
{
    QVERIFY(!m_window->isVisible());
    // Runs while the window is hidden; the result must still appear once it is shown.
    Lib_ripHTML::RunRule(u"[URL domain]"_s, u"http://h/a/"_s);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QCOMPARE(control<QPlainTextEdit>("txAfter")->toPlainText(), u"http://h"_s);
    QCOMPARE(m_window->panelText(2), u"0"_s);
    // SetStatus writes through to the model, so the window's panel and the model's panel agree.
    m_window->SetStatus(1, u"x"_s);
    QCOMPARE(m_window->panelText(1), u"x"_s);
    QCOMPARE(RipModel::instance()->panel(1), u"x"_s);
}

void TstWinRip::userEditsReachTheFields()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    RipModel *m = RipModel::instance();
    auto *cmd = control<QComboBox>("Cmd1");
    // Choosing item 3 puts its whole text, description included, into the model's Cmd1.
    cmd->setCurrentIndex(3);
    QCOMPARE(m->Cmd1(), u"[href URLr] を複数抽出､相対リンクのみ"_s);
    auto *url = control<QComboBox>("URL1");
    url->setCurrentIndex(0);
    QCOMPARE(m->URL1(), m->urlList().at(0));
    // Text typed into the edit line reaches URL1 without any item being chosen.
    url->lineEdit()->setText(u"http://h/z/"_s);
    QCOMPARE(m->URL1(), u"http://h/z/"_s);
    // Typed lines end with CR LF in the fields, where the rules look for line ends.
    control<QPlainTextEdit>("txBefore")->setPlainText(u"<a href=\"a.html\">\n<a href=\"b.html\">"_s);
    QCOMPARE(m->txBefore(), u"<a href=\"a.html\">\r\n<a href=\"b.html\">"_s);
    QTest::mouseClick(control<QPushButton>("ripButton"), Qt::LeftButton);
    QCOMPARE(m->txAfter(), u"http://h/z/a.html\r\nhttp://h/z/b.html\r\n"_s);
    QCOMPARE(control<QPlainTextEdit>("txAfter")->toPlainText(), u"http://h/z/a.html\nhttp://h/z/b.html\n"_s);
    QCOMPARE(m_window->panelText(2), u"2"_s);
    QCOMPARE(m_window->panelText(3), u"complete"_s);
}

void TstWinRip::unknownRuleClearsTheOldResult_data()
{
    QTest::addColumn<QString>("rule");
    QTest::newRow("a name the engine lacks") << u"[nope]"_s;
    // [title] is item 0 of the list, so this row shows the name match depends on letter case.
    QTest::newRow("letter case counts") << u"[Title]"_s;
    QTest::newRow("the design text") << u"コマンド"_s;
}

// A result left on screen under an error would read as the result of the rule just named.
void TstWinRip::unknownRuleClearsTheOldResult()
{
    QFETCH(QString, rule);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    control<QPlainTextEdit>("txBefore")->setPlainText(u"<a href=\"a.html\">\n<a href=\"b.html\">"_s);
    control<QComboBox>("URL1")->lineEdit()->setText(u"http://h/z/"_s);
    control<QComboBox>("Cmd1")->lineEdit()->setText(u"[href URLr]"_s);
    // A known rule runs first so that there is a result on screen to clear.
    QTest::mouseClick(control<QPushButton>("ripButton"), Qt::LeftButton);
    QCOMPARE(m_window->panelText(2), u"2"_s);
    QVERIFY(!control<QPlainTextEdit>("txAfter")->toPlainText().isEmpty());

    control<QComboBox>("Cmd1")->lineEdit()->setText(rule);
    QTest::mouseClick(control<QPushButton>("ripButton"), Qt::LeftButton);
    QCOMPARE(control<QPlainTextEdit>("txAfter")->toPlainText(), QString());
    QCOMPARE(RipModel::instance()->txAfter(), QString());
    QCOMPARE(m_window->panelText(2), u"0"_s);
    QCOMPARE(m_window->panelText(3), u"エラー"_s + Lib_sjis::LeftOf(rule, u"]"_s) + u']');
    // The model also records that the last rule was not known.
    QVERIFY(!RipModel::instance()->lastRuleKnown());
}

void TstWinRip::wordsOrSelectsInBothBoxes()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    control<QComboBox>("Cmd1")->setEditText(u"[WordsOr]"_s);
    control<QPlainTextEdit>("txBefore")->setPlainText(u"hot dog\ncat dog"_s);
    control<QPlainTextEdit>("txAfter")->setPlainText(u"cow\ndog\ncat\n"_s);
    // click() emits its signal at once, so the checks below see the finished run.
    control<QPushButton>("ripButton")->click();
    QCOMPARE(m_window->panelText(1), u"True"_s);
    QCOMPARE(m_window->panelText(2), u"3"_s);
    const QTextCursor before = control<QPlainTextEdit>("txBefore")->textCursor();
    // dog starts at 4 in both boxes: after "hot " in txBefore, and after cow and its line end in
    // txAfter.
    QCOMPARE(before.selectedText(), u"dog"_s);
    QCOMPARE(before.selectionStart(), 4);
    const QTextCursor after = control<QPlainTextEdit>("txAfter")->textCursor();
    QCOMPARE(after.selectedText(), u"dog"_s);
    QCOMPARE(after.selectionStart(), 4);
}

void TstWinRip::clickDuringARunIsIgnored()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    RipModel *m = RipModel::instance();
    int starts = 0;
    bool clicked = false;
    QString lastPanel;
    // The user clicks the button as the crawl's run begins its first stage.
    connect(m, &RipModel::changed, this, [&] {
        const QString p = m->panel(3);
        // Counts each move of Panel3 into the first stage.
        if (p != lastPanel && p == u"href=\"...\""_s)
            ++starts;
        lastPanel = p;
        // clicked limits this to a single click, made from inside the model's signal while RunRule
        // is still working.
        if (p == u"href=\"...\""_s && !clicked) {
            clicked = true;
            control<QPushButton>("ripButton")->click();
        }
    });
    QCOMPARE(Lib_ripHTML::RunRule(u"[href URLr]"_s, u"http://h/"_s, u"<a href=\"a.html\">"_s),
             u"http://h/a.html\r\n"_s);
    QVERIFY(clicked);
    // The run passed through its first stage once, and its returned result above is unaffected by
    // the click.
    QCOMPARE(starts, 1);
}

void TstWinRip::closingUnloadsTheFields()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // A value that must not survive into the next load.
    RipModel::instance()->setTxAfter(u"kept?\r\n"_s);
    QVERIFY(m_window->close());
    QVERIFY(!RipModel::loaded());
    // Polled, since the window may go away only once events are processed after close().
    QTRY_VERIFY(!rip::exists());
    // The next use loads afresh: design output, catalogue again.
    QCOMPARE(RipModel::instance()->txAfter(), QString());
    // Rebinding m_window lets control() and cleanup() use the new window.
    m_window = rip::instance();
    QCOMPARE(control<QComboBox>("Cmd1")->count(), 22);
}

void TstWinRip::unloadingTheFieldsClosesTheWindow()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    RipModel::unload();
    // Polled like the closing test, as the window may disappear only after events are processed.
    QTRY_VERIFY(!rip::exists());
    QVERIFY(!RipModel::loaded());
}

QTEST_MAIN(TstWinRip)
#include "tst_win_rip.moc"
