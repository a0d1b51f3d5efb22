/*
 * Drives the shared InetModel end to end against a local TestHttpServer. Each test sets the
 * server's answers per path and the model's URL, DataMax, Retry and Timeout strings, runs FETCH
 * (Get_Click, then a wait for fetchEnded), and checks HTML, the three status panels, lastResult
 * and the server's request counts. The model is one instance for the whole process, so init resets
 * the settings before every test, and lambdas that capture locals are disconnected before the test
 * returns. The later tests build the inet window and check its controls, layout and two-way
 * binding to the model. The memory tests read Linux /proc files.
 */
#include <QtTest>

#include "fetch/inet_model.h"
#include "fetch/transfer.h"
#include "fetch/win_inet.h"
#include "support/http_server.h"
#include "util/lib_string.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>

#include <memory>

using Response = TestHttpServer::Response;

namespace {

// This is the text panel 3 shows for state 11, as the stateTexts row 11 confirms; FailedFor adds
// the reason after it.
const QString kFailed = QStringLiteral("11:通信エラーが発生しました");
// Panel 3 shows this text after a fetch that got its page.
const QString kDone = QStringLiteral("完了");

// Kilobytes from /proc/self/status ("VmRSS", "VmHWM").
qint64 ProcKb(const char *field)
{
    // The whole status file is read, and the first line starting with field is used. The field
    // name and its colon are skipped, and the first space-separated token is taken: "VmRSS:
    // 12345 kB" gives 12345. The result is -1 if the file cannot be opened or no line matches.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Starts peak-RSS bookkeeping afresh, so VmHWM shows the peak of what follows.
void ResetPeakRss()
{
    // Per the Linux proc interface, writing 5 to clear_refs resets the peak RSS. If the open
    // fails, VmHWM keeps its older peak.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

QByteArray Repeat(char c, int n) { return QByteArray(n, c); }

// FailedFor("refused") gives kFailed followed by " (refused)", the form panel 3 takes when
// lastResult has a reason.
QString FailedFor(const char *reason)
{
    return kFailed + QStringLiteral(" (") + QLatin1String(reason) + QLatin1Char(')');
}

} // namespace

// Starts the fetch and waits for its end; the end never comes from inside Get_Click.
#define FETCH()                                              \
    do {                                                     \
        QSignalSpy ended_(m, &InetModel::fetchEnded);        \
        m->Get_Click();                                      \
        QCOMPARE(ended_.count(), 0);                         \
        QVERIFY(ended_.wait(150000));                        \
        QVERIFY(!m->fetching());                             \
    } while (0)

class TstInet : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void pageInEachCode_data();
    void pageInEachCode();
    void nulBytesAreDroppedAndNotCounted();
    void sizeLimit_data();
    void sizeLimit();
    void retryZeroMakesNoAttempt();
    void nonNumericRetryEndsSilently();
    void timeOutThenSuccessfulRetry();
    void timeOutBoundsTheWholeAttempt();
    void skipStartsTheNextAttempt();
    void skipOnTheLastAttemptEndsEmpty();
    void connectionResetMidBody_data();
    void connectionResetMidBody();
    void errorStatusIsDeliveredAsThePage();
    void refusedConnectionFailsEveryAttempt();
    void endlessBodyIsReadToTheLimitInBoundedMemory();
    void gzipBombStaysBounded();
    void redirectIsFollowed();
    void codedAndChunkedBodies_data();
    void codedAndChunkedBodies();
    void oversizedHeaderBlockFailsTheAttempt();
    void sequentialFetchesReuseOneConnection();
    void aReusedConnectionThatIsClosedCostsNoAttempt();
    void redirectThatLeadsNowhereFails_data();
    void redirectThatLeadsNowhereFails();
    void addressOtherThanHttpIsRefused_data();
    void addressOtherThanHttpIsRefused();
    void secondGetDuringAWaitIsRefused();
    void stateTexts_data();
    void stateTexts();
    void browserSavesAndOpens();
    void browserReplacesAPlantedLink();
    void windowControls_data();
    void windowControls();
    void windowSampleAddresses();
    void windowLayout_data();
    void windowLayout();
    void windowShowsAndEditsTheModel();
    void windowLabelsTheBoxesAndFitsTheCaptions_data();
    void windowLabelsTheBoxesAndFitsTheCaptions();
    void windowSaysWhyAFetchFailed();
    void windowShowsPagesInFlight();

private:
    // Starts server answering path with responses in turn, and points the model at it.
    bool Serve(TestHttpServer &server, const QString &path, const QList<Response> &responses);

    // This is the process-wide model. Its state carries from test to test, which is why init and
    // most tests set every value they depend on.
    InetModel *m = InetModel::instance();
};

// Returns false before touching the model if the server cannot listen, so the caller's QVERIFY
// stops the test. The URL carries the port the server took.
bool TstInet::Serve(TestHttpServer &server, const QString &path, const QList<Response> &responses)
{
    if (!server.listen())
        return false;
    server.setResponses(path, responses);
    m->setURL(server.url(path).toString());
    return true;
}

// QtTest calls init before each test function: a limit of 200000, one attempt, and 20 seconds per
// attempt.
void TstInet::init()
{
    m->setDataMax(QStringLiteral("200000"));
    m->setRetry(QStringLiteral("1"));
    m->setTimeout(QStringLiteral("20"));
}

// The code column is the name panel 1 must show; the ASCII row expects "x". Only the Shift_JIS
// row's expected HTML ends in CRLF.
void TstInet::pageInEachCode_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("html");
    // 日本語 in each code, worked out from the code tables.
    QTest::newRow("Shift_JIS") << QByteArray("<p>\x93\xfa\x96\x7b\x8c\xea</p>") << QStringLiteral("SJIS")
                               << QStringLiteral("<p>日本語</p>\r\n");
    QTest::newRow("EUC-JP") << QByteArray("<p>\xc6\xfc\xcb\xdc\xb8\xec</p>") << QStringLiteral("EUC")
                            << QStringLiteral("<p>日本語</p>");
    QTest::newRow("ISO-2022-JP") << QByteArray("<p>\x1b$BF|K\\8l\x1b(B</p>") << QStringLiteral("JIS")
                                 << QStringLiteral("<p>日本語</p>");
    QTest::newRow("UTF-8") << QByteArray("<p>\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e</p>") << QStringLiteral("UTF8")
                           << QStringLiteral("<p>日本語</p>");
    QTest::newRow("ASCII") << QByteArray("<a href=\"x.html\">x</a>") << QStringLiteral("x")
                           << QStringLiteral("<a href=\"x.html\">x</a>");
}

