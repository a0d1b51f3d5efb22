/*
 * Checks the job log that a run writes and the WhyModel that reads it back. fates runs a real job
 * for each row over the one-page site set up in initTestCase and looks for one link under one
 * fate. filterAndSearch and fieldsNeverBreakALine write the log directly through JobLog's append
 * calls. logKeptBounded and newJobStartsAFreshLog cover the size bound that moves a full log to
 * log.old.lst. Each test works in its own WorkDir, so log and list files never carry over.
 */
#include <QtTest>

#include "app/job.h"
#include "app/job_log.h"
#include "app/why_model.h"
#include "settings/def_opt.h"
#include "support/http_server.h"
#include "support/job_run.h"
#include "support/workdir.h"
#include "util/codepage.h"
#include "util/paths.h"

using namespace Qt::StringLiterals;

// The fate of every harvested link, as a job records it and the why-view reads it back:
// one row per fate, each from a job of its own over a one-page site.
class TstWhy : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fates_data();
    void fates();
    void filterAndSearch();
    void fieldsNeverBreakALine();
    void logKeptBounded_data();
    void logKeptBounded();
    void newJobStartsAFreshLog_data();
    void newJobStartsAFreshLog();

private:
    // QVERIFY inside this helper returns only from the helper, so each caller checks
    // QTest::currentTestFailed before going on.
    static void RunJob(const Options &o, Job::Kind kind = Job::Kind::Start);
    QString m_root;
    TestHttpServer m_server;
};

void TstWhy::initTestCase()
{
    QVERIFY(m_server.listen());
    m_root = m_server.url(u"/p/index.html"_s).toString();
    // Each link is here for one fate: a.html twice gives "added" and then "listed", and the
    // 60-character name is encoded with Codepage::ToCp932 the way the table holds it.
    const QByteArray page = "<a href=\"a.html\">a</a><a href=\"a.html\">again</a><a href=\"secret.html\">s</a>"
                            "<a href=\"../up.html\">up</a><a href=\"http://127.0.0.2/x.html\">x</a>"
                            "<a href=\"pic.jpg\">p</a><a href=\"movie1.mpeg\">m</a>"
                            "<a href=\"" + Codepage::ToCp932(QString(60, QChar(0x6f22))) + ".html\">long</a>";
    m_server.setResponse(u"/p/index.html"_s, TestHttpServer::Response::ok(page));
}

// A new queue file and link table for o, then a job over them run to its end.
void TstWhy::RunJob(const Options &o, Job::Kind kind)
{
    QString error;
    // Both files are made anew for each job, so one row's results never show up in another's.
    QVERIFY2(Def_Opt::NewQueueFile(o, &error), qPrintable(error));
    QVERIFY2(Def_Opt::SeedLinkTable(o.URLroot, &error), qPrintable(error));
    Job job;
    // kind picks a new start or a resume, which newJobStartsAFreshLog depends on.
    QVERIFY(RunToEnd(job, o, QuickFetch(u"1"_s, u"10"_s), 30000, JobSettings(), kind));
}

void TstWhy::fates_data()
{
    QTest::addColumn<QString>("setting");   // what the job is set to
    QTest::addColumn<QString>("link");      // relative to the page
    QTest::addColumn<QString>("fate");
    QTest::addColumn<QString>("detail");
    // As the rows show, detail holds the level a link was added at for "added", and the matching
    // type or word for "target".
    QTest::newRow("added at the next level") << "" << "a.html" << "added" << "1";
    QTest::newRow("already listed") << "" << "a.html" << "listed" << "";
    QTest::newRow("excluded by the list") << "exclude secret" << "secret.html" << "excluded" << "";
    QTest::newRow("beyond the depth limit") << "level 0" << "a.html" << "depth" << "";
    QTest::newRow("not below the root") << "lower levels" << "../up.html" << "below-root" << "";
    QTest::newRow("outside the domain") << "same domain" << "http://127.0.0.2/x.html" << "outside-domain" << "";
    // 60 kanji are 120 bytes in the table's code: the address no longer fits its field.
    QTest::newRow("too long for the table") << "" << QString(60, QChar(0x6f22)) + u".html"_s << "too-long" << "";
    QTest::newRow("a target by its type") << "" << "pic.jpg" << "target" << ".jpg";
    QTest::newRow("a target by an own word") << "word movie" << "movie1.mpeg" << "target" << "movie";
}

