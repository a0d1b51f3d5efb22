// Kanji code detection and the conversions on arbitrary page bytes.
#include "fuzz_support.h"

#include "fetch/lib_sjis.h"

using FuzzSupport::Check;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Not NUL-terminated: a read past the page's last byte is caught.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    const QString code = Lib_sjis::KanjiCode(bytes);
    Check(code == u"SJIS" || code == u"EUC" || code == u"JIS" || code == u"UTF8" || code == u"x",
          "KanjiCode names a known code");

    const QString text = Lib_sjis::ToSjis(bytes);
    // No converter makes more than two characters of a byte, plus a final line end.
    Check(text.size() <= 2 * bytes.size() + 2, "ToSjis output bounded by the input");
    Check(Lib_sjis::ToSjis(bytes) == text, "ToSjis gives the same text twice");
    if (bytes.isEmpty())
        Check(text.isEmpty(), "no bytes, no text");

    // Every converter must cope with bytes that are not in its code.
    Check(Lib_sjis::SjisToText(bytes).size() <= 2 * bytes.size() + 2, "SjisToText bounded");
    Check(Lib_sjis::JisToSjis(bytes).size() <= bytes.size(), "JisToSjis bounded");
    Check(Lib_sjis::EucToSjis(bytes).size() <= bytes.size(), "EucToSjis bounded");
    const unsigned char r = Lib_sjis::ScanKanji(bytes);
    (void)r;

    // LeftOf: the text before a mark taken from the page's first bytes.
    const qsizetype cut = size ? qsizetype(data[0] % 8) : 0;
    const QString mark = QString::fromLatin1(bytes.left(cut));
    const QString left = Lib_sjis::LeftOf(text, mark);
    Check(text.startsWith(left), "LeftOf is a prefix of its text");
    if (mark.isEmpty())
        Check(left.isEmpty(), "LeftOf of an empty mark is empty");
    return 0;
}
