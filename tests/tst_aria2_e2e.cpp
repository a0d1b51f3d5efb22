/*
 * Checks end to end that a download queue built by the program leads to a working aria2 run. A
 * small local site serves pages and binary targets. The queue in lst/def.wrg is written either
 * in-process through the crawl's queue writer or by a --start job of the program binary, the
 * export turns it into an aria2 input file, and aria2c downloads from it. DownloadAndCheck
 * compares the queue's URLs with the expected targets, each file on disk byte for byte with the
 * site, and the directory listing before and after; init gives every test function its own folder,
 * site and settings.
 */
#include <QtTest>
#include <QTcpServer>
#include <QTcpSocket>

#include "app/export_aria2.h"
#include "settings/def_opt.h"
#include "settings/options.h"
#include "util/codepage.h"

#include "support/capture.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A small site on 127.0.0.1: every request gets its whole answer and the connection closes.
class SiteServer : public QObject
{
public:
    // Pages are looked up by the exact request target, with the query and percent escapes kept, so
    // "/pics/b%20c.jpg" is stored in that form.
    QMap<QByteArray, QByteArray> pages;   // request target (path and query) -> body
    // Every target served, in order, unknown ones included; the test compares how much this list
    // grows with the number of targets.
    QList<QByteArray> requests;

    bool Listen()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Serve(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return m_server.listen(QHostAddress::LocalHost);
    }
    QString Root() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()); }

private:
    void Serve(QTcpSocket *socket)
    {
        // Bytes are collected per socket until the blank line that ends the head. Then one answer
        // goes out and the connection closes, so each connection serves a single request.
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        m_buffers.remove(socket);
        const QByteArray target = requestLine.value(1);
        requests.append(target);
        QByteArray answer;
        if (const auto it = pages.constFind(target); it != pages.cend()) {
            // Pages ending in .html are labelled Shift_JIS to match the CP932 bytes that
            // PublishSite stores; everything else goes out as octet-stream.
            const QByteArray type = target.endsWith(".html") ? "text/html; charset=Shift_JIS" : "application/octet-stream";
            answer = "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(it->size())
                     + "\r\nConnection: close\r\n\r\n" + *it;
        } else {
            answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        }
        socket->write(answer);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// Bytes that a text conversion anywhere on the way would change.
QByteArray Binary(int seed, int size)
{
    // Each byte depends on its position and the seed, and the i/256 term shifts the pattern from
    // one 256-byte stretch to the next. Example: seed 1 and i 0 give 7.
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed * 7 + i / 256) & 0xFF);
    return bytes;
}

QStringList Listing(const QString &root)
{
    // Paths are relative to root, include hidden and system entries and directories, and are
    // sorted so that two listings can be compared entry by entry.
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(QDir(root).relativeFilePath(it.next()));
    entries.sort();
    return entries;
}

struct QueueEntry
{
    QString url;
    QString realFileName;
};

// Reads the CP932 queue file. A record's _RealFileName line must come before its Url line, because
// the record is stored when its Url is seen. A missing file gives an empty list.
QList<QueueEntry> ReadQueue(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QueueEntry> entries;
    QueueEntry e;
    for (const QString &line : Codepage::FromCp932(f.readAll()).split(QStringLiteral("\r\n"))) {
        if (line.startsWith(QLatin1String("_RealFileName=")))
            e.realFileName = line.mid(14);
        else if (line.startsWith(QLatin1String("Url="))) {
            e.url = line.mid(4);
            entries.append(e);
        }
    }
    return entries;
}

// Runs a program with the event loop turning, so the site keeps answering meanwhile.
bool RunProgram(QProcess &p, const QString &program, const QStringList &args, int timeoutMs)
{
    // The spy exists before start, so a program that ends very quickly is still caught, and the
    // isEmpty check then skips the wait. On time-out the program is killed and false is returned;
    // the exit code is left to the caller.
    QSignalSpy finished(&p, &QProcess::finished);
    p.start(program, args);
    if (!p.waitForStarted())
        return false;
    if (finished.isEmpty() && !finished.wait(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit;
}

} // namespace

class TstAria2E2e : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void queueWrittenByTheCrawlDownloadsWithAria2();
    void wholeJobThenExportThenAria2();

private:
    void PublishSite();
    void DownloadAndCheck(const QString &inputFile);

    QTemporaryDir m_dir;
    std::unique_ptr<SiteServer> m_site;
    QString m_work, m_ckDir, m_base, m_aria2;
    QStringList m_expectedTargets;
};

