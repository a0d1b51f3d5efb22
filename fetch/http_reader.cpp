/*
 * Parses one HTTP/1.x response incrementally from connection bytes. feed gathers the header block
 * until an empty line. parseHead reads the status and headers and picks the body framing and any
 * content decoder. frame strips that framing, and deliver passes the content through the Inflater,
 * or straight into the body, up to the cap. m_state, m_remaining, m_chunkStep and m_line carry
 * progress between calls, so a line, a chunk or a head terminator may be split across any number
 * of feeds. reset starts each response and sets its cap, feed takes each arrival, and finish
 * reports the connection's end.
 */
#include "fetch/http_reader.h"

#include <zlib.h>

#include <algorithm>

namespace {

bool IsBlank(char c)
{
    // Carriage return counts as blank, so trimming removes the '\r' that a CRLF line end leaves
    // after splitting on '\n'.
    return c == ' ' || c == '\t' || c == '\r';
}

QByteArray Trimmed(const QByteArray &text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && IsBlank(text.at(from)))
        ++from;
    while (to > from && IsBlank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

// A whole number of digits in base 10 or 16, or -1; refuses anything that could overflow.
qint64 ParseCount(const QByteArray &text, int base)
{
    // At most 15 digits: even 15 hex digits stay below 2^60, so the accumulation cannot overflow.
    // Signs and blanks are refused as non-digits.
    if (text.isEmpty() || text.size() > 15)
        return -1;
    qint64 value = 0;
    for (const char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return -1;
        value = value * base + digit;
    }
    return value;
}

// Lists like "gzip, chunked": true when the last entry is word, any letter case.
bool LastTokenIs(const QByteArray &list, const char *word)
{
    // With no comma, lastIndexOf gives -1 and the whole list is compared. "gzip, chunked" compares
    // "chunked".
    const qsizetype comma = list.lastIndexOf(',');
    return Trimmed(list.mid(comma + 1)).toLower() == word;
}

bool HasToken(const QByteArray &list, const char *word)
{
    for (const QByteArray &part : list.split(',')) {
        if (Trimmed(part).toLower() == word)
            return true;
    }
    return false;
}

} // namespace

// Inflates a gzip or deflate body. "deflate" is meant to carry a zlib stream, but many
// servers send the bare deflate data: the first two bytes tell which.
struct HttpResponseReader::Inflater
{
    enum class Kind { Gzip, Deflate };

    explicit Inflater(Kind k) : kind(k) {}
    ~Inflater()
    {
        if (started)
            inflateEnd(&stream);
    }

    // Inflates input into out, never past limit bytes of out. Returns false on a broken stream.
    bool run(const char *data, qint64 size, QByteArray &out, qint64 limit)
    {
        // Data after the end of the compressed stream is accepted and not inflated.
        if (ended)
            return true;
        if (!started) {
            pending.append(data, size);
            // A deflate body needs its first two bytes before the header check. Until then the
            // input waits in pending.
            if (kind == Kind::Deflate && pending.size() < 2)
                return true;
            // Adding 32 to the window bits lets zlib detect a gzip or a zlib header by itself.
            int bits = 15 + 32;   // gzip or zlib, told apart by zlib itself
            if (kind == Kind::Deflate) {
                const auto b0 = uchar(pending.at(0)), b1 = uchar(pending.at(1));
                // A zlib header has method 8 in the low nibble of the first byte and makes the two
                // bytes, read big-endian, a multiple of 31. For example, 0x78 0x9C gives 30876 =
                // 31 × 996, so it uses zlib framing (15). Anything else is read as raw deflate
                // (-15).
                const bool zlibHeader = (b0 & 0x0f) == 8 && ((b0 << 8) | b1) % 31 == 0;
                bits = zlibHeader ? 15 : -15;
            }
            stream = z_stream();
            if (inflateInit2(&stream, bits) != Z_OK)
                return false;
            started = true;
            const QByteArray first = std::exchange(pending, QByteArray());
            return feed(first.constData(), first.size(), out, limit);
        }
        return feed(data, size, out, limit);
    }

