/*
 * Exercises the why window, which lists each link a crawl's job log records with its fate, a
 * detail and the page it was found on. init writes a fresh log in a per-test folder, one start
 * record and two pages holding eight links in all, and swaps the URL opener for a recorder. The
 * tests drive the fate box, the search line, the open-page button and row activation, then check
 * the table, the count label and which page URLs reach the opener. Reload and Refresh must pick up
 * lines appended to the log, keep the filter and selection, wait for a torn last line, and start
 * over at a new job record or when the log is removed.
 */
#include <QtTest>

#include "support/window_workdir.h"

#include "app/job_log.h"
#include "app/win_why.h"
#include "app/win_windows.h"
#include "util/lib_string.h"
#include "util/paths.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <memory>

using namespace Qt::StringLiterals;

// The why-view over a job log the test writes: two pages, links of several fates.
class TstWinWhy : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void fateFilterCountsAndNames();
    void filterAndSearch_data();
    void filterAndSearch();
    void openPageCallsTheOpener();
    void reloadReadsNewLinesAndKeepsTheFilter();
    void refreshFollowsARunningJob_data();
    void refreshFollowsARunningJob();
    void folderWithoutALogSaysSo();
    void everyFateHasAName();

private:
    // Writes one delivered page with status 200 and its links, each given as page, URL, fate and
    // detail; a failed write is recorded by QVERIFY2, which returns only from this helper.
    static void Append(const QString &page, const QList<JobLog::Link> &links);
    // Returns nullptr with a warning instead of ending the run.
    template<typename T = QWidget> T *control(why &w, const char *name)
    {
        T *found = w.findChild<T *>(QLatin1String(name));
        if (!found)
            qWarning("no control %s", name);
        return found;
    }
    // Picks the entry by its data, the raw fate key, because the entry text carries a count that
    // changes with the log.
    static void SelectFate(why &w, const QString &fate);

    PerTest<WindowWorkDir> m_dir;
    // Each URL the opener hook received, in order.
    QStringList m_opened;
};

// kSub is also a link on the root page, so it appears both as a link and as a page.
const QString kRoot = u"http://h.example.jp/index.html"_s;
const QString kSub = u"http://h.example.jp/sub/b.html"_s;

void TstWinWhy::Append(const QString &page, const QList<JobLog::Link> &links)
{
    JobLog::Page p;
    p.url = page;
    p.delivered = true;
    p.status = 200;
    QString error;
    QVERIFY2(JobLog::AppendPage(Paths::JobLog(), p, links, &error), qPrintable(error));
}

void TstWinWhy::SelectFate(why &w, const QString &fate)
{
    auto *box = w.findChild<QComboBox *>(u"fate"_s);
    QVERIFY(box);
    const int i = box->findData(fate);
    QVERIFY2(i >= 0, qPrintable(fate));
    box->setCurrentIndex(i);
}

void TstWinWhy::init()
{
    QVERIFY(m_dir.enter());
    m_opened.clear();
    // The hook records each URL and reports success, so no page leaves the test.
    Lib_string::SetOpener([this](const QUrl &url) {
        m_opened << url.toString();
        return true;
    });
    QString error;
    QVERIFY(JobLog::AppendJob(Paths::JobLog(), u"start"_s, kRoot, &error));
    // Root page: two links added at level 1, one target with its type .jpg, one excluded, one
    // outside the domain.
    Append(kRoot, {{kRoot, u"http://h.example.jp/a.html"_s, u"added"_s, u"1"_s},
                   {kRoot, kSub, u"added"_s, u"1"_s},
                   {kRoot, u"http://h.example.jp/pic/B.jpg"_s, u"target"_s, u".jpg"_s},
                   {kRoot, u"http://h.example.jp/secret.html"_s, u"excluded"_s, QString()},
                   {kRoot, u"http://other.example.com/x.html"_s, u"outside-domain"_s, QString()}});
    // Sub page: a.html again as listed, one link cut by depth, one movie target; eight rows in
    // all, none of them below-root or too-long.
    Append(kSub, {{kSub, u"http://h.example.jp/a.html"_s, u"listed"_s, QString()},
                  {kSub, u"http://h.example.jp/sub/deep.html"_s, u"depth"_s, QString()},
                  {kSub, u"http://h.example.jp/sub/movie1.mpeg"_s, u"target"_s, u"movie"_s}});
}

