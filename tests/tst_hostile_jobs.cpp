#include <QtTest>

#include "support/deflate_bits.h"
#include "support/gathro_job.h"
#include "support/http_server.h"

#include <QTemporaryDir>

#include <memory>

using Response = TestHttpServer::Response;
Q_DECLARE_METATYPE(TestHttpServer::Response)

// Whole jobs of the built program against a server that misbehaves. Every site is the
// same small walk: a root page linking first to the hostile page and then to a plain page
// after it. Whatever the hostile page does, the job must end by itself, stay within a
// memory bound, walk on to the page after it, and leave a well-formed link table and queue
// file behind.
class TstHostileJobs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void job_data();
    void job();
    void neverAnsweringPageTimesOutThenTheNextAttemptGetsIt();
    void cleanupTestCase();

private:
    struct Site
    {
        QString prefix;
        std::unique_ptr<QTemporaryDir> dir;
        std::unique_ptr<GathroJob> job;
    };
    void Prepare(Site &site, const QList<Response> &hostile, const QByteArray &exclusions);
    void CheckJob(Site &site, const QStringList &expectTable, const QStringList &forbidTable,
                  int minRequests, int maxRequests, int minQueueRecords);
    QString Url(const QString &path) const { return m_server.url(path).toString(); }

    TestHttpServer m_server;
    int m_sites = 0;
    Site m_hang;
    QStringList m_memory; // one line per job, shown at the end
};

namespace {
// Far below what reading a whole endless or inflated body would take (gigabytes), and
// well above what the program needs for a page of the size limit, also in a sanitizer
// build.
constexpr qint64 PeakBoundKiB = 512 * 1024;
constexpr int JobTimeoutMs = 120000;

QByteArray Padded(const QByteArray &html, int size)
{
    QByteArray out = html;
    while (out.size() < size)
        out += "<p>padding padding padding padding padding padding padding</p>\r\n";
    return out;
}

// A zlib stream of prefix (ASCII) followed by its last byte repeated up to size bytes in
// all, two bits per 258 bytes: one block of fixed codes for the prefix, then one block of
// dynamic codes where a 258-byte copy at distance 1 costs one bit and its distance one.
QByteArray DenseZlib(const QByteArray &prefix, qint64 size)
{
    BitWriter w;
    w.bits(0, 1); // not the last block
    w.bits(1, 2); // fixed codes
    for (const char c : prefix)
        w.huffman(0x30 + quint8(c), 8);
    w.huffman(0, 7); // end of block

    w.bits(1, 1); // last block
    w.bits(2, 2); // dynamic codes
    w.bits(286 - 257, 5);
    w.bits(1 - 1, 5);
    w.bits(18 - 4, 4);
    // Code lengths of the code-length alphabet, in its transmission order: 18 gets one
    // bit, 1 and 2 get two.
    const int order[18] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
    for (const int symbol : order)
        w.bits(symbol == 18 ? 1 : (symbol == 1 || symbol == 2) ? 2 : 0, 3);
    const quint8 run = quint8(prefix.back());
    auto zeros = [&](int count) { // code 18: 11 to 138 zero lengths
        w.huffman(0, 1);
        w.bits(quint32(count - 11), 7);
    };
    // Literal and length code lengths: the run byte 2, end of block 2, length 258 1.
    zeros(run);
    w.huffman(3, 2); // length 2 (code-length symbol 2 is 11)
    int left = 255 - run;
    while (left >= 11) {
        const int n = qMin(left, 138);
        zeros(n);
        left -= n;
    }
    Q_ASSERT(left == 0);
    w.huffman(3, 2);  // 256: length 2
    zeros(28);     // 257 to 284
    w.huffman(2, 2);  // 285: length 1 (code-length symbol 1 is 10)
    w.huffman(2, 2);  // the one distance code: length 1
    // Canonical codes: 285 is 0, the run byte 10, end of block 11; distance 1 is 0.
    qint64 left258 = size - prefix.size();
    for (; left258 >= 258; left258 -= 258) {
        w.huffman(0, 1);
        w.huffman(0, 1);
    }
    for (; left258 > 0; --left258)
        w.huffman(2, 2);
    w.huffman(3, 2);

    constexpr quint64 M = 65521;
    quint64 a = 1;
    quint64 b = 0;
    for (const char c : prefix) {
        a = (a + quint8(c)) % M;
        b = (b + a) % M;
    }
    const quint64 n = quint64(size - prefix.size());
    b = (b + (n % M) * a % M + run * ((n * (n + 1) / 2) % M)) % M;
    a = (a + (n % M) * run) % M;
    const quint32 adler = quint32(b << 16 | a);
    QByteArray out("\x78\xda", 2);
    out += w.take();
    for (int i = 3; i >= 0; --i)
        out.append(char((adler >> (8 * i)) & 0xFF));
    return out;
}

QByteArray ManyLinks(int count)
{
    QByteArray out = "<html><body>\r\n";
    for (int i = 0; i < count; ++i)
        out += "<a href=\"m/" + QByteArray::number(i) + ".jpg\">";
    return out + "</body></html>\r\n";
}
} // namespace