void TstAria2E2e::init()
{
    // A missing aria2c fails the test instead of skipping it.
    m_aria2 = QStandardPaths::findExecutable(QStringLiteral("aria2c"));
    if (m_aria2.isEmpty())
        QFAIL("aria2c is not installed; run the set-up the README describes (tools/dev.sh installs the package aria2).");
    QVERIFY(m_dir.isValid());
    // Each test function works in its own subfolder, named after it and holding an lst folder, and
    // that subfolder becomes the current directory where the lst files are read and written.
    m_work = QDir(m_dir.path()).filePath(QString::fromLatin1(QTest::currentTestFunction()));
    QVERIFY(QDir().mkpath(m_work + QStringLiteral("/lst")));
    QVERIFY(QDir::setCurrent(m_work));
    m_ckDir = m_work + QStringLiteral("/pic");
    m_base = m_work + QStringLiteral("/harvest");
    m_site = std::make_unique<SiteServer>();
    QVERIFY(m_site->Listen());
    PublishSite();

    // The options go to Opt() for the in-process calls and into lst/opt.lst, in CP932, for the
    // program runs. The expected targets are the jpg and zip links; notes.txt and the pages are
    // not among them.
    Options o;
    o.URLroot = m_site->Root() + QStringLiteral("index.html");
    o.ck_dir = m_ckDir;
    o.ck_level = QStringLiteral("1");
    o.ck_jpg = 1;
    o.ck_zip = 1;
    Opt() = o;
    QFile settings(QStringLiteral("lst/opt.lst"));
    QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write(Codepage::ToCp932(Def_Opt::SettingsText(o)));
}

void TstAria2E2e::PublishSite()
{
    const QString root = m_site->Root();
    auto html = [](const QString &text) { return Codepage::ToCp932(text); };
    // top.jpg is linked by absolute URL from both pages, so it is found twice. "b%20c.jpg" carries
    // an escaped space and "f.cgi?id=1.jpg" a query.
    m_site->pages.insert("/index.html", html(QStringLiteral(
        "<html><head><title>写真の部屋</title></head><body>\r\n"
        "<a href=\"pics/a.jpg\">写真</a><br>\r\n"
        "<a href=\"pics/b%20c.jpg\">b c</a><br>\r\n"
        "<a href=\"sub/page.html\">次へ</a><br>\r\n"
        "<a href=\"%1top.jpg\">top</a><br>\r\n"
        "<a href=\"notes.txt\">notes</a>\r\n"
        "</body></html>\r\n").arg(root)));
    m_site->pages.insert("/sub/page.html", html(QStringLiteral(
        "<html><body>\r\n"
        "<a href=\"e.zip\">圧縮</a>\r\n"
        "<a href=\"%1top.jpg\">top again</a>\r\n"
        "<a href=\"f.cgi?id=1.jpg\">cgi</a>\r\n"
        "</body></html>\r\n").arg(root)));
    m_site->pages.insert("/notes.txt", "not a target\r\n");
    const QList<QByteArray> targets = {"/pics/a.jpg", "/pics/b%20c.jpg", "/top.jpg", "/sub/e.zip", "/sub/f.cgi?id=1.jpg"};
    // Seeds 1 to 5 give sizes of 1333, 1666, 1999, 2332 and 2665 bytes. Each expected target is
    // the root plus the path without its leading slash, sorted to match the queue.
    int seed = 0;
    m_expectedTargets.clear();
    for (const QByteArray &t : targets) {
        ++seed;
        m_site->pages.insert(t, Binary(seed, 1000 + seed * 333));
        m_expectedTargets.append(root + QString::fromLatin1(t.mid(1)));
    }
    m_expectedTargets.sort();
}

// Runs aria2 on the input file and checks every record of lst/def.wrg against the site.
void TstAria2E2e::DownloadAndCheck(const QString &inputFile)
{
    // The queue may name a URL more than once, so only the distinct set must match the expected
    // targets.
    const QList<QueueEntry> queue = ReadQueue(QStringLiteral("lst/def.wrg"));
    QStringList urls;
    for (const QueueEntry &e : queue) {
        if (!urls.contains(e.url))
            urls.append(e.url);
    }
    urls.sort();
    QCOMPARE(urls, m_expectedTargets);

    const QStringList before = Listing(m_dir.path());
    const int servedBefore = m_site->requests.size();
    QProcess aria2;
    aria2.setWorkingDirectory(m_work);
    // These options stop aria2 from loading a configuration file or using DHT. They allow one try
    // with short time-outs and make it overwrite instead of rename, so files land under exactly
    // the expected names.
    const QStringList args = {QStringLiteral("--no-conf=true"), QStringLiteral("-i"), inputFile,
                              QStringLiteral("--allow-overwrite=true"), QStringLiteral("--auto-file-renaming=false"),
                              QStringLiteral("--max-tries=1"), QStringLiteral("--connect-timeout=5"),
                              QStringLiteral("--timeout=10"), QStringLiteral("--summary-interval=0"),
                              QStringLiteral("--enable-dht=false"), QStringLiteral("--enable-dht6=false"),
                              QStringLiteral("--file-allocation=none"), QStringLiteral("-q")};
    QVERIFY(RunProgram(aria2, m_aria2, args, 60000));
    QVERIFY2(aria2.exitCode() == 0, aria2.readAllStandardError().constData());
    // One request per distinct target: the duplicate top.jpg must not be fetched twice, and no
    // page is fetched again.
    QCOMPARE(m_site->requests.size() - servedBefore, m_expectedTargets.size());

    // Recorded names begin with ck_dir and use backslashes; the part after the prefix is mapped
    // below m_base with slashes. Example: "<ck_dir>\x\y.jpg" is read from "<m_base>/x/y.jpg".
    const QString prefix = m_ckDir + QLatin1Char('\\');
    for (const QueueEntry &e : queue) {
        QVERIFY2(e.realFileName.startsWith(prefix), qPrintable(e.realFileName));
        const QString local = m_base + QLatin1Char('/') + e.realFileName.mid(prefix.size()).replace(QLatin1Char('\\'), QLatin1Char('/'));
        QFile f(local);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(local));
        const QByteArray path = e.url.mid(m_site->Root().size() - 1).toLatin1();
        QVERIFY2(f.readAll() == m_site->pages.value(path), qPrintable(local));
    }

    // aria2 wrote only below the download folder.
    const QStringList after = Listing(m_dir.path());
    const QString baseRel = QDir(m_dir.path()).relativeFilePath(m_base);
    // Every new entry must be m_base or lie below it, and every earlier entry must still exist.
    for (const QString &entry : after) {
        if (!before.contains(entry))
            QVERIFY2(entry == baseRel || entry.startsWith(baseRel + QLatin1Char('/')), qPrintable(entry));
    }
    for (const QString &entry : before)
        QVERIFY2(after.contains(entry), qPrintable(entry));
}

