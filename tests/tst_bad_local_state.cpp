/*
 * Checks how the program reacts to damaged or unusual local state: list files in lst/ replaced by
 * a directory, a fifo or a link, a link table with a torn tail, a settings file full of junk, a
 * table lost in the middle of a walk, read-only files and a full disk. Most cases run Gathro or
 * Crawler in-process inside a fresh work folder that init enters and cleanup leaves. The
 * unwritable and full-disk cases instead start the built binary with --start as a child process,
 * so file modes and a file-size limit apply to that process alone. Each case checks that a warning
 * or stderr names the full path of the affected file, and compares the files' bytes or kind before
 * and after.
 */
#include <QtTest>

#include "support/window_workdir.h"

#include "app/crawl.h"
#include "app/job.h"
#include "app/win_gathro.h"
#include "app/win_windows.h"
#include "fetch/inet_model.h"
#include "links/def_link.h"
#include "settings/def_opt.h"
#include "settings/win_msgbox.h"
#include "support/files.h"
#include "support/gathro_job.h"
#include "support/http_server.h"
#include "support/job_run.h"
#include "util/paths.h"

#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>

namespace {

// Bound by reference to JobFiles::QueueHeader; the queue files built below are this header
// followed by ";\r\nInfo=\r\n".
const QByteArray &Header = JobFiles::QueueHeader;
using JobFiles::Record;

// What stands under a name, without following a link.
QString KindOf(const QString &path)
{
    struct stat st;
    // lstat rather than stat, so a link is reported as a link and its target (a fifo or /dev/zero)
    // is never opened. Any failure, not only a missing name, gives "missing".
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("missing");
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("link to ") + QFile::symLinkTarget(path);
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("directory");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("fifo");
    return S_ISREG(st.st_mode) ? QStringLiteral("file") : QStringLiteral("other");
}

} // namespace

// Damaged, odd or unwritable files in lst/ and a full disk: the program says which file and
// what went wrong, never blocks or reads without end, and keeps what is already on disk.
class TstBadLocalState : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void specialListFile_data();
    void specialListFile();
    void tornTableTailIsReportedAndKept();
    void settingsOfGarbage_data();
    void settingsOfGarbage();
    void tableLostDuringTheWalkStopsIt_data();
    void tableLostDuringTheWalkStopsIt();
    void unwritable_data();
    void unwritable();
    void fullDisk_data();
    void fullDisk();

private:
    // One server serves the whole class: initTestCase registers its pages once, and every case
    // takes its URLs from it.
    TestHttpServer m_server;
    // Holds a separate work folder for each test. enter makes it current, so relative paths such
    // as lst/URL.lst fall inside it.
    PerTest<WindowWorkDir> m_dir;
};

void TstBadLocalState::initTestCase()
{
    QVERIFY(m_server.listen());
    QByteArray targets;
    QByteArray pages;
    // 1000 links each. Once listed, the 1000 .html links fill 1000 table records, far beyond the
    // 40050-byte limit in fullDisk. three.html and two.html are small pages for the short cases.
    for (int i = 0; i < 1000; ++i) {
        targets += "<a href=\"t" + QByteArray::number(i) + ".jpg\">x</a>\n";
        pages += "<a href=\"p" + QByteArray::number(i) + ".html\">x</a>\n";
    }
    m_server.setResponse(QStringLiteral("/targets.html"), TestHttpServer::Response::ok(targets));
    m_server.setResponse(QStringLiteral("/pages.html"), TestHttpServer::Response::ok(pages));
    m_server.setResponse(QStringLiteral("/three.html"), TestHttpServer::Response::ok(
        "<a href=\"a.jpg\">a</a><a href=\"b.jpg\">b</a><a href=\"c.jpg\">c</a>"));
    m_server.setResponse(QStringLiteral("/two.html"),
                         TestHttpServer::Response::ok("<a href=\"a.html\">a</a><a href=\"b.html\">b</a>"));
}

void TstBadLocalState::init()
{
    QVERIFY(m_dir.enter());
}

void TstBadLocalState::cleanup()
{
    m_dir.leave();
}

