/*
 * Tests the CurlTransfer fetch engine against servers and a forward proxy that run inside the test
 * process. Each slot builds a TestHttpServer whose Response fields shape the answer, then drives
 * one or more requests through Run. Run listens to StateChanged and Finished for one request id
 * and spins the event loop until that request ends. The checks cover the Fetch::Result fields, the
 * order of states, InFlight, the time taken and the server's own counters. Responses are set
 * before Start, and nothing can answer unless the event loop runs, because the servers share this
 * thread.
 */
#include <QtTest>

#include "fetch/curl_transfer.h"
#include "support/deflate_bits.h"
#include "support/http_proxy.h"
#include "support/http_server.h"

#include <QThread>

#include <curl/curl.h>

#include <memory>

using Response = TestHttpServer::Response;
using Fetch::Failure;

// Lets Failure serve as a data-table column and travel inside a QVariant for QFETCH.
Q_DECLARE_METATYPE(Fetch::Failure)

namespace {

QString TlsFile(const char *name)
{
    return QStringLiteral(GATHRO_TEST_DATA "/tls/") + QLatin1String(name);
}

// Options that trust only the named CA file from the TLS test data; "other-ca.pem" stands for an
// authority the test server's certificate does not chain to.
CurlOptions Trusting(const char *caFile = "ca.pem")
{
    CurlOptions options;
    options.caFile = TlsFile(caFile);
    return options;
}

// Only the time-out and the byte cap are set here; every other limit keeps its default, and
// callers change fields such as maxRedirects or textOnly afterwards.
Fetch::Limits Limits(int timeoutSeconds = 30, qint64 maxBytes = 525312)
{
    Fetch::Limits limits;
    limits.timeoutSeconds = timeoutSeconds;
    limits.maxBytes = maxBytes;
    return limits;
}

// One request to its end. The result never comes from inside Start.
struct Outcome
{
    Fetch::Result result;
    // StateChanged values of this request only, in the order they arrived.
    QList<int> states;
    bool ended = false;
    // True if Finished arrived while Start had not yet returned, which the tests require never to
    // happen.
    bool endedInStart = false;
    // Milliseconds from just before Start until the wait ended, whether or not the request
    // finished.
    qint64 ms = 0;
};

// Until Start returns, id is 0, so signals from other requests on a shared transfer are ignored.
// qWaitFor keeps processing events, which the in-process server needs in order to answer. If
// waitMs passes first, ended stays false and the caller's check fails. Both connections are
// dropped before returning because the lambdas capture the local Outcome by reference, and a later
// Run on the same transfer would otherwise write into a dead object.
Outcome Run(Transfer &transfer, const QString &url, const Fetch::Limits &limits, int waitMs = 60000)
{
    Outcome out;
    quint64 id = 0;
    bool starting = true;
    QElapsedTimer clock;
    clock.start();
    const auto s = QObject::connect(&transfer, &Transfer::StateChanged, [&](quint64 of, int state) {
        if (of == id)
            out.states << state;
    });
    const auto f = QObject::connect(&transfer, &Transfer::Finished, [&](quint64 of, const Fetch::Result &result) {
        if (of != id)
            return;
        out.result = result;
        out.ended = true;
        out.endedInStart = starting;
    });
    id = transfer.Start(url, limits);
    starting = false;
    const bool ended = QTest::qWaitFor([&] { return out.ended; }, waitMs);
    Q_UNUSED(ended);   // out.ended tells the caller
    out.ms = clock.elapsed();
    QObject::disconnect(s);
    QObject::disconnect(f);
    return out;
}

// A brotli stream of data in stored meta-blocks: window bits 16, then for each block
// "not last", four nibbles of length, "uncompressed", the bytes; then an empty last block.
QByteArray BrotliStored(const QByteArray &data)
{
    QByteArray out;
    qsizetype pos = 0;
    bool first = true;
    while (pos < data.size()) {
        // A stored block's length is written as len - 1 in 16 bits, so a block holds at most 65536
        // bytes; 70000 bytes would go out as 65536 and then 4464.
        const qsizetype len = qMin<qsizetype>(65536, data.size() - pos);
        BitWriter w;
        // The window-size bit belongs only to the stream header, which comes before the first
        // block.
        if (first)
            w.bits(0, 1);   // window bits 16
        // Byte-aligned after the stream header, since the block header ends at a boundary.
        w.bits(0, 1);             // not the last block
        w.bits(0, 2);             // four nibbles of length
        // The length minus one, in four nibbles: 16 bits.
        w.bits(quint32(len - 1), 16);
        w.bits(1, 1);             // uncompressed
        // Header bits first, then the raw bytes of this block unchanged.
        out += w.take();
        out += data.mid(pos, len);
        pos += len;
        first = false;
    }
    // The closing block sets both "last" and "empty", so the decoder stops with no more data.
    BitWriter end;
    // With empty input no block was written, so this block must still carry the stream header bit.
    if (first)
        end.bits(0, 1);
    end.bits(1, 1);   // last
    end.bits(1, 1);   // and empty
    out += end.take();
    return out;
}

} // namespace