    bool feed(const char *data, qint64 size, QByteArray &out, qint64 limit)
    {
        char buffer[16384];
        while (size > 0 && out.size() < limit && !ended) {
            // avail_in is an unsigned int, so input goes in slices of at most 1 MiB.
            const uInt take = uInt(std::min<qint64>(size, 1 << 20));
            stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
            stream.avail_in = take;
            while (stream.avail_in > 0 && out.size() < limit) {
                stream.next_out = reinterpret_cast<Bytef *>(buffer);
                // The output room is the smaller of the buffer and what is left below limit, so
                // out never passes limit. Once out reaches limit, both loops stop and the rest of
                // the input is not inflated.
                stream.avail_out = uInt(std::min<qint64>(sizeof buffer, limit - out.size()));
                const int rc = inflate(&stream, Z_NO_FLUSH);
                const qint64 produced = qint64(reinterpret_cast<char *>(stream.next_out) - buffer);
                out.append(buffer, produced);
                if (rc == Z_STREAM_END) {
                    ended = true;
                    break;
                }
                // Z_BUF_ERROR with no output means the stream wants more input and returns true.
                // Any other code besides Z_OK returns false as a broken stream.
                if (rc != Z_OK && !(rc == Z_BUF_ERROR && produced > 0))
                    return rc == Z_BUF_ERROR;   // no progress: needs more input
            }
            const qint64 used = take - stream.avail_in;
            data += used;
            size -= used;
            // A slice that consumed no input cannot progress, so the loop stops instead of
            // spinning.
            if (used == 0)
                break;
        }
        return true;
    }