void TstBadLocalState::specialListFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    // Every list file is tried as a directory, a fifo and a link to a fifo, which gives 4 names ×
    // 3 kinds = 12 rows.
    for (const char *name : {"URL.lst", "xURL.lst", "opt.lst", "def.wrg"}) {
        for (const char *kind : {"directory", "fifo", "link to a fifo"})
            QTest::addRow("%s is a %s", name, kind) << QString::fromLatin1(name) << QString::fromLatin1(kind);
    }
    // Files the program never renames a new file over may point at a device that never ends.
    for (const char *name : {"URL.lst", "xURL.lst", "def.wrg"})
        QTest::addRow("%s is a link to /dev/zero", name) << QString::fromLatin1(name) << QStringLiteral("link to /dev/zero");
}

void TstBadLocalState::specialListFile()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    const QString path = QStringLiteral("lst/") + name;
    // A two-record table: the root marked '5' at level 0, and an unvisited '0' page at level 1.
    const QByteArray table = Record('5', 0, "http://h/") + Record('0', 1, "http://h/a.html");
    const QByteArray queue = Header + ";\r\nInfo=\r\n";
    for (const auto &[file, bytes] : {std::pair{QStringLiteral("lst/URL.lst"), table},
                                      std::pair{QStringLiteral("lst/xURL.lst"), QByteArray()},
                                      std::pair{QStringLiteral("lst/def.wrg"), queue}}) {
        // Writes the usual job files except the one under test, whose name stays free for the
        // special kind made below.
        if (file != path)
            QVERIFY(TryWrite(file, bytes));
    }
    if (kind == QLatin1String("directory")) {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == QLatin1String("fifo")) {
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else if (kind == QLatin1String("link to a fifo")) {
        // The fifo lies in the work folder, outside lst/. The link's relative target ../pipe
        // resolves from lst/ to it.
        QVERIFY(::mkfifo("pipe", 0600) == 0);
        QVERIFY(QFile::link(QStringLiteral("../pipe"), path));
    } else {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    }
    // Taken before the job runs, so the comparison after start_Click shows whether the name was
    // removed, replaced or turned into a regular file.
    const QString before = KindOf(path);

    Gathro w;
    w.Form_Load();
    // The root is excluded by nothing and answers at once, so a job that does start ends fast.
    Opt().URLroot = m_server.url(QStringLiteral("/none.html")).toString();
    Opt().ck_level = QStringLiteral("0");
    // Sets a yes answer in advance for the next message box, so a question asked by start_Click
    // cannot leave the test waiting.
    MessageBoxSeam::setNextAnswer(true);
    w.start_Click();

    QCOMPARE(KindOf(path), before);
    const QStringList warnings = ShownWarnings();
    QVERIFY2(!warnings.isEmpty(), "no message");
    bool named = false;
    // At least one warning must hold the absolute path, not just the file name.
    for (const QString &text : warnings)
        named = named || text.contains(QDir::currentPath() + QLatin1Char('/') + path);
    QVERIFY2(named, qPrintable(warnings.join(QLatin1Char('\n'))));
    // A job that cannot have its table leaves the last job's queue file as it was.
    if (name == QLatin1String("URL.lst"))
        QCOMPARE(ReadOrMissing(QStringLiteral("lst/def.wrg")), queue);
    // A job that cannot have its queue file leaves the last job's table as it was.
    if (name == QLatin1String("def.wrg"))
        QCOMPARE(ReadOrMissing(QStringLiteral("lst/URL.lst")), table);
}

void TstBadLocalState::tornTableTailIsReportedAndKept()
{
    const QByteArray table = Record('5', 0, "http://h/") + Record('0', 1, "http://h/a.html");
    // 70 stray 'z' bytes after two whole records: a tail shorter than one 160-byte record.
    QVERIFY(TryWrite(QStringLiteral("lst/URL.lst"), table + QByteArray(70, 'z')));
    Gathro w;
    w.Form_Load();
    // Panel 2 shows 2, the number of whole records, so the tail is not counted as a third record.
    QCOMPARE(w.panelText(2), QStringLiteral("2"));
    const QStringList warnings = ShownWarnings();
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().contains(QStringLiteral("lst/URL.lst")) && warnings.first().contains(QStringLiteral("70 bytes")),
             qPrintable(warnings.first()));
    // The records stand; the next link goes over the torn tail.
    Def_Link::AddLinks(QStringLiteral("http://h/b.html\r\n"), 2);
    // The expected bytes hold exactly three records and no 'z', so the new record is written at
    // byte 320, where the last whole record ends.
    QCOMPARE(ReadOrMissing(QStringLiteral("lst/URL.lst")), table + Record('0', 2, "http://h/b.html"));
}