// Each slot is self-contained. It builds its own servers and transfers and leaves nothing running
// for the next one.
class TstCurlTransfer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void failures_data();
    void failures();
    void delivered_data();
    void delivered();
    void brotliIfBuiltIn();
    void statesComeOncePerRequestInOrder();
    void badAddressEndsFromTheEventLoop();
    void cancelEndsWithoutASignal();
    void userAgentAndEncodings();
    void walkThroughAForwardProxy_data();
    void walkThroughAForwardProxy();
    void cookieOfTheFirstPageGoesWithTheNext();
    void manyRequestsAtOnce();
    void aJobThreadOfItsOwn();
};

void TstCurlTransfer::initTestCase()
{
    // Finished carries a Result, which QSignalSpy must store and the queued cross-thread
    // connection in aJobThreadOfItsOwn must copy.
    qRegisterMetaType<Fetch::Result>();
    // The tests talk to their own servers only, whatever proxy the shell names.
    for (const char *name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                             "NO_PROXY", "CURL_CA_BUNDLE", "SSL_CERT_FILE"})
        qunsetenv(name);
}

void TstCurlTransfer::failures_data()
{
    QTest::addColumn<QString>("setup");
    // Expected status is whatever HTTP status arrived before the failure, 0 when no status line
    // came at all.
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<int>("status");
    QTest::newRow("ftp address") << "ftp" << Failure::BadAddress << 0;
    QTest::newRow("relative address") << "relative" << Failure::BadAddress << 0;
    QTest::newRow("nobody listens") << "refused" << Failure::Refused << 0;
    QTest::newRow("invalid host name") << "nonexistent" << Failure::HostNotFound << 0;
    QTest::newRow("never answers") << "hang" << Failure::TimedOut << 0;
    QTest::newRow("drips past the time-out") << "drip" << Failure::TimedOut << 200;
    QTest::newRow("reset mid-body") << "reset" << Failure::Broken << 200;
    QTest::newRow("closed before Content-Length") << "short" << Failure::Broken << 200;
    QTest::newRow("closed without an answer") << "closed" << Failure::Broken << 0;
    QTest::newRow("redirect loop") << "loop" << Failure::TooManyRedirects << 302;
    QTest::newRow("redirect to ftp") << "toFtp" << Failure::RedirectRefused << 302;
    QTest::newRow("redirect to file") << "toFile" << Failure::RedirectRefused << 302;
    QTest::newRow("header block of many lines") << "manyHeaders" << Failure::HeaderTooLarge << 200;
    QTest::newRow("header line without end") << "longHeader" << Failure::HeaderTooLarge << 200;
    QTest::newRow("gzip that is none") << "badGzip" << Failure::BadResponse << 200;
    QTest::newRow("not HTTP") << "notHttp" << Failure::BadResponse << 0;
    QTest::newRow("certificate of an unknown authority") << "untrusted" << Failure::Tls << 0;
    QTest::newRow("proxy not listening") << "proxyRefused" << Failure::Proxy << 0;
    QTest::newRow("proxy refuses the tunnel") << "proxyNoTunnel" << Failure::Proxy << 0;
}