// The URL is given with spaces around it, so the fetch must trim it. Panel 2 must equal the body's
// raw byte count, not the length of the converted text.
void TstInet::pageInEachCode()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, code);
    QFETCH(QString, html);
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setResponse(QStringLiteral("/page"), Response::ok(body));
    m->setURL(QStringLiteral("  ") + server.url(QStringLiteral("/page")).toString() + QStringLiteral(" "));
    FETCH();
    QCOMPARE(m->panel(3), kDone);
    QCOMPARE(m->panel(1), code);
    QCOMPARE(m->panel(2), QString::number(body.size()));
    QCOMPARE(m->HTML, html);
}

// The length 7 is passed because a bare literal would stop at the first NUL. The three NULs are
// dropped from both HTML and the count: 7 - 3 = 4.
void TstInet::nulBytesAreDroppedAndNotCounted()
{
    TestHttpServer server;
    QVERIFY(Serve(server, QStringLiteral("/nul"), {Response::ok(QByteArray("ab\0\0cd\0", 7))}));
    FETCH();
    QCOMPARE(m->HTML, QStringLiteral("abcd"));
    QCOMPARE(m->panel(2), QStringLiteral("4"));
}

// By these rows, reading goes in 1024-byte pieces, and a limit of n pieces reads n + 1 of them.
// 1024 is 1 piece and reads 2048. 1536 and 2560 both count as 2 pieces and read 3072. Text that is
// no number reads one piece. Limits from 524288 up read 513 pieces.
void TstInet::sizeLimit_data()
{
    QTest::addColumn<QString>("dataMax");
    QTest::addColumn<int>("bodySize");
    QTest::addColumn<int>("expected");
    QTest::newRow("1024 reads two pieces") << QStringLiteral("1024") << 10000 << 2048;
    QTest::newRow("1536 rounds to 2 and reads three") << QStringLiteral("1536") << 10000 << 3072;
    QTest::newRow("2560 rounds to 2 and reads three") << QStringLiteral("2560") << 10000 << 3072;
    QTest::newRow("exactly one piece is read whole") << QStringLiteral("200000") << 1024 << 1024;
    QTest::newRow("every piece full arrives whole") << QStringLiteral("200000") << 100000 << 100000;
    QTest::newRow("no number reads one piece") << QStringLiteral("abc") << 10000 << 1024;
    QTest::newRow("524288 and more is held to 513 pieces") << QStringLiteral("900000") << 800000 << 513 * 1024;
}

// setDataMax comes after Serve and overrides the value init set.
void TstInet::sizeLimit()
{
    QFETCH(QString, dataMax);
    QFETCH(int, bodySize);
    QFETCH(int, expected);
    TestHttpServer server;
    QVERIFY(Serve(server, QStringLiteral("/big"), {Response::ok(Repeat('a', bodySize))}));
    m->setDataMax(dataMax);
    FETCH();
    QCOMPARE(m->panel(3), kDone);
    QCOMPARE(m->panel(2), QString::number(expected));
    QCOMPARE(m->HTML, QString(expected, QLatin1Char('a')));
}

// With 0 attempts, no request is made, and HTML and panels 1 to 3 are cleared even though they
// held "old". fetchEnded must still arrive later, not inside Get_Click.
void TstInet::retryZeroMakesNoAttempt()
{
    TestHttpServer server;
    QVERIFY(Serve(server, QStringLiteral("/page"), {Response::ok("page")}));
    m->setHTML(QStringLiteral("old"));
    m->setPanel(3, QStringLiteral("old"));
    m->setRetry(QStringLiteral("0"));
    FETCH();
    QCOMPARE(m->HTML, QString());
    for (int n = 1; n <= 3; ++n)
        QCOMPARE(m->panel(n), QString());
    QCOMPARE(server.requestCount(QStringLiteral("/page")), 0);
}