void TstWinWhy::cleanup()
{
    // Clearing the hook keeps later code from writing into this object's list.
    Lib_string::SetOpener({});
    m_dir.leave();
}

void TstWinWhy::fateFilterCountsAndNames()
{
    why w;
    auto *box = control<QComboBox>(w, "fate");
    // One entry for all fates plus one per fate, fates without links included.
    QCOMPARE(box->count(), 1 + WhyModel::Fates().size());
    QCOMPARE(box->itemText(0), u"すべて (8)"_s);
    QCOMPARE(box->itemData(0).toString(), QString());
    QCOMPARE(box->itemText(box->findData(u"added"_s)), u"追加 (2)"_s);
    QCOMPARE(box->itemText(box->findData(u"target"_s)), u"ﾀｰｹﾞｯﾄとして書き出し (2)"_s);
    QCOMPARE(box->itemText(box->findData(u"too-long"_s)), u"URLが長すぎるので除外 (0)"_s);
    QCOMPARE(w.rowCount(), 8);
    // The table's columns: link, fate, detail, page; an added link names its level.
    auto *table = control<QTableView>(w, "links");
    const QAbstractItemModel *m = table->model();
    QCOMPARE(m->columnCount(), 4);
    // Rows follow the log order: the root page's links are rows 0 to 4, the sub page's rows 5 to
    // 7.
    QCOMPARE(m->index(0, 0).data().toString(), u"http://h.example.jp/a.html"_s);
    QCOMPARE(m->index(0, 1).data().toString(), u"追加（ﾚﾍﾞﾙ 1）"_s);
    QCOMPARE(m->index(2, 1).data().toString(), u"ﾀｰｹﾞｯﾄとして書き出し"_s);
    QCOMPARE(m->index(2, 2).data().toString(), u".jpg"_s);
    QCOMPARE(m->index(7, 2).data().toString(), u"movie"_s);
    QCOMPARE(m->index(7, 3).data().toString(), kSub);
    // Shown rows out of all rows.
    QCOMPARE(control<QLabel>(w, "count")->text(), u"8 件中 8 件"_s);
}

void TstWinWhy::filterAndSearch_data()
{
    QTest::addColumn<QString>("fate");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("links");
    const QString a = u"http://h.example.jp/a.html"_s;
    // Expected URLs are in log order; the search matches the page column too and ignores letter
    // case.
    QTest::newRow("targets, by type and by word")
        << u"target"_s << QString() << QStringList{u"http://h.example.jp/pic/B.jpg"_s, u"http://h.example.jp/sub/movie1.mpeg"_s};
    // a.html is added from the root page and listed from the sub page, so it shows twice.
    QTest::newRow("the same link under two fates") << QString() << u"/a.html"_s << QStringList{a, a};
    QTest::newRow("search in any letter case") << QString() << u"b.JPG"_s << QStringList{u"http://h.example.jp/pic/B.jpg"_s};
    // kSub matches once as a link on the root page and three times as the page of the sub page's
    // links, hence four rows.
    QTest::newRow("search finds the page a link was on")
        << QString() << u"sub/b.html"_s
        << QStringList{kSub, a, u"http://h.example.jp/sub/deep.html"_s, u"http://h.example.jp/sub/movie1.mpeg"_s};
    QTest::newRow("fate and search together") << u"added"_s << u"sub"_s << QStringList{kSub};
    // A fate with no links leaves an empty table while the label still counts 8 in all.
    QTest::newRow("nothing of that fate") << u"below-root"_s << QString() << QStringList{};
    QTest::newRow("outside the domain") << u"outside-domain"_s << u"example"_s
                                        << QStringList{u"http://other.example.com/x.html"_s};
}