void TstCurlTransfer::failures()
{
    QFETCH(QString, setup);
    QFETCH(Failure, failure);
    QFETCH(int, status);

    TestHttpServer server;
    if (setup == QLatin1String("untrusted"))
        QVERIFY(server.listenTls());
    else
        QVERIFY(server.listen());
    TestHttpProxy proxy;
    QVERIFY(proxy.listen());
    // The port of a server that has been destroyed, which serves as a destination where nobody
    // listens, both for direct requests and for a proxy.
    quint16 closedPort = 0;
    {
        TestHttpServer gone;
        QVERIFY(gone.listen());
        closedPort = gone.port();
    }
    CurlOptions options = Trusting();
    // Sixty seconds, so only the setups that lower the time-out to one second end by timing out.
    Fetch::Limits limits = Limits(60);
    // Three redirects allowed: for the loop the server sees the first request and three
    // follow-ups, four in all, before the fourth redirect is refused.
    limits.maxRedirects = 3;
    QString url = server.url(QStringLiteral("/x")).toString();
    Response r = Response::ok("<p>page</p>");

    if (setup == QLatin1String("ftp")) {
        url = QStringLiteral("ftp://127.0.0.1/x");
    } else if (setup == QLatin1String("relative")) {
        url = QStringLiteral("/x/page.html");
    } else if (setup == QLatin1String("refused")) {
        url = QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort);
    } else if (setup == QLatin1String("nonexistent")) {
        url = QStringLiteral("http://nonexistent.invalid/");
    } else if (setup == QLatin1String("hang")) {
        // With a one-second time-out the request ends with no status at all.
        r.neverAnswer = true;
        limits.timeoutSeconds = 1;
    } else if (setup == QLatin1String("drip")) {
        // At one byte every 50 ms, 600 bytes would need 30 seconds, far past the one-second
        // time-out, but the 200 status has already arrived.
        r.body = QByteArray(600, 'a');
        r.trickleBytes = 1;
        r.trickleIntervalMs = 50;
        limits.timeoutSeconds = 1;
    } else if (setup == QLatin1String("reset")) {
        r.body = QByteArray(20000, 'b');
        // The connection is reset after 3000 of the 20000 body bytes. The expected result still
        // has an empty body.
        r.resetAfter = 3000;
    } else if (setup == QLatin1String("short")) {
        // The server's own length header is off and a false one of 1000 bytes is sent, so the
        // connection closes long before that many bytes arrive.
        r.sendContentLength = false;
        r.headers.append({QByteArray("Content-Length"), QByteArray("1000")});
    } else if (setup == QLatin1String("closed")) {
        r.closeWithoutAnswer = true;
    } else if (setup == QLatin1String("loop")) {
        r = Response::redirect("/x");
    } else if (setup == QLatin1String("toFtp")) {
        r = Response::redirect("ftp://127.0.0.1/pub/x.html");
    } else if (setup == QLatin1String("toFile")) {
        r = Response::redirect("file:///etc/hostname");
    } else if (setup == QLatin1String("manyHeaders")) {
        // Each line is at least 54 bytes, so 2000 of them make a header block of over 108000
        // bytes.
        for (int n = 0; n < 2000; ++n)
            r.headers.append({QByteArray("X-Filler-" + QByteArray::number(n)), QByteArray(QByteArray(40, 'f'))});
    } else if (setup == QLatin1String("longHeader")) {
        // One 300000-byte header line.
        r.headers.append({QByteArray("X-Filler"), QByteArray(QByteArray(300000, 'f'))});
    } else if (setup == QLatin1String("badGzip")) {
        // Declared gzip, but the body is plain bytes that cannot be decoded.
        r.headers.append({QByteArray("Content-Encoding"), QByteArray("gzip")});
        r.body = QByteArray(4000, 'z');
    } else if (setup == QLatin1String("notHttp")) {
        // Status 0 with a reason of "garbage" sets up an answer that is not an HTTP status line;
        // the row expects BadResponse with no status.
        r.status = 0;
        r.reason = "garbage";
    } else if (setup == QLatin1String("untrusted")) {
        options = Trusting("other-ca.pem");
    } else if (setup == QLatin1String("proxyRefused")) {
        options.proxy = QStringLiteral("http://127.0.0.1:%1").arg(closedPort);
    } else if (setup == QLatin1String("proxyNoTunnel")) {
        // An https target through the proxy needs a tunnel, and the checks below expect the proxy
        // to count exactly one refused tunnel.
        options.proxy = proxy.address();
        url = QStringLiteral("https://127.0.0.1:%1/x").arg(server.port());
    } else {
        QFAIL("unknown setup");
    }
    // For the ftp, relative, refused and nonexistent setups the URL never reaches this server, so
    // the response is set but never served.
    server.setResponse(QStringLiteral("/x"), r);

    CurlTransfer transfer(options);
    const Outcome out = Run(transfer, url, limits);
    QVERIFY(out.ended);
    QVERIFY(!out.endedInStart);
    QVERIFY2(out.result.failure == failure, qPrintable(Fetch::FailureText(out.result.failure) + QStringLiteral(": ") + out.result.detail));
    // A failure must carry the engine's own wording in detail.
    QVERIFY2(!out.result.detail.isEmpty(), "the engine's words come with a failure");
    QCOMPARE(out.result.status, status);
    // No partial body is handed over on failure, even after 3000 bytes of the reset case have
    // arrived.
    QVERIFY(out.result.body.isEmpty());
    QCOMPARE(transfer.InFlight(), 0);
    // Every failure but a time-out comes at once, not when the time-out ends it.
    if (failure != Failure::TimedOut)
        QVERIFY2(out.ms < 20000, qPrintable(QStringLiteral("took %1 ms").arg(out.ms)));
    if (setup == QLatin1String("loop"))
        QCOMPARE(server.requestCount(QStringLiteral("/x")), 4);
    if (setup == QLatin1String("proxyNoTunnel"))
        QCOMPARE(proxy.refusedCount(), 1);
}

