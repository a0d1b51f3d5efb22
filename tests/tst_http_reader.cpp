// The plain-http response reader: framing, content coding, limits and broken responses.
// Every case is fed whole, byte by byte and in odd pieces; all three must agree, since a
// server's bytes arrive cut anywhere.
#include "fetch/http_reader.h"
#include "support/http_server.h"

#include <QTest>

#include <zlib.h>

using State = HttpResponseReader::State;

namespace {

// Deflates data at level 9 in one Z_FINISH call, into a buffer sized by deflateBound plus slack so
// that one call can hold all the output; the buffer is then cut to total_out. Per zlib, windowBits
// 31 writes a gzip wrapper, 15 a zlib stream and -15 bare deflate data, and the rows below use all
// three. Return codes are not checked.
QByteArray Compressed(const QByteArray &data, int windowBits)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(data.size()))) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// The head holds the status line and the header lines joined by CRLF, with no line end after the
// last one; the blank line that closes the header block is added here.
QByteArray Response(const QByteArray &head, const QByteArray &body)
{
    return head + "\r\n\r\n" + body;
}

// What one run of the reader ends with: the last state, the parsed status and the body collected
// so far.
struct Outcome
{
    State state;
    int status;
    QByteArray body;
};

// Read feeds the bytes in pieces of the given length, with the last piece shorter: 10 bytes in
// pieces of 7 go as 7 then 3. Feeding stops once the state leaves Head and Body, so bytes after a
// finished or failed response never reach the reader, as the "EXTRA" row needs. With closeAtEnd,
// finish() reports the connection's end even after such a stop, and its state replaces the last
// one. A piece of 0 would never advance, so callers pass at least 1.
Outcome Read(const QByteArray &bytes, qint64 limit, qint64 piece, bool closeAtEnd)
{
    HttpResponseReader reader;
    reader.reset(limit);
    State state = State::Head;
    for (qint64 at = 0; at < bytes.size(); at += piece) {
        state = reader.feed(bytes.constData() + at, qMin(piece, bytes.size() - at));
        if (state != State::Head && state != State::Body)
            break;
    }
    if (closeAtEnd)
        state = reader.finish();
    return {state, reader.status(), reader.body()};
}

// The page holds bytes above 0x7f, so the rows compare raw bytes and no text conversion can hide a
// change.
const QByteArray Page = "<html><body>\x93\xfa\x96\x7b</body></html>";

} // namespace

class TstHttpReader : public QObject
{
    Q_OBJECT
private slots:
    void responses_data();
    void responses();
    void headersAndConnection();
    void denseGzipStopsAtTheLimit();
};