void TstBadLocalState::settingsOfGarbage_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("named");     // what the message names besides the file
    QTest::addColumn<QString>("ckDir");     // ck_dir afterwards

    QByteArray good;
    for (const char *line : {"http://h/", "d", "def.wrg", "mail.txt", "2000", "2", "True", "False", "False",
                             " 1 ", " 1 ", " 0 ", " 0 ", " 0 ", " 0 ", " 1 "})
        good += QByteArray(line) + "\r\n";
    QByteArray megabyte = good;
    megabyte.replace("\r\nd\r\n", "\r\n" + QByteArray(1000 * 1000, 'x') + "\r\n");
    QTest::newRow("one line of a megabyte is not taken") << megabyte << "line 2 (ck_dir)" << "c:\\My Downloads\\pic";
    QByteArray words = good;
    words.replace(" 1 \r\n 1 \r\n 0 ", "on\r\n 1 \r\n 0 ");
    QTest::newRow("a word for a check box") << words << "line 10 (ck_rel)" << "d";
    QByteArray garbage;
    // 4000 bytes from the fixed formula (i*37+11)%256, the same on every run. The row asks only
    // for "line " in the message, and its null ckDir skips the ck_dir check.
    for (int i = 0; i < 4000; ++i)
        garbage += char((i * 37 + 11) % 256);
    QTest::newRow("bytes of no settings file") << garbage << "line " << QString();
}

void TstBadLocalState::settingsOfGarbage()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, named);
    QFETCH(QString, ckDir);
    QVERIFY(TryWrite(QStringLiteral("lst/opt.lst"), file));
    Gathro w;
    w.Form_Load();
    const QStringList warnings = ShownWarnings();
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().contains(QStringLiteral("lst/opt.lst")) && warnings.first().contains(named),
             qPrintable(warnings.first()));
    // Keeps the message under 2000 characters, so the megabyte line is never quoted whole.
    QVERIFY(warnings.first().size() < 2000);
    if (!ckDir.isNull())
        QCOMPARE(Opt().ck_dir, ckDir);
    // Loading never writes the file.
    QCOMPARE(ReadOrMissing(QStringLiteral("lst/opt.lst")), file);
}

void TstBadLocalState::tableLostDuringTheWalkStopsIt_data()
{
    QTest::addColumn<QString>("when");
    // Before the walk reads the next link, and before it marks the current one visited.
    QTest::newRow("before the next link is read") << "complete";
    QTest::newRow("before new links are added") << "巡回ﾌｧｲﾙに追加";
}

void TstBadLocalState::tableLostDuringTheWalkStopsIt()
{
    QFETCH(QString, when);
    QString error;
    // Makes the lst files, a fresh queue file and a table seeded with the root, so ProcessPage can
    // run with no window or job.
    QVERIFY(Paths::EnsureLstFiles(&error));
    QVERIFY(Def_Opt::NewQueueFile(&error));
    const QString url = m_server.url(QStringLiteral("/two.html")).toString();
    Opt().URLroot = url;
    Opt().ck_level = QStringLiteral("2");
    QVERIFY(Def_Opt::SeedLinkTable(Opt().URLroot, &error));
    bool swapped = false;
    Crawler::PageObserver observer;
    observer.status = [&](int panel, const QString &value) {
        // The first time panel 3 shows the row's step, the table is moved to URL.kept and a
        // directory takes its name, so the next access to lst/URL.lst fails. The flag limits this
        // to one swap, because a second mkdir would fail.
        if (panel == 3 && value == when && !swapped) {
            swapped = true;
            QVERIFY(QFile::rename(QStringLiteral("lst/URL.lst"), QStringLiteral("URL.kept")));
            QVERIFY(QDir().mkdir(QStringLiteral("lst/URL.lst")));
        }
    };
    const QString page = QStringLiteral("<a href=\"a.html\">a</a><a href=\"b.html\">b</a>");
    // The page at level 0 carries two links, and ck_level 2 lets them be listed.
    const Crawler::PageOutcome outcome = Crawler::ProcessPage(Opt(), url, page, 0, observer);
    QVERIFY(swapped);
    // The page's own steps fail when they need the table; a page whose steps went through
    // cannot be marked visited. Either way the failure names the table.
    if (outcome.ok) {
        Def_Link::TakeNextLink(&error);
    } else {
        error = outcome.error;
    }
    QVERIFY2(error.contains(QStringLiteral("lst/URL.lst")), qPrintable(error));

    // A job over the lost table is no finished walk.
    Job job;
    // A whole job then runs over the directory standing in the table's place. QVERIFY(ended) fails
    // if RunToEnd gives back no result.
    const std::optional<Crawler::Result> ended = RunToEnd(job, Opt(), FetchSettings(), 20000);
    QVERIFY(ended);
    const Crawler::Result &result = *ended;
    QCOMPARE(int(result.outcome), int(Crawler::Outcome::Stopped));
    QVERIFY2(result.error.contains(QStringLiteral("lst/URL.lst")), qPrintable(result.error));
}