void TstCurlTransfer::delivered_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("textOnly");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("finalPath");
    // skipped is the expected skippedBody: with textOnly, a non-text type ends the request after
    // its headers and delivers an empty body.
    QTest::addColumn<bool>("skipped");
    // A short page of non-ASCII bytes, used to check that the body arrives byte for byte.
    const QByteArray page = "<p>\x93\xfa\x96\x7b\x8c\xea</p>";
    QTest::newRow("200") << "ok" << false << qint64(1000) << 200 << page << QByteArray("text/html") << "/x" << false;
    QTest::newRow("404 with a body") << "404" << false << qint64(1000) << 404 << page << QByteArray("text/html") << "/x"
                                     << false;
    QTest::newRow("redirect chain") << "chain" << false << qint64(1000) << 200 << page << QByteArray("text/html")
                                    << "/r3" << false;
    QTest::newRow("type in lower case") << "mixedCase" << false << qint64(1000) << 200 << page
                                        << QByteArray("text/html; charset=shift_jis") << "/x" << false;
    QTest::newRow("https") << "https" << false << qint64(1000) << 200 << page << QByteArray("text/html") << "/x"
                           << false;
    QTest::newRow("textOnly: image/jpeg skipped") << "jpeg" << true << qint64(1000) << 200 << QByteArray()
                                                  << QByteArray("image/jpeg") << "/x" << true;
    QTest::newRow("textOnly: jpeg whose body drips") << "jpegDrip" << true << qint64(1000) << 200 << QByteArray()
                                                     << QByteArray("image/jpeg") << "/x" << true;
    QTest::newRow("textOnly: redirect to a jpeg") << "toJpeg" << true << qint64(1000) << 200 << QByteArray()
                                                  << QByteArray("image/jpeg") << "/r3" << true;
    QTest::newRow("textOnly: html read") << "ok" << true << qint64(1000) << 200 << page << QByteArray("text/html")
                                         << "/x" << false;
    QTest::newRow("textOnly: xhtml read") << "xhtml" << true << qint64(1000) << 200 << page
                                          << QByteArray("application/xhtml+xml") << "/x" << false;
    QTest::newRow("textOnly: no type read") << "noType" << true << qint64(1000) << 200 << page << QByteArray()
                                            << "/x" << false;
    // A body exactly as long as maxBytes is delivered whole, not cut.
    QTest::newRow("body of exactly maxBytes") << "ok" << false << qint64(page.size()) << 200 << page
                                              << QByteArray("text/html") << "/x" << false;
    // An endless body stops at maxBytes, and the result still counts as delivered, not failed.
    QTest::newRow("maxBytes of an endless body") << "endless" << false << qint64(100000) << 200
                                                 << QByteArray(100000, 'e') << QByteArray("text/html") << "/x" << false;
    // The cap counts decoded bytes: 100000 of the gigabyte the gzip unpacks to.
    QTest::newRow("maxBytes of a gzip bomb") << "bomb" << false << qint64(100000) << 200 << QByteArray(100000, 'g')
                                             << QByteArray("text/html") << "/x" << false;
    QTest::newRow("gzip in chunks") << "gzipChunked" << false << qint64(1000) << 200 << page
                                    << QByteArray("text/html") << "/x" << false;
    // A cap of zero still gives a delivered 200, with an empty body.
    QTest::newRow("maxBytes 0") << "ok" << false << qint64(0) << 200 << QByteArray() << QByteArray("text/html") << "/x"
                                << false;
}