// A non-numeric retry count sends no request and leaves HTML empty; the panels are not checked
// here.
void TstInet::nonNumericRetryEndsSilently()
{
    TestHttpServer server;
    QVERIFY(Serve(server, QStringLiteral("/page"), {Response::ok("page")}));
    m->setRetry(QStringLiteral("x"));
    FETCH();
    QCOMPARE(m->HTML, QString());
    QCOMPARE(server.requestCount(QStringLiteral("/page")), 0);
}

// The failure text of attempt 1 is still in panel 3 when attempt 2 starts; attempt 2
// must still wait for its own answer.
void TstInet::timeOutThenSuccessfulRetry()
{
    // The first answer never comes, and its 1-second time-out ends attempt 1; the second answer
    // serves attempt 2.
    TestHttpServer server;
    Response hang;
    hang.neverAnswer = true;
    QVERIFY(Serve(server, QStringLiteral("/slow"), {hang, Response::ok("<p>second</p>")}));
    m->setRetry(QStringLiteral("2"));
    m->setTimeout(QStringLiteral("1"));
    QStringList panel3;
    // Each distinct panel-3 text is recorded in order, so the test sees kFailed between the
    // attempts and kDone last. The lambda captures a local by reference, so it is disconnected
    // before the test returns.
    const auto c = connect(m, &InetModel::changed, this, [&] {
        if (panel3.isEmpty() || panel3.last() != m->panel(3))
            panel3 << m->panel(3);
    });
    FETCH();
    disconnect(c);
    QCOMPARE(server.requestCount(QStringLiteral("/slow")), 2);
    QCOMPARE(m->HTML, QStringLiteral("<p>second</p>"));
    QVERIFY(panel3.contains(kFailed));
    QCOMPARE(panel3.last(), kDone);
}

// A server that drips the body never times out for lack of activity; the attempt as a
// whole still ends at the time-out.
void TstInet::timeOutBoundsTheWholeAttempt()
{
    // 600 bytes at one every 50 ms take about 30 s, far past the 1-second time-out, yet a byte
    // arrives well within every second.
    TestHttpServer server;
    Response drip = Response::ok(Repeat('a', 600));
    drip.trickleBytes = 1;
    drip.trickleIntervalMs = 50;
    QVERIFY(Serve(server, QStringLiteral("/drip"), {drip}));
    m->setTimeout(QStringLiteral("1"));
    FETCH();
    QCOMPARE(m->panel(3), FailedFor("timed out"));
    QCOMPARE(m->lastResult().failure, Fetch::Failure::TimedOut);
    QCOMPARE(m->HTML, QString());
}

void TstInet::skipStartsTheNextAttempt()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    Response hang;
    hang.neverAnswer = true;
    server.setResponses(QStringLiteral("/hang"), {hang, Response::ok("<p>after skip</p>")});
    // Skip_Click is posted with a zero-delay timer, so it runs from the event loop after
    // requestReceived returns. Only the first request (index 0) is skipped. The 60-second time-out
    // means only the skip can end attempt 1 quickly.
    connect(&server, &TestHttpServer::requestReceived, m, [this](const QString &, int index) {
        if (index == 0)
            QTimer::singleShot(0, m, [this] { m->Skip_Click(); });
    });
    m->setRetry(QStringLiteral("2"));
    m->setTimeout(QStringLiteral("60"));
    m->setURL(server.url(QStringLiteral("/hang")).toString());
    FETCH();
    QCOMPARE(server.requestCount(QStringLiteral("/hang")), 2);
    QCOMPARE(m->HTML, QStringLiteral("<p>after skip</p>"));
    QCOMPARE(m->panel(3), kDone);
}

void TstInet::skipOnTheLastAttemptEndsEmpty()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    Response hang;
    hang.neverAnswer = true;
    server.setResponse(QStringLiteral("/hang"), hang);
    // Every request is skipped, so both attempts are used up and the fetch ends as Cancelled. The
    // lambda takes none of the signal's arguments, which Qt allows.
    connect(&server, &TestHttpServer::requestReceived, m,
            [this] { QTimer::singleShot(0, m, [this] { m->Skip_Click(); }); });
    m->setRetry(QStringLiteral("2"));
    m->setTimeout(QStringLiteral("60"));
    m->setURL(server.url(QStringLiteral("/hang")).toString());
    FETCH();
    QCOMPARE(server.requestCount(QStringLiteral("/hang")), 2);
    QCOMPARE(m->HTML, QString());
    QCOMPARE(m->panel(3), FailedFor("cancelled"));
    QCOMPARE(m->lastResult().failure, Fetch::Failure::Cancelled);
    QCOMPARE(m->Inet1()->InFlight(), 0);   // the skipped request does not outlive the fetch
}

// With one attempt, the reset ends the fetch as "broken" and the partial body is dropped. With
// two, the second answer is delivered.
void TstInet::connectionResetMidBody_data()
{
    QTest::addColumn<QString>("retry");
    QTest::addColumn<QString>("html");
    QTest::newRow("the only attempt fails, its partial body unused") << QStringLiteral("1") << QString();
    QTest::newRow("the next attempt gets the page") << QStringLiteral("2") << QStringLiteral("<p>whole</p>");
}