void TstBadLocalState::unwritable_data()
{
    QTest::addColumn<QString>("readOnly");     // what the job may not write
    QTest::addColumn<QString>("named");        // the file the message names
    // With the whole folder read-only, the message must still name the link table.
    QTest::newRow("lst folder") << "lst" << "lst/URL.lst";
    QTest::newRow("link table") << "lst/URL.lst" << "lst/URL.lst";
    QTest::newRow("queue file") << "lst/def.wrg" << "lst/def.wrg";
}

// Root ignores file modes, so the job runs as the unprivileged user "nobody" when the test
// runs as root.
void TstBadLocalState::unwritable()
{
    QFETCH(QString, readOnly);
    QFETCH(QString, named);
    QStringList prefix;
    if (::geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            QSKIP("running as root and setpriv (util-linux) is missing: file modes cannot be tested");
        // setpriv runs the binary as nobody/nogroup with no supplementary groups, so none of
        // root's groups gives write access.
        prefix << setpriv << QStringLiteral("--reuid=nobody") << QStringLiteral("--regid=nogroup")
               << QStringLiteral("--clear-groups");
    }
    const QByteArray table = Record('5', 0, "http://h/") + Record('0', 1, "http://h/a.html");
    const QByteArray queue = Header + ";\r\nInfo=\r\n";
    Opt().URLroot = m_server.url(QStringLiteral("/two.html")).toString();
    QString error;
    // The saved settings point the job at two.html. Their bytes are kept to check later that a
    // read-only lst/ left them unchanged.
    QVERIFY(Def_Opt::SaveOptions(&error));
    const QByteArray settings = ReadOrMissing(QStringLiteral("lst/opt.lst"));
    QVERIFY(TryWrite(QStringLiteral("lst/URL.lst"), table));
    QVERIFY(TryWrite(QStringLiteral("lst/xURL.lst"), QByteArray()));
    QVERIFY(TryWrite(QStringLiteral("lst/def.wrg"), queue));
    const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther
                     | QFile::WriteOther;
    const auto x = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    // First every file gets read and write for owner, group and others, and the folders also get
    // execute, so the unprivileged user can reach them. Only then does the row's target lose
    // write.
    for (const QString &file : {QStringLiteral("lst/URL.lst"), QStringLiteral("lst/xURL.lst"),
                                QStringLiteral("lst/def.wrg"), QStringLiteral("lst/opt.lst")})
        QVERIFY(QFile::setPermissions(file, all));
    QVERIFY(QFile::setPermissions(QStringLiteral("."), all | x));
    QVERIFY(QFile::setPermissions(QStringLiteral("lst"), all | x));
    const auto readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    if (readOnly == QLatin1String("lst")) {
        // A folder of somebody else's files: nothing in it may be written or replaced.
        QVERIFY(QFile::setPermissions(QStringLiteral("lst"), readable | x));
        for (const QString &file : {QStringLiteral("lst/URL.lst"), QStringLiteral("lst/xURL.lst"),
                                    QStringLiteral("lst/def.wrg"), QStringLiteral("lst/opt.lst")})
            QVERIFY(QFile::setPermissions(file, readable));
    } else {
        // For one file, only that file becomes read-only; lst/ keeps write and execute for
        // everyone.
        QVERIFY(QFile::setPermissions(readOnly, readable));
    }

    QProcess job;
    job.setWorkingDirectory(QDir::currentPath());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child gets the offscreen Qt platform, so it needs no display, and HOME set to the work
    // folder. XDG_RUNTIME_DIR is removed from its environment.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), QDir::currentPath());
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    job.setProcessEnvironment(env);
    const QStringList args = prefix + QStringList{QStringLiteral(GATHRO_BINARY), QStringLiteral("--start")};
    job.start(args.first(), args.mid(1));
    QVERIFY(job.waitForStarted());
    // Polls for up to 30 seconds: the child must end on its own rather than hang.
    QTRY_VERIFY_WITH_TIMEOUT(job.state() == QProcess::NotRunning, 30000);
    const QString stderrText = QString::fromLocal8Bit(job.readAllStandardError());
    // Restored right after the run and before the checks, so it is done even when a check below
    // fails and returns early.
    QVERIFY(QFile::setPermissions(QStringLiteral("lst"), all | x));

    QCOMPARE(job.exitStatus(), QProcess::NormalExit);
    // Any non-zero code passes; stderr is printed when it does not.
    QVERIFY2(job.exitCode() != 0, qPrintable(stderrText));
    QVERIFY2(stderrText.contains(QDir::currentPath() + QLatin1Char('/') + named), qPrintable(stderrText));
    // What the failed job could not replace stays as it was.
    QCOMPARE(ReadOrMissing(QStringLiteral("lst/URL.lst")), table);
    QCOMPARE(ReadOrMissing(QStringLiteral("lst/def.wrg")), queue);
    if (readOnly == QLatin1String("lst"))
        QCOMPARE(ReadOrMissing(QStringLiteral("lst/opt.lst")), settings);
}