void TstCurlTransfer::delivered()
{
    QFETCH(QString, setup);
    QFETCH(bool, textOnly);
    QFETCH(qint64, maxBytes);
    QFETCH(QByteArray, body);
    const QByteArray page = "<p>\x93\xfa\x96\x7b\x8c\xea</p>";

    TestHttpServer server;
    if (setup == QLatin1String("https"))
        QVERIFY(server.listenTls());
    else
        QVERIFY(server.listen());
    Response r = Response::ok(page);
    if (setup == QLatin1String("404")) {
        r = Response::error(404, "Not Found", page);
    } else if (setup == QLatin1String("chain") || setup == QLatin1String("toJpeg")) {
        // /x sends the relative "r1", which resolves against /x to /r1. Then 301 to /r2, and 307
        // to the absolute /r3: three redirects in all, so finalUrl ends at /r3.
        server.setResponse(QStringLiteral("/r1"), Response::redirect("/r2", 301));
        server.setResponse(QStringLiteral("/r2"), Response::redirect(server.url(QStringLiteral("/r3")).toEncoded(), 307));
        r = Response::redirect("r1", 302);
        server.setResponse(QStringLiteral("/r3"), setup == QLatin1String("chain")
                                                       ? Response::ok(page)
                                                       : Response::ok(QByteArray(500000, 'j'), "image/jpeg"));
    } else if (setup == QLatin1String("mixedCase")) {
        // The data row expects the whole type back in lower case.
        r = Response::ok(page, "Text/HTML; Charset=Shift_JIS");
    } else if (setup == QLatin1String("jpeg")) {
        r = Response::ok(QByteArray(500000, 'j'), "image/jpeg");
    } else if (setup == QLatin1String("jpegDrip")) {
        // One byte every ten seconds would take 1000 seconds for 100 bytes, so finishing under ten
        // seconds shows the body was never read.
        r = Response::ok(QByteArray(100, 'j'), "image/jpeg");
        r.trickleBytes = 1;
        r.trickleIntervalMs = 10000;
    } else if (setup == QLatin1String("xhtml")) {
        r = Response::ok(page, "application/xhtml+xml");
    } else if (setup == QLatin1String("noType")) {
        // A default Response with only a body set; the row expects an empty content type back.
        r = Response();
        r.body = page;
    } else if (setup == QLatin1String("endless")) {
        r = Response::ok(QByteArray(65536, 'e'));
        r.endless = true;
    } else if (setup == QLatin1String("bomb")) {
        // One gibibyte (1 << 30) of 'g', gzipped.
        r = Response::ok(TestHttpServer::GzipOfRepeated('g', qint64(1) << 30));
        r.headers.append({QByteArray("Content-Encoding"), QByteArray("gzip")});
    } else if (setup == QLatin1String("gzipChunked")) {
        const QByteArray gz = TestHttpServer::Gzip(page);
        // Chunked by hand: a 5-byte chunk, then the rest with its size in hex, then the zero
        // chunk. A 40-byte gzip would give a second chunk header of "23". With Content-Length off,
        // the chunk framing is the only thing that ends the body.
        r.body = "5\r\n" + gz.left(5) + "\r\n" + QByteArray::number(gz.size() - 5, 16) + "\r\n" + gz.mid(5) + "\r\n0\r\n\r\n";
        r.headers.append({QByteArray("Content-Encoding"), QByteArray("gzip")});
        r.headers.append({QByteArray("Transfer-Encoding"), QByteArray("chunked")});
        r.sendContentLength = false;
    }
    server.setResponse(QStringLiteral("/x"), r);

    CurlTransfer transfer(Trusting());
    Fetch::Limits limits = Limits(60, maxBytes);
    limits.textOnly = textOnly;
    const Outcome out = Run(transfer, server.url(QStringLiteral("/x")).toString(), limits);
    QVERIFY(out.ended);
    QVERIFY(!out.endedInStart);
    QVERIFY2(out.result.delivered(), qPrintable(out.result.detail));
    QTEST(out.result.status, "status");
    QCOMPARE(out.result.body, body);
    QTEST(out.result.contentType, "contentType");
    QTEST(out.result.skippedBody, "skipped");
    QFETCH(QString, finalPath);
    // finalUrl is the address after all redirects, built by the server from the expected path.
    QCOMPARE(out.result.finalUrl, server.url(finalPath).toString());
    QCOMPARE(transfer.InFlight(), 0);
    // A body left unread ends the request after its headers, not at the time-out.
    QVERIFY2(out.ms < 10000, qPrintable(QStringLiteral("took %1 ms").arg(out.ms)));
    // The rest of a long body is left unsent, not read and thrown away.
    QVERIFY2(server.bytesSent() < 64 * 1024 * 1024, qPrintable(QString::number(server.bytesSent())));
}

void TstCurlTransfer::brotliIfBuiltIn()
{
    // libcurl reports brotli support in its version feature bits, so without it there is nothing
    // to test.
    if (!(curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_BROTLI))
        QSKIP("this libcurl has no brotli");
    const QByteArray page = "<p>\x93\xfa\x96\x7b\x8c\xea</p>";
    TestHttpServer server;
    QVERIFY(server.listen());
    // Ten copies of the page, sent in stored meta-blocks, must decode back to exactly the same
    // bytes.
    Response r = Response::ok(BrotliStored(page.repeated(10)));
    r.headers.append({QByteArray("Content-Encoding"), QByteArray("br")});
    server.setResponse(QStringLiteral("/br"), r);
    CurlTransfer transfer;
    const Outcome out = Run(transfer, server.url(QStringLiteral("/br")).toString(), Limits());
    QVERIFY2(out.result.delivered(), qPrintable(out.result.detail));
    QCOMPARE(out.result.body, page.repeated(10));
}