void TstInet::connectionResetMidBody()
{
    QFETCH(QString, retry);
    QFETCH(QString, html);
    TestHttpServer server;
    Response broken = Response::ok(Repeat('b', 20000));
    // The connection is reset after 3000 of the 20000 body bytes.
    broken.resetAfter = 3000;
    QVERIFY(Serve(server, QStringLiteral("/reset"), {broken, Response::ok("<p>whole</p>")}));
    m->setRetry(retry);
    FETCH();
    QCOMPARE(m->HTML, html);
    // An empty expected page means the fetch failed, so the panel must show the "broken" reason
    // instead of kDone.
    QCOMPARE(m->panel(3), html.isEmpty() ? FailedFor("broken") : kDone);
}

// A 404 with a page counts as success. Only one request is made even with 3 attempts, and the page
// is converted like any other, CRLF included.
void TstInet::errorStatusIsDeliveredAsThePage()
{
    TestHttpServer server;
    const QByteArray notFound = "<p>\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1</p>";
    QVERIFY(Serve(server, QStringLiteral("/missing"), {Response::error(404, "Not Found", notFound)}));
    m->setRetry(QStringLiteral("3"));
    FETCH();
    QCOMPARE(server.requestCount(QStringLiteral("/missing")), 1);
    QCOMPARE(m->panel(3), kDone);
    QCOMPARE(m->panel(1), QStringLiteral("SJIS"));
    QCOMPARE(m->HTML, QStringLiteral("<p>見つかりません</p>\r\n"));
}

void TstInet::refusedConnectionFailsEveryAttempt()
{
    // The server is destroyed at the end of this scope, leaving a port with nothing listening on
    // it, so every connect is refused.
    quint16 port = 0;
    {
        TestHttpServer gone;
        QVERIFY(gone.listen());
        port = quint16(gone.url(QStringLiteral("/")).port());
    }
    m->setRetry(QStringLiteral("2"));
    m->setURL(QStringLiteral("http://127.0.0.1:%1/page").arg(port));
    QStringList panel2;
    // Only distinct "n/Try" texts in panel 2 are kept, so the list shows each attempt once.
    const auto c = connect(m, &InetModel::changed, this, [&] {
        if (m->panel(2).endsWith(QLatin1String("/Try")) && (panel2.isEmpty() || panel2.last() != m->panel(2)))
            panel2 << m->panel(2);
    });
    FETCH();
    disconnect(c);
    QCOMPARE(panel2, QStringList({QStringLiteral("1/Try"), QStringLiteral("2/Try")}));
    QCOMPARE(m->panel(3), FailedFor("refused"));
    QVERIFY(!m->lastResult().detail.isEmpty());
    QCOMPARE(m->HTML, QString());
}

// The server repeats 64 KiB without end. With init's limit of 200000, about 195.3 pieces count as
// 195 and 196 are read: 196 × 1024 bytes. VmHWM is in kB, so the peak may grow by less than 64
// MiB. The server's count shows the client stopped reading instead of draining the stream.
void TstInet::endlessBodyIsReadToTheLimitInBoundedMemory()
{
    TestHttpServer server;
    Response endless = Response::ok(Repeat('e', 65536));
    endless.endless = true;
    QVERIFY(Serve(server, QStringLiteral("/endless"), {endless}));
    const qint64 before = ProcKb("VmRSS");
    ResetPeakRss();
    FETCH();
    const qint64 peak = ProcKb("VmHWM");
    QCOMPARE(m->panel(3), kDone);
    QCOMPARE(m->panel(2), QString::number(196 * 1024));
    QCOMPARE(m->HTML.size(), 196 * 1024);
    QVERIFY2(peak - before < 64 * 1024, qPrintable(QStringLiteral("peak grew by %1 kB").arg(peak - before)));
    QVERIFY2(server.bytesSent() < 64 * 1024 * 1024,
             qPrintable(QStringLiteral("server sent %1 bytes").arg(server.bytesSent())));
}

// The body inflates to 200 MiB, yet only 196 × 1024 bytes are inflated and kept, by the same limit
// as the endless case.
void TstInet::gzipBombStaysBounded()
{
    TestHttpServer server;
    Response bomb = Response::ok(TestHttpServer::GzipOfRepeated('g', qint64(200) << 20));
    bomb.headers.append({QByteArray("Content-Encoding"), QByteArray("gzip")});
    QVERIFY(Serve(server, QStringLiteral("/bomb"), {bomb}));
    const qint64 before = ProcKb("VmRSS");
    ResetPeakRss();
    FETCH();
    const qint64 peak = ProcKb("VmHWM");
    QCOMPARE(m->panel(3), kDone);
    QCOMPARE(m->panel(2), QString::number(196 * 1024));
    QCOMPARE(m->HTML, QString(196 * 1024, QLatin1Char('g')));
    QVERIFY2(peak - before < 64 * 1024, qPrintable(QStringLiteral("peak grew by %1 kB").arg(peak - before)));
}

void TstInet::redirectIsFollowed()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setResponse(QStringLiteral("/old"), Response::redirect("/new"));
    server.setResponse(QStringLiteral("/new"), Response::ok("<p>new</p>"));
    m->setURL(server.url(QStringLiteral("/old")).toString());
    FETCH();
    QCOMPARE(m->HTML, QStringLiteral("<p>new</p>"));
    // /new being asked exactly once shows the redirect was followed once.
    QCOMPARE(server.requestCount(QStringLiteral("/new")), 1);
}

void TstInet::codedAndChunkedBodies_data()
{
    QTest::addColumn<QByteArray>("coding");
    QTest::addColumn<bool>("chunked");
    QTest::newRow("chunked") << QByteArray() << true;
    QTest::newRow("gzip") << QByteArray("gzip") << false;
    QTest::newRow("gzip in chunks") << QByteArray("gzip") << true;
}