void TstBadLocalState::fullDisk_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("named");
    QTest::addColumn<int>("limit");
    // Limits that are no multiple of 160, so a record can be cut by them.
    QTest::newRow("queue file, a large append") << "/targets.html" << "0" << "lst/def.wrg" << 40050;
    QTest::newRow("queue file, a small append") << "/three.html" << "0" << "lst/def.wrg" << 400;
    // For this row the test expects 40050 / 160 * 160 = 40000 bytes: 250 whole records, with none
    // of the cut 251st left.
    QTest::newRow("link table") << "/pages.html" << "1" << "lst/URL.lst" << 40050;
}

// A file-size limit on the job's process stands in for a full disk: a write past it fails
// (the signal it would raise is ignored), as a write to a full disk does.
void TstBadLocalState::fullDisk()
{
    QFETCH(QString, page);
    QFETCH(QString, level);
    QFETCH(QString, named);
    QFETCH(int, limit);
    // Static, because the capture-less modifier lambda reads it in the child. It is set for each
    // row before the process starts.
    static rlim_t Limit;
    Limit = rlim_t(limit);
    Opt().URLroot = m_server.url(page).toString();
    Opt().ck_level = level;
    QString error;
    QVERIFY(Def_Opt::SaveOptions(&error));

    QProcess job;
    job.setWorkingDirectory(QDir::currentPath());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    job.setProcessEnvironment(env);
    job.setChildProcessModifier([] {
        // Without ignoring SIGXFSZ, a write past the limit would kill the child. The soft and hard
        // limits both equal the row's byte count.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{Limit, Limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    job.start(QStringLiteral(GATHRO_BINARY), {QStringLiteral("--start")});
    QVERIFY(job.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(job.state() == QProcess::NotRunning, 60000);
    const QString stderrText = QString::fromLocal8Bit(job.readAllStandardError());
    QCOMPARE(job.exitStatus(), QProcess::NormalExit);
    // A normal exit with exactly code 1, so the child reported the failure itself rather than
    // dying from a signal.
    QCOMPARE(job.exitCode(), 1);
    QVERIFY2(stderrText.contains(QDir::currentPath() + QLatin1Char('/') + named), qPrintable(stderrText));

    const QByteArray table = ReadOrMissing(QStringLiteral("lst/URL.lst"));
    // An empty fault text means the file still parses as a whole, even though a write to it was
    // cut.
    QVERIFY2(JobFiles::LinkTableFault(table).isEmpty(), qPrintable(JobFiles::LinkTableFault(table)));
    // The table still begins with the root record at level 0, marked '0'.
    QVERIFY(table.startsWith(Record('0', 0, Opt().URLroot.toLatin1())));
    const QByteArray queue = ReadOrMissing(QStringLiteral("lst/def.wrg"));
    QVERIFY2(JobFiles::QueueFileFault(queue).isEmpty(), qPrintable(JobFiles::QueueFileFault(queue)));
    if (named.endsWith(QLatin1String("URL.lst")))
        QCOMPARE(table.size(), qsizetype(Limit / 160 * 160));
}

QTEST_MAIN(TstBadLocalState)
#include "tst_bad_local_state.moc"