void TstCurlTransfer::statesComeOncePerRequestInOrder()
{
    TestHttpServer server;
    server.setKeepAlive(true);
    QVERIFY(server.listen());
    server.setResponse(QStringLiteral("/a"), Response::ok("a"));
    CurlTransfer transfer;
    // The six state values in ascending order, each exactly once.
    const QList<int> all{1, 2, 3, 4, 5, 6};
    // A new connection, then the kept one: all six states either way.
    QCOMPARE(Run(transfer, server.url(QStringLiteral("/a")).toString(), Limits()).states, all);
    QCOMPARE(Run(transfer, server.url(QStringLiteral("/a")).toString(), Limits()).states, all);
    // Keep-alive is on, so the second request reuses the first one's connection.
    QCOMPARE(server.connectionCount(), 1);
    // A refused connection gets as far as connecting.
    quint16 closedPort = 0;
    {
        TestHttpServer gone;
        QVERIFY(gone.listen());
        closedPort = gone.port();
    }
    const Outcome refused = Run(transfer, QStringLiteral("http://127.0.0.1:%1/").arg(closedPort), Limits());
    // A refused connection shows only the first three states.
    QCOMPARE(refused.states, QList<int>({1, 2, 3}));
}

void TstCurlTransfer::badAddressEndsFromTheEventLoop()
{
    CurlTransfer transfer;
    QSignalSpy finished(&transfer, &Transfer::Finished);
    QSignalSpy states(&transfer, &Transfer::StateChanged);
    // Neither scheme is fetchable, yet Start still hands out distinct non-zero ids, and both
    // requests count as in flight until the event loop ends them.
    const quint64 a = transfer.Start(QStringLiteral("mailto:x@example.jp"), Limits());
    const quint64 b = transfer.Start(QStringLiteral("javascript:void(0)"), Limits());
    QVERIFY(a != 0 && b != 0 && a != b);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(transfer.InFlight(), 2);
    // A cancelled request never sends Finished, so only a's failure may arrive.
    transfer.Cancel(b);
    QVERIFY(finished.wait(5000));
    // A short extra wait gives a wrongly queued second Finished the chance to appear before
    // counting.
    QTest::qWait(50);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).value<quint64>(), a);
    QCOMPARE(finished.at(0).at(1).value<Fetch::Result>().failure, Failure::BadAddress);
    // A bad address ends before any state is reached.
    QCOMPARE(states.count(), 0);
    QCOMPARE(transfer.InFlight(), 0);
}

void TstCurlTransfer::cancelEndsWithoutASignal()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    Response hang;
    hang.neverAnswer = true;
    server.setResponse(QStringLiteral("/hang"), hang);
    CurlTransfer transfer;
    QSignalSpy finished(&transfer, &Transfer::Finished);
    QSignalSpy received(&server, &TestHttpServer::requestReceived);
    const quint64 id = transfer.Start(server.url(QStringLiteral("/hang")).toString(), Limits(60));
    // Cancelling only after the server has the request makes Cancel stop a live connection.
    QVERIFY(received.wait(10000));
    QCOMPARE(transfer.InFlight(), 1);
    transfer.Cancel(id);
    // Cancel takes the request out of InFlight at once, before any event runs.
    QCOMPARE(transfer.InFlight(), 0);
    transfer.Cancel(id);   // harmless once done
    // The server sees the cancelled connection closed.
    QTRY_COMPARE(server.openConnectionCount(), 0);
    QTest::qWait(100);
    QCOMPARE(finished.count(), 0);
}

void TstCurlTransfer::userAgentAndEncodings()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setResponse(QStringLiteral("/a"), Response::ok("a"));
    CurlTransfer transfer;
    QVERIFY(Run(transfer, server.url(QStringLiteral("/a")).toString(), Limits()).result.delivered());
    const QByteArray head = server.requestHeads().value(0);
    // GATHRO_VERSION is pasted in as a string literal, so the default agent is "gathro/" followed
    // by the build's version.
    QVERIFY2(head.contains("\r\nUser-Agent: gathro/" GATHRO_VERSION "\r\n"), head.constData());
    // The request offers gzip and deflate encodings.
    QVERIFY2(head.contains("gzip") && head.contains("deflate"), head.constData());
    // No "Connection: close", so connections can be kept and reused.
    QVERIFY2(!head.toLower().contains("connection: close"), head.constData());

    CurlOptions named;
    // A userAgent set in the options replaces the default.
    named.userAgent = "harvester/2";
    CurlTransfer other(named);
    QVERIFY(Run(other, server.url(QStringLiteral("/a")).toString(), Limits()).result.delivered());
    QVERIFY(server.requestHeads().value(1).contains("\r\nUser-Agent: harvester/2\r\n"));
}