// The gzip rows send the page compressed. The chunked rows cut the body after 5 bytes into two
// chunks with hex sizes, plus the zero-size chunk, and send no Content-Length, so the chunks alone
// frame it.
void TstInet::codedAndChunkedBodies()
{
    QFETCH(QByteArray, coding);
    QFETCH(bool, chunked);
    const QByteArray page = "<p>\x93\xfa\x96\x7b\x8c\xea</p>";
    QByteArray body = coding.isEmpty() ? page : TestHttpServer::Gzip(page);
    Response r = Response::ok(QByteArray());
    if (!coding.isEmpty())
        r.headers.append(qMakePair(QByteArray("Content-Encoding"), coding));
    if (chunked) {
        // Two chunks, the first cut inside the page.
        const QByteArray a = body.left(5), b = body.mid(5);
        body = QByteArray::number(a.size(), 16) + "\r\n" + a + "\r\n" + QByteArray::number(b.size(), 16) + "\r\n" + b
               + "\r\n0\r\n\r\n";
        r.headers.append(qMakePair(QByteArray("Transfer-Encoding"), QByteArray("chunked")));
        r.sendContentLength = false;
    }
    r.body = body;
    TestHttpServer server;
    QVERIFY(Serve(server, QStringLiteral("/page"), {r}));
    FETCH();
    QCOMPARE(m->panel(3), kDone);
    QCOMPARE(m->HTML, QStringLiteral("<p>日本語</p>\r\n"));
}

// A header block without end is refused at its size cap: the attempt fails then, not at
// its time-out, and the next attempt gets the page.
void TstInet::oversizedHeaderBlockFailsTheAttempt()
{
    // A 300000-byte header value keeps the header block far past the reader's cap. The second
    // answer serves attempt 2.
    Response flood = Response::ok("<p>never</p>");
    flood.headers.append(qMakePair(QByteArray("X-Filler"), QByteArray(300000, 'f')));
    TestHttpServer server;
    QVERIFY(Serve(server, QStringLiteral("/page"), {flood, Response::ok("<p>page</p>")}));
    m->setRetry(QStringLiteral("2"));
    m->setTimeout(QStringLiteral("120"));
    QElapsedTimer clock;
    clock.start();
    FETCH();
    QCOMPARE(m->HTML, QStringLiteral("<p>page</p>"));
    QCOMPARE(server.requestCount(QStringLiteral("/page")), 2);
    // With a 120-second time-out, ending under 60 s shows that the cap, not the time-out, ended
    // attempt 1.
    QVERIFY2(clock.elapsed() < 60000, "the first attempt waited for its time-out");
}

// A walk asks the same server again and again: every page goes over the one connection.
void TstInet::sequentialFetchesReuseOneConnection()
{
    // The server keeps connections open. requestConnections gives the connection index of each
    // request, so five zeros mean all five pages came over connection 0. The first request head
    // must not ask for the connection to be closed.
    TestHttpServer server;
    server.setKeepAlive(true);
    QVERIFY(server.listen());
    for (int n = 0; n < 5; ++n) {
        const QByteArray page = "<p>" + QByteArray::number(n) + "</p>";
        server.setResponse(QStringLiteral("/p%1").arg(n), Response::ok(page));
        m->setURL(server.url(QStringLiteral("/p%1").arg(n)).toString());
        FETCH();
        QCOMPARE(m->HTML, QString::fromLatin1(page));
    }
    QCOMPARE(server.connectionCount(), 1);
    QCOMPARE(server.requestConnections(), QList<int>(5, 0));
    QVERIFY(!server.requestHeads().constFirst().toLower().contains("connection: close"));
}

// A server may close a kept connection just as the next request goes out: the request
// then goes over a new connection within the same attempt.
void TstInet::aReusedConnectionThatIsClosedCostsNoAttempt()
{
    // /a opens connection 0. The first request for /b reuses it, and the server closes it without
    // answering; the request is sent again over connection 1 in the same attempt. Panel 2 shows 8,
    // the byte length of "<p>b</p>".
    TestHttpServer server;
    server.setKeepAlive(true);
    QVERIFY(server.listen());
    Response closed;
    closed.closeWithoutAnswer = true;
    server.setResponse(QStringLiteral("/a"), Response::ok("<p>a</p>"));
    server.setResponses(QStringLiteral("/b"), {closed, Response::ok("<p>b</p>")});
    m->setURL(server.url(QStringLiteral("/a")).toString());
    FETCH();
    QCOMPARE(m->HTML, QStringLiteral("<p>a</p>"));
    m->setURL(server.url(QStringLiteral("/b")).toString());
    FETCH();
    QCOMPARE(m->HTML, QStringLiteral("<p>b</p>"));
    QCOMPARE(m->panel(2), QString::number(8));
    QCOMPARE(server.requestCount(QStringLiteral("/b")), 2);
    QCOMPARE(server.requestConnections(), QList<int>({0, 0, 1}));

    // Over a connection of its own, the same answer fails the attempt.
    TestHttpServer fresh;
    // On a fresh connection the same close is a failure. With init's one attempt, the second
    // answer is never asked for.
    QVERIFY(fresh.listen());
    fresh.setResponses(QStringLiteral("/c"), {closed, Response::ok("<p>c</p>")});
    m->setURL(fresh.url(QStringLiteral("/c")).toString());
    FETCH();
    QCOMPARE(m->HTML, QString());
    QCOMPARE(m->panel(3), FailedFor("broken"));
}

