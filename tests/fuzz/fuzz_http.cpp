// The HTTP response reader on arbitrary bytes from a server, cut into pieces at places the
// input chooses.
#include "fuzz_support.h"

#include "fetch/http_reader.h"

using FuzzSupport::Check;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    // First byte: the piece size; second: the body limit in kilobytes (0 to 255).
    const qint64 piece = data[0] % 64 + 1;
    const qint64 limit = qint64(data[1]) * 1024;
    const char *bytes = reinterpret_cast<const char *>(data) + 2;
    const qint64 length = qint64(size) - 2;

    HttpResponseReader reader;
    reader.reset(limit);
    using State = HttpResponseReader::State;
    State state = State::Head;
    for (qint64 at = 0; at < length && (state == State::Head || state == State::Body); at += piece) {
        state = reader.feed(bytes + at, qMin(piece, length - at));
        Check(reader.body().size() <= limit, "body within the limit");
    }
    const bool open = state == State::Head || state == State::Body;
    state = reader.finish();
    Check(state == State::Complete || state == State::Failed, "finished response is complete or failed");
    Check(reader.body().size() <= limit, "body within the limit after the end");
    if (state == State::Complete)
        Check(reader.status() >= 200 && reader.status() <= 999, "a complete response has a final status");
    if (!open)
        Check(reader.finish() == state, "the end changes nothing after completion");
    // Feeding after the end changes nothing either.
    const qsizetype before = reader.body().size();
    reader.feed(bytes, length);
    Check(reader.body().size() == before, "no body after the end");
    return 0;
}