void TstCurlTransfer::walkThroughAForwardProxy_data()
{
    QTest::addColumn<bool>("fromEnvironment");
    QTest::newRow("CurlOptions::proxy") << false;
    QTest::newRow("http_proxy") << true;
}

void TstCurlTransfer::walkThroughAForwardProxy()
{
    QFETCH(bool, fromEnvironment);
    TestHttpServer server;
    QVERIFY(server.listen());
    TestHttpProxy proxy;
    QVERIFY(proxy.listen());
    server.setResponse(QStringLiteral("/"), Response::ok("<a href=\"b.html\">b</a>"));
    server.setResponse(QStringLiteral("/b.html"), Response::redirect("/c.html"));
    server.setResponse(QStringLiteral("/c.html"), Response::ok("<p>c</p>"));
    CurlOptions options;
    if (fromEnvironment)
        qputenv("http_proxy", proxy.address().toLatin1());
    else
        options.proxy = proxy.address();
    // http_proxy is unset on every way out of the test, so later tests go direct.
    const auto unset = qScopeGuard([] { qunsetenv("http_proxy"); });
    CurlTransfer transfer(options);
    const Outcome root = Run(transfer, server.url(QStringLiteral("/")).toString(), Limits());
    QVERIFY2(root.result.delivered(), qPrintable(root.result.detail));
    QCOMPARE(root.result.body, QByteArray("<a href=\"b.html\">b</a>"));
    const Outcome page = Run(transfer, server.url(QStringLiteral("/b.html")).toString(), Limits());
    QVERIFY2(page.result.delivered(), qPrintable(page.result.detail));
    QCOMPARE(page.result.body, QByteArray("<p>c</p>"));
    QCOMPARE(page.result.finalUrl, server.url(QStringLiteral("/c.html")).toString());
    // A forward proxy gets absolute URLs, and the redirect from b.html to c.html is followed
    // through the proxy as well.
    QCOMPARE(proxy.targets(), QList<QByteArray>({server.url(QStringLiteral("/")).toEncoded(),
                                                  server.url(QStringLiteral("/b.html")).toEncoded(),
                                                  server.url(QStringLiteral("/c.html")).toEncoded()}));
    // c.html was fetched once, and only through the proxy.
    QCOMPARE(server.requestCount(QStringLiteral("/c.html")), 1);

    // no_proxy names the host: straight to the server.
    if (fromEnvironment) {
        // no_proxy is set after the transfer exists, so a request made after this point must still
        // honour it.
        qputenv("no_proxy", "127.0.0.1");
        const auto unsetNo = qScopeGuard([] { qunsetenv("no_proxy"); });
        QVERIFY(Run(transfer, server.url(QStringLiteral("/")).toString(), Limits()).result.delivered());
        // The proxy count stays at three while the server sees a second request for the root.
        QCOMPARE(proxy.requestCount(), 3);
        QCOMPARE(server.requestCount(QStringLiteral("/")), 2);
    }
}

void TstCurlTransfer::cookieOfTheFirstPageGoesWithTheNext()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    Response first = Response::ok("first");
    first.headers.append({QByteArray("Set-Cookie"), QByteArray("sid=abc123; Path=/")});
    server.setResponse(QStringLiteral("/first"), first);
    server.setResponse(QStringLiteral("/next"), Response::ok("next"));
    CurlTransfer transfer;
    // The first request for /next goes out before any cookie exists, so it carries none.
    QVERIFY(Run(transfer, server.url(QStringLiteral("/next")).toString(), Limits()).result.delivered());
    QVERIFY(Run(transfer, server.url(QStringLiteral("/first")).toString(), Limits()).result.delivered());
    QVERIFY(Run(transfer, server.url(QStringLiteral("/next")).toString(), Limits()).result.delivered());
    const QList<QByteArray> heads = server.requestHeads();
    QCOMPARE(heads.size(), 3);
    QVERIFY(!heads.at(0).contains("Cookie:"));
    // The cookie set by /first goes out with the later /next, with just its name and value.
    QVERIFY2(heads.at(2).contains("\r\nCookie: sid=abc123\r\n"), heads.at(2).constData());

    // The cookies belong to the transfer that got them.
    CurlTransfer other;
    QVERIFY(Run(other, server.url(QStringLiteral("/next")).toString(), Limits()).result.delivered());
    QVERIFY(!server.requestHeads().constLast().contains("Cookie:"));
}