// A file or ftp Location is refused. "/away" redirects to itself, and that loop ends as too many
// redirects, with at most 12 requests.
void TstInet::redirectThatLeadsNowhereFails_data()
{
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("off the web: file") << QByteArray("file:///etc/hostname") << QByteArray("redirect refused");
    QTest::newRow("off the web: ftp") << QByteArray("ftp://127.0.0.1/pub/x.html") << QByteArray("redirect refused");
    QTest::newRow("a loop ends") << QByteArray("/away") << QByteArray("too many redirects");
}

void TstInet::redirectThatLeadsNowhereFails()
{
    QFETCH(QByteArray, location);
    QFETCH(QByteArray, reason);
    TestHttpServer server;
    QVERIFY(Serve(server, QStringLiteral("/away"), {Response::redirect(location)}));
    FETCH();
    QCOMPARE(m->panel(3), FailedFor(reason.constData()));
    QCOMPARE(m->HTML, QString());
    QVERIFY(server.requestCount(QStringLiteral("/away")) <= 12);
}

void TstInet::addressOtherThanHttpIsRefused_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("a file address") << QStringLiteral("file:///etc/hostname");
    QTest::newRow("no address at all") << QStringLiteral("not a url");
}

// One attempt, and the panel says why there was no page.
void TstInet::addressOtherThanHttpIsRefused()
{
    // Both addresses fail before any request. Panel 2 still shows the one attempt init allows.
    QFETCH(QString, address);
    m->setURL(address);
    FETCH();
    QCOMPARE(m->HTML, QString());
    QCOMPARE(m->panel(2), QStringLiteral("1/Try"));
    QCOMPARE(m->panel(3), FailedFor("bad address"));
}

// The /slow answer is held for 200 ms. While it waits, the handler calls Get_Click again. That
// call must return without starting a fetch, since /other is never asked for, and the URL is put
// back to /slow afterwards.
void TstInet::secondGetDuringAWaitIsRefused()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    Response slow = Response::ok("<p>first</p>");
    slow.delayMs = 200;
    server.setResponse(QStringLiteral("/slow"), slow);
    server.setResponse(QStringLiteral("/other"), Response::ok("<p>other</p>"));
    bool innerReturned = false;
    connect(&server, &TestHttpServer::requestReceived, m, [&, this](const QString &path) {
        if (path != QLatin1String("/slow"))
            return;
        m->setURL(server.url(QStringLiteral("/other")).toString());
        m->Get_Click();
        innerReturned = true;
        m->setURL(server.url(QStringLiteral("/slow")).toString());
    });
    m->setURL(server.url(QStringLiteral("/slow")).toString());
    FETCH();
    QVERIFY(innerReturned);
    QCOMPARE(server.requestCount(QStringLiteral("/other")), 0);
    QCOMPARE(m->HTML, QStringLiteral("<p>first</p>"));
    QCOMPARE(m->panel(3), kDone);
}

// Inet1_StateChanged maps state numbers to panel-3 texts. 7 and 10 leave the panel as it was,
// which is why "before" is preset in stateTexts.
void TstInet::stateTexts_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::newRow("1") << 1 << QStringLiteral("1:IPアドレスを調べています");
    QTest::newRow("2") << 2 << QStringLiteral("2:IPアドレスを見つけました");
    QTest::newRow("3") << 3 << QStringLiteral("3:ホストコンピュータとの接続処理を行っています");
    QTest::newRow("4") << 4 << QStringLiteral("4:ホストコンピュータと正常に接続しました");
    QTest::newRow("5") << 5 << QStringLiteral("5:ホストコンピュータに要求を送信しています");
    QTest::newRow("6") << 6 << QStringLiteral("6:要求を正常に送信しました");
    QTest::newRow("7 leaves the panel") << 7 << QStringLiteral("before");
    QTest::newRow("10 leaves the panel") << 10 << QStringLiteral("before");
    QTest::newRow("11") << 11 << kFailed;
}

void TstInet::stateTexts()
{
    QFETCH(int, state);
    QFETCH(QString, text);
    m->setPanel(3, QStringLiteral("before"));
    m->Inet1_StateChanged(state);
    QCOMPARE(m->panel(3), text);
}

// TMPDIR points at a temporary directory, and the opener is replaced by one that records URLs, so
// no browser starts. Empty HTML writes a file holding only CRLF. A second call rewrites the same
// file, converted with CRLF appended. The opener and TMPDIR are restored at the end.
void TstInet::browserSavesAndOpens()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    QList<QUrl> opened;
    Lib_string::SetOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    m->setHTML(QString());
    m->Browser_Click();
    const QString path = tmp.path() + QStringLiteral("/inetsjis.html");
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("\r\n"));
    QCOMPARE(opened, QList<QUrl>({QUrl::fromLocalFile(path)}));

    m->setHTML(QStringLiteral("<p>日本</p>"));
    m->Browser_Click();
    f.close();
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("<p>\x93\xfa\x96\x7b</p>\r\n"));
    Lib_string::SetOpener({});
    qunsetenv("TMPDIR");
}