void TstHostileJobs::Prepare(Site &site, const QList<Response> &hostile, const QByteArray &exclusions)
{
    site.prefix = QStringLiteral("/s%1/").arg(++m_sites);
    m_server.setResponse(site.prefix + QStringLiteral("index.html"),
                         Response::ok("<html><a href=\"hostile.html\">h</a> <a href=\"after.html\">a</a></html>"));
    m_server.setResponse(site.prefix + QStringLiteral("after.html"),
                         Response::ok("<html><a href=\"after.jpg\">target</a></html>"));
    m_server.setResponses(site.prefix + QStringLiteral("hostile.html"), hostile);

    site.dir = std::make_unique<QTemporaryDir>();
    QVERIFY(site.dir->isValid());
    const QString lst = site.dir->path() + QStringLiteral("/lst");
    QVERIFY(QDir().mkpath(lst));
    QVERIFY(JobFiles::Write(lst + QStringLiteral("/opt.lst"),
                            JobFiles::Settings(Url(site.prefix + QStringLiteral("index.html")), QStringLiteral("2"))));
    QVERIFY(JobFiles::Write(lst + QStringLiteral("/xURL.lst"), exclusions));
    site.job = std::make_unique<GathroJob>(site.dir->path());
    site.job->start({QStringLiteral("--start")});
    QVERIFY2(site.job->running() || site.job->exitCode() == 0, "the program did not start");
}

void TstHostileJobs::CheckJob(Site &site, const QStringList &expectTable, const QStringList &forbidTable,
                              int minRequests, int maxRequests, int minQueueRecords)
{
    GathroJob &job = *site.job;
    QVERIFY2(job.waitFinished(JobTimeoutMs), "the job did not end");
    m_memory << QStringLiteral("%1: peak %2 MiB (%3), %4 s")
                    .arg(QLatin1String(QTest::currentDataTag() ? QTest::currentDataTag() : QTest::currentTestFunction()))
                    .arg(double(job.peakKiB()) / 1024, 0, 'f', 1)
                    .arg(job.peakExact() ? QLatin1String("exact") : QLatin1String("sampled"))
                    .arg(double(job.elapsedMs()) / 1000, 0, 'f', 1);
    QVERIFY2(job.exitStatus() == QProcess::NormalExit && job.exitCode() == 0, job.stderrText().constData());
    QVERIFY2(job.peakKiB() > 0, "no memory sample was taken");
    QVERIFY2(job.peakKiB() < PeakBoundKiB, qPrintable(QStringLiteral("peak %1 KiB").arg(job.peakKiB())));

    const QString lst = site.dir->path() + QStringLiteral("/lst/");
    const QByteArray table = JobFiles::Read(lst + QStringLiteral("URL.lst"));
    const QString tableFault = JobFiles::LinkTableFault(table);
    QVERIFY2(tableFault.isEmpty(), qPrintable(tableFault));
    const QByteArray queue = JobFiles::Read(lst + QStringLiteral("def.wrg"));
    const QString queueFault = JobFiles::QueueFileFault(queue);
    QVERIFY2(queueFault.isEmpty(), qPrintable(queueFault));

    // The walk ended because every record was visited, not part way.
    const QByteArray statuses = JobFiles::TableStatuses(table);
    QCOMPARE(statuses, QByteArray(statuses.size(), '5'));
    const QStringList urls = JobFiles::TableUrls(table);
    const QString base = Url(site.prefix);
    for (const QString &path : QStringList{QStringLiteral("index.html"), QStringLiteral("hostile.html"),
                                           QStringLiteral("after.html"), QStringLiteral("after.jpg")}
                                   + expectTable) {
        const QString want = (base + path).left(135); // the URL field holds 135 characters
        QVERIFY2(urls.contains(want), qPrintable(QStringLiteral("missing from the table: %1").arg(want.left(80))));
    }
    for (const QString &path : forbidTable)
        QVERIFY2(!urls.contains((base + path).left(135)), qPrintable(QStringLiteral("in the table: %1").arg(path.left(80))));
    QCOMPARE(m_server.requestCount(site.prefix + QStringLiteral("after.html")), 1);
    const int requests = m_server.requestCount(site.prefix + QStringLiteral("hostile.html"));
    QVERIFY2(requests >= minRequests && requests <= maxRequests,
             qPrintable(QStringLiteral("%1 requests for the hostile page").arg(requests)));
    const int records = int(queue.count("\r\nUrl="));
    QVERIFY2(records >= minQueueRecords + 1, qPrintable(QStringLiteral("%1 queue records").arg(records)));
}