void TstCurlTransfer::manyRequestsAtOnce()
{
    TestHttpServer server;
    server.setKeepAlive(true);
    QVERIFY(server.listen());
    constexpr int kRequests = 12;
    for (int n = 0; n < kRequests; ++n) {
        Response slow = Response::ok("page " + QByteArray::number(n));
        // Each answer waits 150 ms, so requests overlap only if the transfer runs them side by
        // side.
        slow.delayMs = 150;
        server.setResponse(QStringLiteral("/p%1").arg(n), slow);
    }
    CurlTransfer transfer;   // four connections to one host at most
    // pages maps each request id to its page number, and bodies maps the page number to the body
    // that arrived.
    QHash<quint64, int> pages;
    QHash<int, QByteArray> bodies;
    connect(&transfer, &Transfer::Finished, this, [&](quint64 id, const Fetch::Result &result) {
        QVERIFY2(result.delivered(), qPrintable(result.detail));
        bodies.insert(pages.value(id), result.body);
    });
    for (int n = 0; n < kRequests; ++n)
        pages.insert(transfer.Start(server.url(QStringLiteral("/p%1").arg(n)).toString(), Limits()), n);
    // All twelve count as in flight at once, even those still waiting for a connection.
    QCOMPARE(transfer.InFlight(), kRequests);
    QTRY_COMPARE_WITH_TIMEOUT(bodies.size(), kRequests, 30000);
    for (int n = 0; n < kRequests; ++n)
        QCOMPARE(bodies.value(n), "page " + QByteArray::number(n));
    QCOMPARE(transfer.InFlight(), 0);
    QVERIFY2(server.maxOpenConnections() <= 4, qPrintable(QString::number(server.maxOpenConnections())));
    // With keep-alive, no more than four connections are opened over the whole run, so connections
    // are reused.
    QVERIFY2(server.connectionCount() <= 4, qPrintable(QString::number(server.connectionCount())));
    // They did run side by side.
    QVERIFY2(server.maxWaitingRequests() >= 2, qPrintable(QString::number(server.maxWaitingRequests())));
}

// A job creates its transfer on a thread of its own, with its own event loop.
void TstCurlTransfer::aJobThreadOfItsOwn()
{
    TestHttpServer server;
    server.setKeepAlive(true);
    QVERIFY(server.listenTls());
    server.setResponse(QStringLiteral("/a"), Response::ok("<p>a</p>"));
    server.setResponse(QStringLiteral("/b"), Response::ok("<p>b</p>"));

    QThread thread;
    QObject anchor;
    // The anchor lives on the worker thread, so the lambdas queued to it run there, and the
    // transfer created inside belongs to that thread.
    anchor.moveToThread(&thread);
    thread.start();
    CurlTransfer *transfer = nullptr;
    QList<QByteArray> bodies;
    QObject receiver;
    QMetaObject::invokeMethod(
        &anchor,
        [&] {
            transfer = new CurlTransfer(Trusting());
            // The receiver stays on the main thread, so Finished crosses threads through a queued
            // connection, and the slot checks it runs on the receiver's thread.
            connect(transfer, &Transfer::Finished, &receiver, [&](quint64, const Fetch::Result &result) {
                QCOMPARE(QThread::currentThread(), receiver.thread());
                bodies << (result.delivered() ? result.body : result.detail.toUtf8());
            });
            transfer->Start(server.url(QStringLiteral("/a")).toString(), Limits());
            transfer->Start(server.url(QStringLiteral("/b")).toString(), Limits());
        },
        Qt::BlockingQueuedConnection);
    QTRY_COMPARE_WITH_TIMEOUT(bodies.size(), 2, 20000);
    // The two requests may finish in either order, so the bodies are sorted before comparing.
    std::sort(bodies.begin(), bodies.end());
    QCOMPARE(bodies, QList<QByteArray>({"<p>a</p>", "<p>b</p>"}));
    QCOMPARE(transfer->thread(), &thread);
    QThread *const home = QThread::currentThread();
    QMetaObject::invokeMethod(
        &anchor,
        [&] {
            // The transfer is deleted on its own thread, and the anchor is moved back to the main
            // thread from the thread that owns it, before the thread quits.
            delete transfer;
            anchor.moveToThread(home);
        },
        Qt::BlockingQueuedConnection);
    thread.quit();
    QVERIFY(thread.wait(10000));
}

QTEST_MAIN(TstCurlTransfer)
#include "tst_curl_transfer.moc"