// A symbolic link is planted at the path Browser_Click writes to. The linked file must keep its
// text, and the path must become a regular file holding the page.
void TstInet::browserReplacesAPlantedLink()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString victim = tmp.path() + QStringLiteral("/victim.txt");
    {
        QFile v(victim);
        QVERIFY(v.open(QIODevice::WriteOnly));
        v.write("keep");
    }
    const QString path = tmp.path() + QStringLiteral("/inetsjis.html");
    QVERIFY(QFile::link(victim, path));
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    Lib_string::SetOpener([](const QUrl &) { return true; });
    m->setHTML(QStringLiteral("page"));
    m->Browser_Click();
    QFile v(victim);
    QVERIFY(v.open(QIODevice::ReadOnly));
    QCOMPARE(v.readAll(), QByteArray("keep"));
    QVERIFY(!QFileInfo(path).isSymLink());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("page\r\n"));
    Lib_string::SetOpener({});
    qunsetenv("TMPDIR");
}

void TstInet::windowControls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("DataMax") << QStringLiteral("DataMax") << QStringLiteral("200000")
                             << QStringLiteral("読込むHTMLの最大サイズ： 0 < size < 524288");
    QTest::newRow("retry") << QStringLiteral("retry") << QStringLiteral("4") << QStringLiteral("ｲﾝﾀｰﾈｯﾄｱｸｾｽのﾘﾄﾗｲ数");
    QTest::newRow("timeout") << QStringLiteral("timeout") << QStringLiteral("60")
                             << QStringLiteral("ｲﾝﾀｰﾈｯﾄｱｸｾｽのﾀｲﾑｱｳﾄ(秒数)");
    QTest::newRow("Get") << QStringLiteral("Get") << QStringLiteral("www > html > sjis")
                         << QStringLiteral("HTMLを取得し、SJISに変換");
    QTest::newRow("Browser") << QStringLiteral("Browser") << QStringLiteral("browser") << QStringLiteral("ブラウザで見る");
    QTest::newRow("Skip") << QStringLiteral("Skip") << QStringLiteral("skip") << QStringLiteral("Skipする");
    QTest::newRow("HTML") << QStringLiteral("HTML") << QString() << QStringLiteral("取得したHTML(SJIS)");
}

// The model values are set before the window is built, so the initial texts must come from the
// model. Controls are found by object name. HTML is the one plain-text edit, and it is empty here.
void TstInet::windowControls()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, toolTip);
    m->setDataMax(QStringLiteral("200000"));
    m->setRetry(QStringLiteral("4"));
    m->setTimeout(QStringLiteral("60"));
    m->setHTML(QString());
    inet w;
    QWidget *c = w.findChild<QWidget *>(name);
    QVERIFY(c);
    QCOMPARE(c->toolTip(), toolTip);
    if (auto *e = qobject_cast<QLineEdit *>(c))
        QCOMPARE(e->text(), caption);
    else if (auto *b = qobject_cast<QPushButton *>(c))
        QCOMPARE(b->text(), caption);
    else if (auto *h = qobject_cast<QPlainTextEdit *>(c))
        QCOMPARE(h->toPlainText(), caption);
    else
        QFAIL("unexpected control kind");
}

// The URL box holds 14 entries; items 3 and 12 are items 1 and 10 with a paging parameter added.
// The status bar holds three labels.
void TstInet::windowSampleAddresses()
{
    inet w;
    auto *url = w.findChild<QComboBox *>(QStringLiteral("URL"));
    QVERIFY(url);
    QCOMPARE(url->count(), 14);
    QVERIFY(url->itemText(1).endsWith(QStringLiteral("/bin/search?p=インターネット&n=100")));
    QCOMPARE(url->itemText(3), url->itemText(1) + QStringLiteral("&b=1001"));
    QVERIFY(url->itemText(10).contains(QStringLiteral("/Titles?qt=インターネット&nh=100")));
    QCOMPARE(url->itemText(12), url->itemText(10) + QStringLiteral("&st=200"));
    auto *status = w.findChild<QStatusBar *>(QStringLiteral("Status1"));
    QVERIFY(status);
    QCOMPARE(status->findChildren<QLabel *>().size(), 3);
}

// LayoutFor takes width and height in the units the window uses, 15 per pixel as the next tests
// show. The design row fits width - 40, width - 50 and height - 900: 6390 gives 6350 and 6340, and
// 3030 gives 2130. Where those go below zero, the rows expect 10, 20 and 600.
void TstInet::windowLayout_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("url");
    QTest::addColumn<int>("html");
    QTest::addColumn<int>("htmlHeight");
    QTest::newRow("design size") << 6390 << 3030 << 6350 << 6340 << 2130;
    QTest::newRow("width 30 keeps sizes positive") << 30 << 3030 << 10 << 20 << 2130;
    QTest::newRow("height below 900") << 6390 << 300 << 6350 << 6340 << 600;
}

void TstInet::windowLayout()
{
    QFETCH(int, width);
    QFETCH(int, height);
    const inet::Layout l = inet::LayoutFor(width, height);
    QTEST(l.urlWidth, "url");
    QTEST(l.htmlWidth, "html");
    QTEST(l.htmlHeight, "htmlHeight");
}