// Each row gives the input, the body limit, whether the connection ends after the last byte, and
// the expected state, status and body. States are kept as int and compared through int casts.
void TstHttpReader::responses_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("closeAtEnd");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // body names State::Body, the state of a response that is still open and waiting for more
    // bytes.
    const int complete = int(State::Complete), failed = int(State::Failed), body = int(State::Body);
    // 1 MiB is far above any body in these rows, so only the rows with a small limit test the
    // limit.
    const qint64 big = 1 << 20;

    // Content-Length 5 takes "hello", and the five bytes after it are not added to the body.
    QTest::newRow("length; bytes after it are no body")
        << Response("HTTP/1.1 200 OK\r\nContent-Length: 5", "helloEXTRA") << big << false << complete << 200
        << QByteArray("hello");
    // These bytes are the same as in the next row; only closeAtEnd differs. Without the end, the
    // reader waits in Body; with it, the short body fails but keeps "hello".
    QTest::newRow("length not yet reached stays open")
        << Response("HTTP/1.1 200 OK\r\nContent-Length: 9", "hello") << big << false << body << 200
        << QByteArray("hello");
    QTest::newRow("length cut short by the end is broken")
        << Response("HTTP/1.1 200 OK\r\nContent-Length: 9", "hello") << big << true << failed << 200
        << QByteArray("hello");
    QTest::newRow("no length: the end of the connection ends the body")
        << Response("HTTP/1.0 200 OK\r\nContent-Type: text/html", Page) << big << true << complete << 200 << Page;
    // The ";name=x" extension after a chunk size is skipped, and the trailer line after the
    // zero-size chunk is read without becoming body.
    QTest::newRow("chunks with an extension and a trailer")
        << Response("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked",
                    "5;name=x\r\nhello\r\n6\r\n world\r\n0\r\nX-Trailer: 1\r\n\r\n")
        << big << false << complete << 200 << QByteArray("hello world");
    // "A" is the hex size 10, which matches the ten digits that follow.
    QTest::newRow("chunk sizes in capitals, lines ending in LF only")
        << QByteArray("HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\nA\n0123456789\n0\n\n") << big << false
        << complete << 200 << QByteArray("0123456789");
    QTest::newRow("chunks cut short by the end are broken")
        << Response("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked", "5\r\nhel") << big << true << failed << 200
        << QByteArray("hel");
    QTest::newRow("a chunk size that is no number is broken")
        << Response("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked", "zz\r\nhello\r\n0\r\n\r\n") << big << false
        << failed << 200 << QByteArray();
    // The size 2 takes "he". The reader then expects a line end, finds "llo" and fails, keeping
    // the two bytes it has.
    QTest::newRow("a chunk without its line end is broken")
        << Response("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked", "2\r\nhello\r\n0\r\n\r\n") << big << false
        << failed << 200 << QByteArray("he");
    // The 100 answer is skipped, and the status reported is the 200 of the answer that follows it.
    QTest::newRow("an interim answer is followed by the real one")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok") << big << false
        << complete << 200 << QByteArray("ok");
    // 204 completes at the end of its header block with no length and no close of the connection.
    QTest::newRow("no content: complete with the header block")
        << Response("HTTP/1.1 204 No Content", "") << big << false << complete << 204 << QByteArray();
    QTest::newRow("an error status still carries its page")
        << Response("HTTP/1.1 404 Not Found\r\nContent-Length: 4", "gone") << big << false << complete << 404
        << QByteArray("gone");
    QTest::newRow("blank lines before the status line")
        << QByteArray("\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok") << big << false << complete << 200
        << QByteArray("ok");
    // Status stays 0 whenever no status line was parsed.
    QTest::newRow("not an HTTP answer")
        << QByteArray("<html>no status line</html>\r\n\r\n") << big << false << failed << 0 << QByteArray();
    QTest::newRow("a status that is no number")
        << Response("HTTP/1.1 2x0 OK", "") << big << false << failed << 0 << QByteArray();
    // The status is already parsed when the two lengths disagree, so the status is 200 while the
    // body is empty.
    QTest::newRow("differing lengths make the framing unknowable")
        << Response("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3", "abc") << big << false << failed
        << 200 << QByteArray();
    // No blank line ends the head, so finish() fails the response before any status is taken.
    QTest::newRow("the header block ends before the connection does")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n") << big << true << failed << 0 << QByteArray();
    // With a limit of 10 and a length of 100, the response is Complete with exactly the first 10
    // bytes.
    QTest::newRow("the limit completes the body")
        << Response("HTTP/1.1 200 OK\r\nContent-Length: 100", QByteArray(100, 'a')) << qint64(10) << false
        << complete << 200 << QByteArray(10, 'a');
    // This gzip body has no length, so only finish() ends it.
    QTest::newRow("gzip")
        << Response("HTTP/1.1 200 OK\r\nContent-Encoding: gzip", Compressed(Page.repeated(50), 31)) << big << true
        << complete << 200 << Page.repeated(50);
    // "x-gzip" is treated as gzip. The one chunk's size is the compressed size written in hex.
    QTest::newRow("gzip inside chunks")
        << Response("HTTP/1.1 200 OK\r\nContent-Encoding: x-gzip\r\nTransfer-Encoding: chunked",
                    QByteArray::number(Compressed(Page, 31).size(), 16) + "\r\n" + Compressed(Page, 31)
                        + "\r\n0\r\n\r\n")
        << big << false << complete << 200 << Page;
    QTest::newRow("deflate as a zlib stream")
        << Response("HTTP/1.1 200 OK\r\nContent-Encoding: deflate", Compressed(Page, 15)) << big << true
        << complete << 200 << Page;
    // Raw deflate data (windowBits -15) under a capitalised coding name must also inflate.
    QTest::newRow("deflate as bare data, as many servers send it")
        << Response("HTTP/1.1 200 OK\r\nContent-Encoding: Deflate", Compressed(Page, -15)) << big << true
        << complete << 200 << Page;
    // 100000 repeated bytes compress to a small body. Inflating stops at exactly 3000 bytes, and
    // the response is Complete rather than Failed.
    QTest::newRow("gzip is inflated only up to the limit")
        << Response("HTTP/1.1 200 OK\r\nContent-Encoding: gzip", Compressed(QByteArray(100000, 'z'), 31))
        << qint64(3000) << false << complete << 200 << QByteArray(3000, 'z');
    // A gzip magic followed by bytes that do not inflate fails the response, and nothing inflated
    // is kept.
    QTest::newRow("a broken gzip body fails")
        << Response("HTTP/1.1 200 OK\r\nContent-Encoding: gzip", QByteArray("\x1f\x8b\x08\x00garbage-garbage"))
        << big << true << failed << 200 << QByteArray();
    // An unknown coding is not inflated, and its bytes pass through unchanged.
    QTest::newRow("an unknown coding passes as it is")
        << Response("HTTP/1.1 200 OK\r\nContent-Encoding: br\r\nContent-Length: 3", "abc") << big << false
        << complete << 200 << QByteArray("abc");
}