void TstWinWhy::filterAndSearch()
{
    QFETCH(QString, fate);
    QFETCH(QString, search);
    QFETCH(QStringList, links);
    why w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (!fate.isEmpty())
        SelectFate(w, fate);
    // An empty search string types nothing and leaves every row of the chosen fate.
    QTest::keyClicks(control<QLineEdit>(w, "search"), search);
    QStringList shown;
    for (int row = 0; row < w.rowCount(); ++row)
        shown << w.linkAt(row).url;
    QCOMPARE(shown, links);
    QCOMPARE(control<QTableView>(w, "links")->model()->rowCount(), links.size());
    // The total stays 8 whatever the filter; only the shown count follows it.
    QCOMPARE(control<QLabel>(w, "count")->text(), u"8 件中 %1 件"_s.arg(links.size()));
}

void TstWinWhy::openPageCallsTheOpener()
{
    why w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *open = control<QPushButton>(w, "openPage");
    // Nothing selected: nothing to open.
    QVERIFY(!open->isEnabled());
    // Called directly with nothing selected, the slot must not reach the opener.
    w.OpenPage_Click();
    QVERIFY(m_opened.isEmpty());
    SelectFate(w, u"depth"_s);
    auto *table = control<QTableView>(w, "links");
    // The depth row is sub/deep.html, found on kSub, and the button opens that page rather than
    // the link.
    table->selectRow(0);
    QVERIFY(open->isEnabled());
    QTest::mouseClick(open, Qt::LeftButton);
    QCOMPARE(m_opened, QStringList{kSub});
    // Activating a row (a double click, Enter) opens its page too.
    SelectFate(w, u"excluded"_s);
    table->setFocus();
    table->selectRow(0);
    // The secret.html row was found on kRoot, so activation adds kRoot.
    emit table->activated(table->model()->index(0, 0));
    QCOMPARE(m_opened, (QStringList{kSub, kRoot}));
}

void TstWinWhy::reloadReadsNewLinesAndKeepsTheFilter()
{
    why w;
    // The two target rows are B.jpg and movie1.mpeg; row 1 is the movie.
    SelectFate(w, u"target"_s);
    QCOMPARE(w.rowCount(), 2);
    w.findChild<QTableView *>(u"links"_s)->selectRow(1);
    // A third target link written after the window has read the log.
    Append(u"http://h.example.jp/a.html"_s, {{u"http://h.example.jp/a.html"_s, u"http://h.example.jp/c.zip"_s,
                                              u"target"_s, u".zip"_s}});
    // Reload rereads the log; the fate filter, its count and the selected link must all survive.
    QTest::mouseClick(control<QPushButton>(w, "reload"), Qt::LeftButton);
    QCOMPARE(w.rowCount(), 3);
    QCOMPARE(w.linkAt(2).url, u"http://h.example.jp/c.zip"_s);
    QCOMPARE(control<QComboBox>(w, "fate")->currentData().toString(), u"target"_s);
    QCOMPARE(control<QComboBox>(w, "fate")->currentText(), u"ﾀｰｹﾞｯﾄとして書き出し (3)"_s);
    // The selected link is still the selected one.
    const QModelIndexList selected = w.findChild<QTableView *>(u"links"_s)->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(w.linkAt(selected.first().row()).url, u"http://h.example.jp/sub/movie1.mpeg"_s);
}

void TstWinWhy::refreshFollowsARunningJob_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("rows");            // rows after the refresh, any fate
    QTest::addColumn<QString>("lastUrl");
    // Each row names a change made to the log after the window first read its eight rows.
    QTest::newRow("a page added") << "page" << 9 << "http://h.example.jp/c.zip";
    QTest::newRow("a torn line waits for its end") << "torn" << 8 << "http://h.example.jp/sub/movie1.mpeg";
    QTest::newRow("the torn line ended") << "torn then whole" << 9 << "http://h.example.jp/c.zip";
    QTest::newRow("a resume") << "resume" << 1 << "http://h.example.jp/c.zip";
    QTest::newRow("the log moved aside, a new job") << "new job" << 1 << "http://h.example.jp/c.zip";
    QTest::newRow("the log removed") << "removed" << 0 << "";
}