// 600 × 400 pixels is 9000 × 6000 units, so the HTML box is (9000 - 50) / 15 = 596 pixels wide and
// (6000 - 900) / 15 = 340 high, with integer division. Typing into the boxes writes to the model,
// and the model's setters update the widgets.
void TstInet::windowShowsAndEditsTheModel()
{
    inet w;
    w.show();
    w.resize(600, 400);
    QTRY_COMPARE(w.width(), 600);
    QCOMPARE(w.windowTitle(), QStringLiteral("inet << ") + QDir::toNativeSeparators(QDir::currentPath()));
    auto *html = w.findChild<QPlainTextEdit *>(QStringLiteral("HTML"));
    QCOMPARE(html->width(), (600 * 15 - 50) / 15);
    QCOMPARE(html->height(), (400 * 15 - 900) / 15);

    auto *dataMax = w.findChild<QLineEdit *>(QStringLiteral("DataMax"));
    dataMax->clear();
    QTest::keyClicks(dataMax, QStringLiteral("1024"));
    QCOMPARE(m->DataMax, QStringLiteral("1024"));
    auto *url = w.findChild<QComboBox *>(QStringLiteral("URL"));
    url->setEditText(QStringLiteral("http://127.0.0.1:1/x"));
    QCOMPARE(m->URL, QStringLiteral("http://127.0.0.1:1/x"));

    m->setPanel(1, QStringLiteral("EUC"));
    QCOMPARE(w.findChild<QLabel *>(QStringLiteral("Panel1"))->text(), QStringLiteral("EUC"));
    m->setHTML(QStringLiteral("<p>ページ</p>"));
    QCOMPARE(html->toPlainText(), QStringLiteral("<p>ページ</p>"));
    m->setRetry(QStringLiteral("7"));
    QCOMPARE(w.findChild<QLineEdit *>(QStringLiteral("retry"))->text(), QStringLiteral("7"));
}

void TstInet::windowLabelsTheBoxesAndFitsTheCaptions_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("label");
    QTest::newRow("size limit") << QStringLiteral("DataMax") << QStringLiteral("最大ｻｲｽﾞ");
    QTest::newRow("attempts") << QStringLiteral("retry") << QStringLiteral("試行");
    QTest::newRow("time-out") << QStringLiteral("timeout") << QStringLiteral("秒");
}

// Each box has a label to its left that names it (and takes the focus to it), and every
// caption of the first row is shown whole at the window's first size.
void TstInet::windowLabelsTheBoxesAndFitsTheCaptions()
{
    // The label's buddy is its box. The label must sit wholly left of the box, be wide enough for
    // its text, and lie inside the window. Each button needs 6 pixels to spare around its text,
    // must lie inside the window, and must not overlap this box.
    QFETCH(QString, box);
    QFETCH(QString, label);
    inet w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *edit = w.findChild<QLineEdit *>(box);
    auto *caption = w.findChild<QLabel *>(box + QStringLiteral("Label"));
    QVERIFY(edit && caption);
    QCOMPARE(caption->text(), label);
    QCOMPARE(caption->buddy(), edit);
    QVERIFY(caption->isVisible());
    const QRect c(caption->mapTo(&w, QPoint()), caption->size());
    const QRect e(edit->mapTo(&w, QPoint()), edit->size());
    QVERIFY(c.right() < e.left());
    QVERIFY(caption->fontMetrics().horizontalAdvance(label) <= caption->width());
    QVERIFY(w.rect().contains(c));
    for (const char *name : {"Get", "Browser", "Skip"}) {
        auto *b = w.findChild<QPushButton *>(QLatin1String(name));
        QVERIFY(b);
        QVERIFY2(b->fontMetrics().horizontalAdvance(b->text()) + 6 < b->width(), name);
        QVERIFY2(w.rect().contains(QRect(b->mapTo(&w, QPoint()), b->size())), name);
        QVERIFY2(!QRect(b->mapTo(&w, QPoint()), b->size()).intersects(e), name);
    }
}

void TstInet::windowSaysWhyAFetchFailed()
{
    // Get_Click is called on the window, not on the model. The bad address fails at once, and QTRY
    // waits for the panel to show it.
    inet w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    m->setRetry(QStringLiteral("4"));
    m->setURL(QStringLiteral("not a url"));
    w.Get_Click();
    auto *state = w.findChild<QLabel *>(QStringLiteral("Panel3"));
    QTRY_COMPARE(state->text(), FailedFor("bad address"));
    QCOMPARE(w.findChild<QLabel *>(QStringLiteral("Panel2"))->text(), QStringLiteral("1/Try"));
    // The whole reason is in sight, not cut at the panel's edge.
    QApplication::processEvents();
    // processEvents lets the status bar lay out the new text before its width is measured.
    QVERIFY2(state->fontMetrics().horizontalAdvance(state->text()) <= state->contentsRect().width(),
             qPrintable(QString::number(state->contentsRect().width())));
}

void TstInet::windowShowsPagesInFlight()
{
    // The label shows the model's in-flight count after a fixed prefix and goes blank at 0.
    inet w;
    auto *flight = w.findChild<QLabel *>(QStringLiteral("inFlight"));
    QVERIFY(flight);
    m->setInFlight(5);
    QCOMPARE(flight->text(), QStringLiteral("取得中: 5"));
    m->setInFlight(0);
    QCOMPARE(flight->text(), QString());
}

QTEST_MAIN(TstInet)
#include "tst_inet.moc"