// Each row is run with the input whole, in 1-byte pieces and in 7-byte pieces; the where text
// names the cut that failed. qMax keeps the piece at least 1. A failed row with an empty expected
// body leaves the body unchecked.
void TstHttpReader::responses()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, limit);
    QFETCH(bool, closeAtEnd);
    QFETCH(int, state);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    for (const qint64 piece : {qint64(bytes.size()), qint64(1), qint64(7)}) {
        const Outcome got = Read(bytes, limit, qMax<qint64>(1, piece), closeAtEnd);
        const QByteArray where = "pieces of " + QByteArray::number(piece);
        QVERIFY2(int(got.state) == state, where.constData());
        QVERIFY2(got.status == status, where.constData());
        if (state != int(State::Failed) || !body.isEmpty())
            QVERIFY2(got.body == body, where.constData());
    }
}

// One reader is reused through reset(1000). Header lookup ignores case, and a folded line is
// joined to the one before it with a single space. HTTP/1.1 keeps the connection by default;
// "Connection: Close" in any case, or HTTP/1.0 without a keep-alive header, does not.
void TstHttpReader::headersAndConnection()
{
    HttpResponseReader reader;
    reader.reset(1000);
    const QByteArray head = "HTTP/1.1 301 Moved\r\nlocation: /next\r\nX-Folded: one\r\n two\r\n"
                            "Content-Length: 0\r\n\r\n";
    QCOMPARE(reader.feed(head.constData(), head.size()), State::Complete);
    QCOMPARE(reader.header("Location"), QByteArray("/next"));
    QCOMPARE(reader.header("x-folded"), QByteArray("one two"));
    QVERIFY(reader.keepAlive());

    reader.reset(1000);
    const QByteArray closing = "HTTP/1.1 200 OK\r\nConnection: Close\r\nContent-Length: 0\r\n\r\n";
    reader.feed(closing.constData(), closing.size());
    QVERIFY(!reader.keepAlive());

    reader.reset(1000);
    const QByteArray old = "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n";
    reader.feed(old.constData(), old.size());
    QVERIFY(!reader.keepAlive());

    // A header block that never ends is refused once it passes the cap, not held for ever.
    reader.reset(1000);
    // Each filler line is 1012 bytes. The loop bound of ten caps stops the test if the reader
    // never fails. The last check shows that the failure comes no later than one line past
    // MaxHeadBytes.
    const QByteArray line = "X-Filler: " + QByteArray(1000, 'f') + "\r\n";
    State state = reader.feed("HTTP/1.1 200 OK\r\n", 17);
    qint64 fed = 17;
    while (state == State::Head && fed < 10 * HttpResponseReader::MaxHeadBytes) {
        state = reader.feed(line.constData(), line.size());
        fed += line.size();
    }
    QCOMPARE(state, State::Failed);
    QVERIFY(fed <= HttpResponseReader::MaxHeadBytes + line.size());
}

// A gzip body inflating to 64 MB: the reader stops at the limit after reading only the
// first part of it.
void TstHttpReader::denseGzipStopsAtTheLimit()
{
    // The body inflates to 64 MiB of 'a', and the limit is 513 KiB. Bytes go in 4096-byte pieces
    // until the state leaves Head and Body. The piece check fails if all the input is used up
    // without an end. The check that fed is below a tenth of the bytes shows the reader stopped
    // early.
    const QByteArray bomb = TestHttpServer::GzipOfRepeated('a', qint64(64) << 20);
    const QByteArray bytes = Response("HTTP/1.1 200 OK\r\nContent-Encoding: gzip", bomb);
    HttpResponseReader reader;
    const qint64 limit = 513 * 1024;
    reader.reset(limit);
    qint64 fed = 0;
    State state = State::Head;
    while (state == State::Head || state == State::Body) {
        const qint64 piece = qMin<qint64>(4096, bytes.size() - fed);
        QVERIFY(piece > 0);
        state = reader.feed(bytes.constData() + fed, piece);
        fed += piece;
    }
    QCOMPARE(state, State::Complete);
    QCOMPARE(reader.body().size(), limit);
    QVERIFY(reader.body() == QByteArray(limit, 'a'));
    QVERIFY(fed < bytes.size() / 10);
}

QTEST_GUILESS_MAIN(TstHttpReader)
#include "tst_http_reader.moc"