// What the main window calls while a job runs: only what was added is read, and a log
// begun anew is read from its start.
void TstWinWhy::refreshFollowsARunningJob()
{
    QFETCH(QString, change);
    QFETCH(int, rows);
    QFETCH(QString, lastUrl);
    why w;
    QCOMPARE(w.rowCount(), 8);
    const JobLog::Link zip{u"http://h.example.jp/a.html"_s, u"http://h.example.jp/c.zip"_s, u"target"_s, u".zip"_s};
    QString error;
    if (change == u"page") {
        Append(zip.page, {zip});
    } else if (change.startsWith(u"torn")) {
        QFile log(Paths::JobLog());
        QVERIFY(log.open(QIODevice::Append));
        // A page line lacking its line end, as a log still being written can leave it.
        log.write("page\t1\thttp://h.example.jp/a.html\tok");
        log.close();
        if (change == u"torn then whole") {
            w.Refresh();
            // The torn line must not be taken yet: still eight rows.
            QCOMPARE(w.rowCount(), 8);
            QVERIFY(log.open(QIODevice::Append));
            // Completes the page line and adds one link line, both ending in CR LF.
            log.write("\t200\tSJIS\t1\t1\t1\t\r\nlink\thttp://h.example.jp/a.html\thttp://h.example.jp/c.zip\ttarget\t.zip\r\n");
            log.close();
        }
    } else if (change == u"resume") {
        // A resume record in the same log; the single expected row means only links after the
        // latest job record are listed.
        QVERIFY(JobLog::AppendJob(Paths::JobLog(), u"resume"_s, kRoot, &error));
        Append(zip.page, {zip});
    } else if (change == u"new job") {
        // After KeepBounded and a new start record, only the new job's one link is expected.
        QVERIFY(JobLog::KeepBounded(Paths::JobLog(), 10, &error));
        QVERIFY(JobLog::AppendJob(Paths::JobLog(), u"start"_s, kRoot, &error));
        Append(zip.page, {zip});
    } else if (change == u"removed") {
        // With the log gone, the table empties and the count label names log.lst.
        QVERIFY(QFile::remove(Paths::JobLog()));
    }
    w.Refresh();
    QCOMPARE(w.rowCount(), rows);
    if (rows > 0)
        QCOMPARE(w.linkAt(rows - 1).url, lastUrl);
    else
        QVERIFY(control<QLabel>(w, "count")->text().contains(u"log.lst"_s));
}

void TstWinWhy::folderWithoutALogSaysSo()
{
    // Removing the log before the window is built tests the first read rather than a refresh.
    QVERIFY(QFile::remove(Paths::JobLog()));
    why w;
    QCOMPARE(w.rowCount(), 0);
    QVERIFY2(control<QLabel>(w, "count")->text().contains(u"log.lst"_s),
             qPrintable(control<QLabel>(w, "count")->text()));
    QVERIFY(!control<QPushButton>(w, "openPage")->isEnabled());
}

// Every fate the job writes has a name of its own in the view.
void TstWinWhy::everyFateHasAName()
{
    QSet<QString> names;
    for (const QString &fate : WhyModel::Fates()) {
        // A detail of 1 is passed because the added fate's name includes its level.
        const QString name = why::FateText(fate, u"1"_s);
        QVERIFY2(name != fate, qPrintable(fate));
        names.insert(name);
    }
    // A set as large as the fate list means no two fates share a name.
    QCOMPARE(names.size(), WhyModel::Fates().size());
}

QTEST_MAIN(TstWinWhy)
#include "tst_win_why.moc"