void TstWhy::fates()
{
    QFETCH(QString, setting);
    QFETCH(QString, link);
    QFETCH(QString, fate);
    QFETCH(QString, detail);
    WorkDir dir;
    QVERIFY(dir.isValid());
    Options o;
    o.URLroot = m_root;
    // Exactly one of ck_low1, ck_low2 and ck_low3 is set for every row: ck_low1 only for "lower
    // levels", ck_low2 only for "same domain", and ck_low3 for all the others.
    o.ck_level = setting == u"level 0" ? u"0"_s : u"1"_s;
    o.ck_low3 = setting != u"lower levels" && setting != u"same domain";
    o.ck_low1 = setting == u"lower levels";
    o.ck_low2 = setting == u"same domain";
    if (setting == u"word movie")
        o.ck_x1 = u"movie"_s;
    QString error;
    // The list files are made before the exclusion list is opened WriteOnly, so the write below
    // sets the list's whole content to the single line "secret".
    QVERIFY(Paths::EnsureLstFiles(&error));
    if (setting == u"exclude secret") {
        QFile x(Paths::ExclusionList());
        QVERIFY(x.open(QIODevice::WriteOnly));
        x.write("secret\r\n");
    }
    RunJob(o);
    if (QTest::currentTestFailed())
        return;

    WhyModel why;
    QVERIFY2(why.Load(Paths::JobLog(), &error), qPrintable(error));
    // Works out the expected address from m_root the way the job resolves it. With m_root at
    // .../p/index.html, "a.html" becomes .../p/a.html, "../up.html" becomes the server root plus
    // "up.html", and absolute links stay as given.
    const QString url = link.startsWith(u"http"_s) ? link
                        : link.startsWith(u"../"_s) ? m_server.url(u"/"_s).toString() + link.mid(3)
                                                    : m_root.left(m_root.lastIndexOf(u'/') + 1) + link;
    bool seen = false;
    // Filtering by fate alone keeps "added" and "listed" apart, even though both rows carry
    // a.html; every match must name the root as its page.
    for (const JobLog::Link &l : why.Filtered(fate, QString())) {
        if (l.url == url) {
            seen = true;
            QCOMPARE(l.detail, detail);
            QCOMPARE(l.page, m_root);
        }
    }
    QVERIFY2(seen, qPrintable(u"%1 is not %2"_s.arg(url, fate)));
}

void TstWhy::filterAndSearch()
{
    WorkDir dir;
    QVERIFY(dir.isValid());
    QString error;
    JobLog::Page page;
    page.url = u"http://h/index.html"_s;
    page.delivered = true;
    page.status = 200;
    QVERIFY(JobLog::AppendJob(Paths::JobLog(), u"start"_s, page.url, &error));
    QVERIFY(JobLog::AppendPage(Paths::JobLog(), page,
                               {{page.url, u"http://h/a.html"_s, u"added"_s, u"1"_s},
                                {page.url, u"http://h/B.jpg"_s, u"target"_s, u".jpg"_s},
                                {page.url, u"http://h/b.html"_s, u"excluded"_s, QString()}},
                               &error));
    // A torn last line, as a kill leaves it, is no link.
    QFile log(Paths::JobLog());
    QVERIFY(log.open(QIODevice::Append));
    log.write("link\thttp://h/index.html\thttp://h/torn");
    log.close();
    WhyModel why;
    QVERIFY(why.Load(Paths::JobLog(), &error));
    // The torn line is dropped, which leaves the three whole links.
    QCOMPARE(why.links().size(), 3);
    QCOMPARE(why.Filtered(u"target"_s, QString()).size(), 1);
    QCOMPARE(why.Filtered(QString(), u"b."_s).size(), 2);        // any letter case
    // Fate and search must both match: neither b-link is "added".
    QCOMPARE(why.Filtered(u"added"_s, u"b."_s).size(), 0);
    QCOMPARE(why.Filtered(QString(), u"index"_s).size(), 3);     // the page counts too
    // Counts is indexed by a fate's position in Fates().
    QCOMPARE(why.Counts().at(WhyModel::Fates().indexOf(u"excluded"_s)), 1);
    // A resume after the kill starts on a line of its own.
    page.url = u"http://h/a.html"_s;
    QVERIFY(JobLog::AppendJob(Paths::JobLog(), u"resume"_s, u"http://h/index.html"_s, &error));
    QVERIFY(JobLog::AppendPage(Paths::JobLog(), page, {{page.url, u"http://h/c.html"_s, u"added"_s, u"2"_s}}, &error));
    // After the resume line, Load holds only the links written since the latest job line, which is
    // c.html alone, not the three before it. JobLog::Read still reports both job lines.
    QVERIFY(why.Load(Paths::JobLog(), &error));
    QCOMPARE(why.links().size(), 1);
    QCOMPARE(why.links().at(0).url, u"http://h/c.html"_s);
    QCOMPARE(JobLog::Read(Paths::JobLog(), true).jobs, QStringList({u"start"_s, u"resume"_s}));
    // A folder with no job has nothing to show, and says so.
    QVERIFY(QFile::remove(Paths::JobLog()));
    QVERIFY(!why.Load(Paths::JobLog(), &error));
    // The error names log.lst, the file that was looked for.
    QVERIFY(error.contains(u"log.lst"_s));
}