void TstHostileJobs::initTestCase()
{
    QVERIFY(m_server.listen());
    // The hanging page costs a whole time-out (60 seconds, as every job sets it): that job
    // runs beside the others and is checked last.
    Response hang;
    hang.neverAnswer = true;
    Prepare(m_hang, {hang, Response::ok("<html><a href=\"answered.html\">x</a></html>")}, "");
}

void TstHostileJobs::job_data()
{
    QTest::addColumn<QList<Response>>("hostile");
    QTest::addColumn<QByteArray>("exclusions");
    QTest::addColumn<QStringList>("expectTable");
    QTest::addColumn<QStringList>("forbidTable");
    // Requests for the hostile page. The network layer itself sends a request again once
    // when the connection breaks before any byte of the answer arrived.
    QTest::addColumn<int>("minRequests");
    QTest::addColumn<int>("maxRequests");
    QTest::addColumn<int>("minQueueRecords"); // besides the one of the page after

    Response reset = Response::ok(Padded("<html>", 8000) + "<a href=\"lost.html\">x</a>");
    reset.resetAfter = 3000;
    QTest::newRow("every attempt reset mid-body: four attempts, no page")
        << QList<Response>{reset} << QByteArray() << QStringList() << QStringList{QStringLiteral("lost.html")} << 4 << 8 << 0;

    Response resetOnce = reset;
    QTest::newRow("reset mid-body once: the next attempt gets the page")
        << QList<Response>{resetOnce, Response::ok(reset.body)} << QByteArray() << QStringList{QStringLiteral("lost.html")}
        << QStringList() << 2 << 4 << 0;

    Response trickle = Response::ok(Padded("<html>", 4000) + "<a href=\"trickled.html\">x</a>");
    trickle.trickleBytes = 200;
    trickle.trickleIntervalMs = 25;
    QTest::newRow("a trickled body arrives whole")
        << QList<Response>{trickle} << QByteArray() << QStringList{QStringLiteral("trickled.html")} << QStringList() << 1 << 1 << 0;

    Response endless = Response::ok(Padded("<a href=\"endless.html\">e</a>\r\n", 4096));
    endless.endless = true;
    QTest::newRow("an endless body is cut at the size limit")
        << QList<Response>{endless} << QByteArray() << QStringList{QStringLiteral("endless.html")} << QStringList() << 1 << 1 << 0;

    Response bomb = Response::ok(TestHttpServer::GzipOfRepeated('a', qint64(1) << 30));
    bomb.headers.append({QByteArray("Content-Encoding"), QByteArray("gzip")});
    QTest::newRow("a gzip body inflating to a gigabyte")
        << QList<Response>{bomb} << QByteArray() << QStringList() << QStringList() << 1 << 8 << 0;

    // As dense as a real compressor makes it, a thousand to one: the page is the start of it.
    Response dense = Response::ok(DenseZlib("<html><a href=\"dense.html\">x</a> ", qint64(1) << 30));
    dense.headers.append({QByteArray("Content-Encoding"), QByteArray("deflate")});
    QTest::newRow("a deflate body inflating a thousandfold to a gigabyte")
        << QList<Response>{dense} << QByteArray() << QStringList{QStringLiteral("dense.html")} << QStringList() << 1 << 1
        << 0;

    // The same stream broken off and followed by bytes that end it with a wrong check sum.
    Response broken = Response::ok(DenseZlib("<html><a href=\"broken.html\">x</a> ", qint64(1) << 30).left(60)
                                   + QByteArray(2 << 20, '\xff'));
    broken.headers.append({QByteArray("Content-Encoding"), QByteArray("deflate")});
    QTest::newRow("a compressed body broken midway fails each attempt at once")
        << QList<Response>{broken} << QByteArray() << QStringList() << QStringList{QStringLiteral("broken.html")} << 4 << 8
        << 0;

    QTest::newRow("a redirect to itself gives up")
        << QList<Response>{Response::redirect("hostile.html")} << QByteArray() << QStringList() << QStringList() << 44 << 88 << 0;

    QTest::newRow("an error status delivers its page")
        << QList<Response>{Response::error(500, "Internal Server Error", "<a href=\"from-error.jpg\">x</a>")}
        << QByteArray() << QStringList{QStringLiteral("from-error.jpg")} << QStringList() << 1 << 1 << 1;

    const QByteArray longName = QByteArray(10000, 'L') + ".html";
    // Links of more than 128 characters are no links; the ones after them still are.
    QTest::newRow("a 10 000-character link")
        << QList<Response>{Response::ok("<a href=\"" + longName + "\">x</a> <a href=\"http://127.0.0.1/" + longName
                                        + "\">x</a> <a href=\"short.html\">y</a>")}
        << QByteArray() << QStringList{QStringLiteral("short.html")} << QStringList{QString::fromLatin1(longName)}
        << 1 << 1 << 0;

    // The size limit lets in the first 200 000 bytes: about 9 000 of the links. The
    // exclusion list keeps them out of the table, not out of the queue file.
    QTest::newRow("20 000 links")
        << QList<Response>{Response::ok(ManyLinks(20000))} << QByteArray("/m/\r\n")
        << QStringList() << QStringList{QStringLiteral("m/0.jpg")} << 1 << 1 << 8000;

    QTest::newRow("invalid Shift_JIS")
        << QList<Response>{Response::ok("\x81\x20\xff\xfe\x80\xa0\xfd <a href=\"sjis.html\">\x82\x0d\x0a</a> \x9f\x7f\xef\x81")}
        << QByteArray() << QStringList{QStringLiteral("sjis.html")} << QStringList() << 1 << 1 << 0;

    QTest::newRow("a JIS escape cut at the end")
        << QList<Response>{Response::ok("<a href=\"jis.html\">x</a>\x1b$B\x30\x21\x1b$")} << QByteArray()
        << QStringList{QStringLiteral("jis.html")} << QStringList() << 1 << 1 << 0;

    QTest::newRow("JIS kanji mode never left, a lone byte at the end")
        << QList<Response>{Response::ok("<a href=\"jis2.html\">x</a>\x1b$B\x30\x21\x30 <a href=\"y.html\">\x1b(")}
        << QByteArray() << QStringList{QStringLiteral("jis2.html")} << QStringList() << 1 << 1 << 0;

    QTest::newRow("NUL bytes are dropped")
        << QList<Response>{Response::ok(QByteArray("<a hr\0ef=\"nu\0l.html\">x</a>\0\0\0", 30))} << QByteArray()
        << QStringList{QStringLiteral("nul.html")} << QStringList() << 1 << 1 << 0;

    QTest::newRow("control characters inside links")
        << QList<Response>{Response::ok("<a href=\"t\tab.jpg\">1</a><a href=\"c\x01tl.jpg\">2</a><a href=\"l\nf.jpg\">3</a>"
                                        "<a href=\"c\rr.jpg\">4</a><a href=\"d\x7f" "el.jpg\">5</a><a href=\"e\x1bsc.jpg\">6</a>")}
        << QByteArray() << QStringList{QStringLiteral("tab.jpg")} << QStringList() << 1 << 1 << 0;

    // 60 kanji make a link of 91 characters but of 151 bytes: the URL field holds 135.
    QTest::newRow("a kanji link longer than the URL field")
        << QList<Response>{Response::ok("<a href=\"" + QByteArray("\x8a\xbf").repeated(60) + ".jpg\">x</a>")}
        << QByteArray() << QStringList() << QStringList() << 1 << 1 << 1;

    QTest::newRow("a body of NUL bytes only")
        << QList<Response>{Response::ok(QByteArray(300000, '\0'))} << QByteArray() << QStringList() << QStringList() << 1 << 1 << 0;
}

void TstHostileJobs::job()
{
    QFETCH(QList<Response>, hostile);
    QFETCH(QByteArray, exclusions);
    QFETCH(QStringList, expectTable);
    QFETCH(QStringList, forbidTable);
    QFETCH(int, minRequests);
    QFETCH(int, maxRequests);
    QFETCH(int, minQueueRecords);

    Site site;
    Prepare(site, hostile, exclusions);
    if (QTest::currentTestFailed())
        return;
    CheckJob(site, expectTable, forbidTable, minRequests, maxRequests, minQueueRecords);
}

void TstHostileJobs::neverAnsweringPageTimesOutThenTheNextAttemptGetsIt()
{
    QVERIFY(m_hang.job);
    CheckJob(m_hang, {QStringLiteral("answered.html")}, {}, 2, 2, 0);
    // The first attempt ended by its time-out, not earlier.
    QVERIFY2(m_hang.job->elapsedMs() >= 59000, qPrintable(QString::number(m_hang.job->elapsedMs())));
}

void TstHostileJobs::cleanupTestCase()
{
    for (const QString &line : std::as_const(m_memory))
        qInfo().noquote() << line;
}

QTEST_GUILESS_MAIN(TstHostileJobs)
#include "tst_hostile_jobs.moc"
