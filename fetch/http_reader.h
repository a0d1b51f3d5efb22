#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>

#include <memory>

// Reads one HTTP/1.x response from the bytes of a connection, as they arrive: the status
// line and header block, then the body undone from its transfer framing (length, chunks
// or the end of the connection) and its content coding (gzip, deflate).
//
// Nothing grows without bound: the header block is refused past a fixed size, and the
// body is only produced (and inflated) up to the limit the caller gives.
class HttpResponseReader
{
public:
    enum class State {
        Head,       // reading the status line and header block
        Body,       // the header block is complete; body bytes may follow
        Complete,   // the body ended as its framing says (or the limit was reached)
        Failed,     // a malformed or broken response
    };

    HttpResponseReader();
    ~HttpResponseReader();
    HttpResponseReader(const HttpResponseReader &) = delete;
    HttpResponseReader &operator=(const HttpResponseReader &) = delete;

    // Starts over for a new response. Body bytes beyond maxBody are never produced.
    void reset(qint64 maxBody);

    // Takes the next bytes received. Body bytes are appended to body() until it holds
    // maxBody bytes, which completes the response.
    State feed(const char *data, qint64 size);
    // The connection ended. A body framed by the end of the connection is complete; any
    // other response still open is broken.
    State finish();

    State state() const { return m_state; }
    int status() const { return m_status; }
    // The first header of that name (any letter case), its value without outer blanks.
    QByteArray header(const QByteArray &name) const;
    // True when the server leaves the connection open for another request.
    bool keepAlive() const { return m_keepAlive; }
    const QByteArray &body() const { return m_body; }
    QByteArray takeBody();

    static constexpr qint64 MaxHeadBytes = 65536;

private:
    enum class Framing { None, Length, Chunked, UntilClose };
    enum class ChunkStep { Size, Data, DataEnd, Trailer };

    State parseHead();
    void deliver(const char *data, qint64 size);
    void frame(const char *data, qint64 size);
    void fail() { m_state = State::Failed; }

    struct Inflater;

    State m_state = State::Head;
    QByteArray m_head;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    QByteArray m_body;
    qint64 m_maxBody = 0;
    int m_status = 0;
    bool m_keepAlive = false;
    Framing m_framing = Framing::None;
    qint64 m_remaining = 0;   // body bytes left of Content-Length, or of the current chunk
    ChunkStep m_chunkStep = ChunkStep::Size;
    QByteArray m_line;        // a chunk-size or trailer line being collected
    std::unique_ptr<Inflater> m_inflater;
};
