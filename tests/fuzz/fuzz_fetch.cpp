// What the fetch makes of a delivered body and its type: the fetch window's reading of
// arbitrary bytes with any piece count, and the text/non-text classification of any
// Content-Type value.
#include "fuzz_support.h"

#include "fetch/fetch_result.h"
#include "fetch/page_text.h"

using FuzzSupport::Check;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // First byte: the piece count (-8 to 247); second: how many following bytes are a
    // Content-Type value.
    const int pieces = int(data[0]) - 8;
    const qsizetype typeLength = qMin<qsizetype>(data[1], qsizetype(size) - 2);
    const QByteArray type(reinterpret_cast<const char *>(data) + 2, typeLength);
    const QByteArray body(reinterpret_cast<const char *>(data) + 2 + typeLength, qsizetype(size) - 2 - typeLength);

    const bool text = Fetch::IsTextType(type);
    Check(text == Fetch::IsTextType(type.toUpper()), "the type is read without regard to case");
    Check(text == Fetch::IsTextType(type + "; charset=x"), "parameters do not change the type");

    const Fetch::Page page = Fetch::ReadPage(body, pieces);
    const qint64 limit = qint64(qMax(1, pieces)) * 1024;
    Check(page.bytes <= qMin<qint64>(body.size(), limit), "no more bytes read than the body and the pieces hold");
    Check(page.bytes == 0 ? page.kanjiCode.isEmpty() && page.html.isEmpty() : !page.kanjiCode.isEmpty(),
          "a code is named exactly when something was read");
    Check(body.contains('\0') || pieces < 1 || body.size() > limit || page.bytes == body.size()
              || page.bytes % 1024 == 0,
          "reading stops only at a piece boundary");
    Check(Fetch::ReadPage(body, pieces).html == page.html, "the same body reads the same");
    return 0;
}