// A tab or a line end inside a field would split the line into other fields or lines.
void TstWhy::fieldsNeverBreakALine()
{
    WorkDir dir;
    QVERIFY(dir.isValid());
    QString error;
    JobLog::Page page;
    page.url = u"http://h/index.html"_s;
    // Each CR and LF in a field becomes one blank, as the two blanks in "SJIS  " show, and a tab
    // in a URL becomes a blank too.
    page.detail = u"SJIS\r\n"_s;
    QVERIFY(JobLog::AppendJob(Paths::JobLog(), u"start"_s, u"http://h/\tindex.html"_s, &error));
    QVERIFY(JobLog::AppendPage(Paths::JobLog(), page,
                               {{page.url, u"http://h/x\ty.html"_s, u"added"_s, u"a\r\nb"_s},
                                {page.url, QString(), u"listed"_s, QString()}},
                               &error));
    const JobLog::Contents log = JobLog::Read(Paths::JobLog(), false, &error);
    QCOMPARE(log.pages.size(), 1);
    QCOMPARE(log.pages.at(0).detail, u"SJIS  "_s);
    QCOMPARE(log.links.size(), 2);
    QCOMPARE(log.links.at(0).url, u"http://h/x y.html"_s);
    QCOMPARE(log.links.at(0).detail, u"a  b"_s);
    // A link with an empty URL is still read back as a link, so an empty field neither loses the
    // line nor shifts its fate into another column.
    QCOMPARE(log.links.at(1).url, QString());
    QCOMPARE(log.links.at(1).fate, u"listed"_s);
}

void TstWhy::logKeptBounded_data()
{
    QTest::addColumn<int>("logBytes");     // -1: no log
    QTest::addColumn<bool>("olderLog");    // a log.old.lst from before
    QTest::addColumn<bool>("moved");
    QTest::newRow("no log yet") << -1 << false << false;
    QTest::newRow("within the bound") << 100 << true << false;
    QTest::newRow("just at the bound") << 1000 << false << false;
    QTest::newRow("past the bound") << 1001 << false << true;
    QTest::newRow("past the bound, older log replaced") << 5000 << true << true;
}

void TstWhy::logKeptBounded()
{
    QFETCH(int, logBytes);
    QFETCH(bool, olderLog);
    QFETCH(bool, moved);
    WorkDir dir;
    QVERIFY(dir.isValid());
    const QString log = Paths::JobLog();
    const QString old = JobLog::OldLogPath(log);
    QVERIFY(old.endsWith(u"lst/log.old.lst"_s));
    // qMax keeps the size at zero for the "no log" row, whose file is never written.
    const QByteArray logBytesWritten(qMax(0, logBytes), 'x');
    if (logBytes >= 0) {
        QFile f(log);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(logBytesWritten);
    }
    if (olderLog) {
        QFile f(old);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("older");
    }
    QString error;
    // The bound is inclusive: 1000 bytes stay and 1001 move. A moved log takes the old name and
    // replaces whatever was there; an unmoved log leaves the old file as it was, or absent.
    QVERIFY2(JobLog::KeepBounded(log, 1000, &error), qPrintable(error));
    QCOMPARE(QFileInfo::exists(log), logBytes >= 0 && !moved);
    QFile f(old);
    if (moved) {
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), logBytesWritten);
    } else if (olderLog) {
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("older"));
    } else {
        QVERIFY(!f.exists());
    }
}

void TstWhy::newJobStartsAFreshLog_data()
{
    QTest::addColumn<bool>("resume");
    QTest::newRow("a new job moves a full log aside") << false;
    QTest::newRow("a resume keeps its job's log") << true;
}

// A log past the bound, as years of jobs leave it (sparse, so the test costs no disk).
void TstWhy::newJobStartsAFreshLog()
{
    QFETCH(bool, resume);
    WorkDir dir;
    QVERIFY(dir.isValid());
    Options o;
    o.URLroot = m_root;
    o.ck_level = u"1"_s;
    QString error;
    QVERIFY(Paths::EnsureLstFiles(&error));
    // One byte past kMaxBytes, so the log is over the bound when the job starts.
    const qint64 full = JobLog::kMaxBytes + 1;
    {
        QFile log(Paths::JobLog());
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write("job\tstart\t2026-01-01T00:00:00\thttp://old/\r\n");
        // resize extends the file past its one real line.
        QVERIFY(log.resize(full));
    }
    RunJob(o, resume ? Job::Kind::Resume : Job::Kind::Start);
    if (QTest::currentTestFailed())
        return;
    const QString old = JobLog::OldLogPath(Paths::JobLog());
    // Only a new start moves the log aside. A resume appends to it, so its log grows past full and
    // no old file appears.
    QCOMPARE(QFileInfo::exists(old), !resume);
    if (!resume)
        QCOMPARE(QFileInfo(old).size(), full);
    QVERIFY(QFileInfo(Paths::JobLog()).size() > 0);
    QCOMPARE(QFileInfo(Paths::JobLog()).size() > full, resume);
    // Either way the why-view reads the job just run.
    WhyModel why;
    QVERIFY2(why.Load(Paths::JobLog(), &error), qPrintable(error));
    // Whether the log was moved or grown, the why-view still reads links from the job just run.
    QVERIFY(!why.links().isEmpty());
}

QTEST_GUILESS_MAIN(TstWhy)
#include "tst_why.moc"