    Kind kind;
    z_stream stream{};
    bool started = false;
    bool ended = false;
    QByteArray pending;
};

HttpResponseReader::HttpResponseReader() = default;
HttpResponseReader::~HttpResponseReader() = default;

void HttpResponseReader::reset(qint64 maxBody)
{
    m_state = State::Head;
    m_head.clear();
    m_headers.clear();
    m_body.clear();
    // A negative cap is treated as 0. The first delivery then completes the body at once.
    m_maxBody = qMax<qint64>(0, maxBody);
    m_status = 0;
    m_keepAlive = false;
    m_framing = Framing::None;
    m_remaining = 0;
    m_chunkStep = ChunkStep::Size;
    m_line.clear();
    // Dropping the inflater keeps one response's content coding from carrying into the next.
    m_inflater.reset();
}

QByteArray HttpResponseReader::header(const QByteArray &name) const
{
    // Linear search in arrival order, so the first of repeated headers wins.
    for (const auto &h : m_headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

QByteArray HttpResponseReader::takeBody()
{
    return std::exchange(m_body, QByteArray());
}

HttpResponseReader::State HttpResponseReader::feed(const char *data, qint64 size)
{
    // One buffer can hold an interim head, the real head and body bytes, hence the loop. Complete
    // and Failed stop it.
    while (size > 0 && (m_state == State::Head || m_state == State::Body)) {
        if (m_state == State::Body) {
            frame(data, size);
            break;
        }
        // Blank lines ahead of a status line are tolerated, as browsers do.
        if (m_head.isEmpty()) {
            while (size > 0 && (*data == '\r' || *data == '\n')) {
                ++data;
                --size;
            }
            if (size == 0)
                break;
        }
        const qint64 old = m_head.size();
        // Copies only enough to bring m_head to MaxHeadBytes + 4 bytes, so the buffer stays
        // bounded even when no terminator arrives.
        const qint64 take = std::min<qint64>(size, MaxHeadBytes + 4 - old);
        m_head.append(data, take);
        // The block ends at an empty line: "\n\n" or "\n\r\n".
        qint64 end = -1;
        // The scan starts two bytes before the new data so that a terminator split across feeds is
        // still found. Old data ending "\n\r" plus new "\n" matches at old - 2.
        for (qint64 i = qMax<qint64>(0, old - 2); i < m_head.size(); ++i) {
            if (m_head.at(i) != '\n')
                continue;
            if (i + 1 < m_head.size() && m_head.at(i + 1) == '\n') {
                end = i + 2;
                break;
            }
            if (i + 2 < m_head.size() && m_head.at(i + 1) == '\r' && m_head.at(i + 2) == '\n') {
                end = i + 3;
                break;
            }
        }
        if (end < 0) {
            // A block longer than MaxHeadBytes fails whether or not its end has been seen.
            if (m_head.size() > MaxHeadBytes)
                fail();
            break;
        }
        if (end > MaxHeadBytes) {
            fail();
            break;
        }
        // Only the bytes up to the terminator are consumed. The rest of this call's data goes on
        // to the body, and its copy in m_head is cut off.
        const qint64 used = end - old;
        data += used;
        size -= used;
        m_head.truncate(end);
        // parseHead sets m_state. A state still at Head, after an interim response, makes the loop
        // read another head.
        parseHead();
    }
    return m_state;
}

HttpResponseReader::State HttpResponseReader::finish()
{
    // Closing before the head ended, or mid-body under length or chunked framing, is a failure.
    // Complete and Failed are returned unchanged.
    if (m_state == State::Head)
        fail();
    else if (m_state == State::Body)
        m_state = m_framing == Framing::UntilClose ? State::Complete : State::Failed;
    return m_state;
}

HttpResponseReader::State HttpResponseReader::parseHead()
{
    const QList<QByteArray> lines = m_head.split('\n');
    m_head.clear();
    const QByteArray statusLine = Trimmed(lines.value(0));
    // "HTTP/1.1 200 OK": the version, then three digits.
    if (!statusLine.startsWith("HTTP/1.") || statusLine.size() < 12 || statusLine.at(8) != ' ') {
        fail();
        return m_state;
    }
    const QByteArray code = statusLine.mid(9, 3);
    const qint64 status = ParseCount(code, 10);
    if (status < 100 || (statusLine.size() > 12 && statusLine.at(12) != ' ')) {
        fail();
        return m_state;
    }
    // Any version digit other than '0' takes the HTTP/1.1 keep-alive default.
    const bool http11 = statusLine.at(7) != '0';

    m_headers.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        if (Trimmed(line).isEmpty())
            continue;
        // A line starting with a blank continues the previous header's value, joined by one space.
        // A line with no name before a colon is ignored.
        if (IsBlank(line.at(0)) && !m_headers.isEmpty()) {   // a folded continuation
            m_headers.last().second += ' ' + Trimmed(line);
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        m_headers.append({Trimmed(line.left(colon)), Trimmed(line.mid(colon + 1))});
    }

    // An interim answer ("100 Continue") is followed by the real one.
    if (status < 200) {
        // A 101 ends the read as Failed. Other 1xx heads are discarded and m_state stays Head, so
        // the next head is read with m_status still 0.
        if (status == 101)
            fail();
        m_headers.clear();
        return m_state;
    }
    m_status = int(status);

    const QByteArray connection = header("Connection");
    m_keepAlive = http11 ? !HasToken(connection, "close") : HasToken(connection, "keep-alive");

    const QByteArray transferEncoding = header("Transfer-Encoding");
    const QByteArray length = header("Content-Length");
    // Precedence: 204 and 304 carry no body. Chunked as the last transfer coding wins over
    // Content-Length. Any other transfer coding, or no length at all, runs until the connection
    // closes.
    if (m_status == 204 || m_status == 304) {
        m_framing = Framing::None;
    } else if (!transferEncoding.isEmpty() && LastTokenIs(transferEncoding, "chunked")) {
        m_framing = Framing::Chunked;
        m_chunkStep = ChunkStep::Size;
    } else if (!transferEncoding.isEmpty()) {
        m_framing = Framing::UntilClose;
    } else if (!length.isEmpty()) {
        m_remaining = ParseCount(length, 10);
        for (const auto &h : m_headers) {   // differing lengths make the framing unknowable
            if (h.first.compare("Content-Length", Qt::CaseInsensitive) == 0 && ParseCount(h.second, 10) != m_remaining)
                m_remaining = -1;
        }
        // Also reached when a length is not plain decimal, since ParseCount gives -1.
        if (m_remaining < 0) {
            fail();
            return m_state;
        }
        m_framing = m_remaining > 0 ? Framing::Length : Framing::None;
    } else {
        m_framing = Framing::UntilClose;
    }
    // Keep-alive cannot hold when the connection's end marks the body's end.
    if (m_framing == Framing::UntilClose)
        m_keepAlive = false;

    // Only these exact values of the whole lower-cased header get a decoder. The body of any other
    // coding is kept as received.
    const QByteArray coding = header("Content-Encoding").toLower();
    if (coding == "gzip" || coding == "x-gzip")
        m_inflater = std::make_unique<Inflater>(Inflater::Kind::Gzip);
    else if (coding == "deflate")
        m_inflater = std::make_unique<Inflater>(Inflater::Kind::Deflate);

    m_state = m_framing == Framing::None ? State::Complete : State::Body;
    return m_state;
}

void HttpResponseReader::frame(const char *data, qint64 size)
{
    switch (m_framing) {
    case Framing::None:
        m_state = State::Complete;
        return;
    case Framing::UntilClose:
        deliver(data, size);
        return;
    case Framing::Length: {
        // Bytes beyond the declared length are not taken into the body.
        const qint64 n = std::min(size, m_remaining);
        m_remaining -= n;
        deliver(data, n);
        // The state check keeps a failure from the inflater from turning into Complete.
        if (m_remaining == 0 && m_state == State::Body)
            m_state = State::Complete;
        return;
    }
    case Framing::Chunked:
        break;
    }

    while (size > 0 && m_state == State::Body) {
        // Chunked framing cycles through Size, Data and DataEnd, then back to Size, until a zero
        // size leads to Trailer.
        if (m_chunkStep == ChunkStep::Data) {
            const qint64 n = std::min(size, m_remaining);
            deliver(data, n);
            data += n;
            size -= n;
            m_remaining -= n;
            if (m_remaining == 0)
                m_chunkStep = ChunkStep::DataEnd;
            continue;
        }
        // The other steps read whole lines.
        const char *newline = static_cast<const char *>(memchr(data, '\n', size_t(size)));
        const qint64 n = newline ? newline - data + 1 : size;
        // A size or trailer line longer than 4096 bytes in total, across feeds, fails. Without a
        // newline, the partial line waits in m_line.
        if (m_line.size() + n > 4096) {
            fail();
            return;
        }
        m_line.append(data, n);
        data += n;
        size -= n;
        if (!newline)
            continue;
        const QByteArray line = Trimmed(std::exchange(m_line, QByteArray()).chopped(1));
        switch (m_chunkStep) {
        case ChunkStep::Size: {
            const qsizetype semicolon = line.indexOf(';');
            // Extensions after ';' are ignored and the size is hex: "1a;name=x" gives a 26-byte
            // chunk.
            m_remaining = ParseCount(Trimmed(semicolon < 0 ? line : line.left(semicolon)), 16);
            if (m_remaining < 0)
                fail();
            else
                m_chunkStep = m_remaining == 0 ? ChunkStep::Trailer : ChunkStep::Data;
            break;
        }
        case ChunkStep::DataEnd:
            // Only the line end may follow a chunk's data. Anything else fails.
            if (!line.isEmpty())
                fail();
            m_chunkStep = ChunkStep::Size;
            break;
        case ChunkStep::Trailer:
            // Trailer header lines are skipped. The empty line after them completes the response.
            if (line.isEmpty())
                m_state = State::Complete;
            break;
        case ChunkStep::Data:
            break;
        }
    }
}

void HttpResponseReader::deliver(const char *data, qint64 size)
{
    // Bytes arriving after completion or failure are ignored.
    if (m_state != State::Body)
        return;
    if (m_inflater) {
        if (!m_inflater->run(data, size, m_body, m_maxBody)) {
            fail();
            return;
        }
        // The content itself is whole: what the framing still carries is no page.
        if (m_inflater->ended)
            m_state = State::Complete;
    } else {
        // Without a decoder, bytes beyond the cap are cut off.
        m_body.append(data, std::min(size, m_maxBody - m_body.size()));
    }
    // Reaching the cap completes the response even when the framing has more to come.
    if (m_body.size() >= m_maxBody)
        m_state = State::Complete;
}