// The queue comes from the crawl's own writer; the export runs in this process.
void TstAria2E2e::queueWrittenByTheCrawlDownloadsWithAria2()
{
    const QString root = m_site->Root();
    QVERIFY(Def_Opt::NewQueueFile());
    auto list = [&](std::initializer_list<const char *> paths) {
        QString text;
        for (const char *p : paths)
            text += root + QString::fromLatin1(p) + QStringLiteral("\r\n");
        return text;
    };
    // Entries are appended page by page, with each page's URL as the second argument. The records
    // then number 1 to 6, and top.jpg is records 3 and 5.
    QVERIFY(Def_Opt::AppendQueueEntries(list({"pics/a.jpg", "pics/b%20c.jpg", "top.jpg"}), root + QStringLiteral("index.html")));
    QVERIFY(Def_Opt::AppendQueueEntries(list({"sub/e.zip", "top.jpg", "sub/f.cgi?id=1.jpg"}),
                                        root + QStringLiteral("sub/page.html")));

    const QString input = m_work + QStringLiteral("/in.txt");
    {
        // The export runs in this process with its output captured: stdout becomes aria2's input
        // file, and the duplicate is reported on stderr.
        const Captured run = CaptureOutput([&] { return RunExportAria2(std::nullopt, m_base); });
        QCOMPARE(run.code, 0);
        QFile out(input);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(run.out), run.out.size());
        // top.jpg was found on both pages; aria2 gets it once.
        QVERIFY2(run.err.contains("record 5 (line 54): saves to the same file as record 3"), run.err.constData());
    }
    DownloadAndCheck(input);
}

// The whole run a user makes: the job, the export and aria2, each as its own program.
void TstAria2E2e::wholeJobThenExportThenAria2()
{
    QProcess help;
    // The help text shows whether this build has the options needed; without them the test is
    // skipped.
    RunProgram(help, QStringLiteral(GATHRO_BINARY), {QStringLiteral("--help")}, 5000);
    const QByteArray usage = help.readAllStandardOutput();
    if (!usage.contains("--start") || !usage.contains("--export-aria2"))
        QSKIP("this build of gathro has no --start or --export-aria2 yet");

    QProcess job;
    job.setWorkingDirectory(m_work);
    // The job runs in the work folder, reading the lst/opt.lst that init wrote, and must fetch
    // both pages.
    QVERIFY(RunProgram(job, QStringLiteral(GATHRO_BINARY),
                       {QStringLiteral("--start"), m_site->Root() + QStringLiteral("index.html")}, 120000));
    QVERIFY2(job.exitCode() == 0, job.readAllStandardError().constData());
    QVERIFY(m_site->requests.contains("/index.html"));
    QVERIFY(m_site->requests.contains("/sub/page.html"));

    const QString input = m_work + QStringLiteral("/in.txt");
    QProcess exporter;
    exporter.setWorkingDirectory(m_work);
    // The export writes aria2's input to stdout, which is redirected into in.txt.
    exporter.setStandardOutputFile(input);
    QVERIFY(RunProgram(exporter, QStringLiteral(GATHRO_BINARY),
                       {QStringLiteral("--export-aria2"), QStringLiteral("--dir"), m_base}, 30000));
    QVERIFY2(exporter.exitCode() == 0, exporter.readAllStandardError().constData());
    DownloadAndCheck(input);
}

QTEST_GUILESS_MAIN(TstAria2E2e)
#include "tst_aria2_e2e.moc"
