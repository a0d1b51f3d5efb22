#include "util/codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace Codepage {

namespace {

// Opening a converter costs more than converting a link: one of each per thread, its state
// reset before every use.
QStringDecoder &Decoder()
{
    thread_local QStringDecoder decoder("cp932");
    decoder.resetState();
    return decoder;
}

QStringEncoder &Encoder()
{
    thread_local QStringEncoder encoder("cp932");
    encoder.resetState();
    return encoder;
}

// Most of what passes through here (links, records) is ASCII, which the code page maps
// onto ASCII, though not quite as it is (the converter's table swaps a few control
// characters): the mapping is read from the converter once and applied as a table.
struct AsciiTable
{
    bool usable = false;
    char16_t toText[128] = {};
    char toByte[128] = {};
};

const AsciiTable &Ascii()
{
    static const AsciiTable table = [] {
        AsciiTable t;
        QByteArray bytes(128, '\0');
        for (int i = 0; i < 128; ++i)
            bytes[i] = char(i);
        QStringDecoder decoder("cp932");
        QStringEncoder encoder("cp932");
        const QString text = decoder.decode(bytes);
        if (text.size() != 128 || QByteArray(encoder.encode(text)) != bytes)
            return t;
        for (int i = 0; i < 128; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c >= 128)
                return t;
            t.toText[i] = c;
            t.toByte[c] = char(i);
        }
        t.usable = true;
        return t;
    }();
    return table;
}

} // namespace

QString FromCp932(const QByteArray &bytes)
{
    const AsciiTable &ascii = Ascii();
    if (ascii.usable && QtPrivate::isAscii(QLatin1StringView(bytes))) {
        QString text(bytes.size(), Qt::Uninitialized);
        char16_t *out = reinterpret_cast<char16_t *>(text.data());
        for (qsizetype i = 0; i < bytes.size(); ++i)
            out[i] = ascii.toText[uchar(bytes.at(i))];
        return text;
    }
    return Decoder().decode(bytes);
}

QByteArray ToCp932(const QString &text)
{
    const AsciiTable &ascii = Ascii();
    if (ascii.usable && QtPrivate::isAscii(QStringView(text))) {
        QByteArray bytes(text.size(), Qt::Uninitialized);
        const char16_t *in = reinterpret_cast<const char16_t *>(text.constData());
        for (qsizetype i = 0; i < text.size(); ++i)
            bytes[i] = ascii.toByte[in[i]];
        return bytes;
    }
    return Encoder().encode(text);
}

QByteArray ToCp932Fixed(const QString &text, int maxBytes)
{
    QByteArray all = ToCp932(text);
    if (all.size() <= maxBytes)
        return all;
    // Walk character by character so that the cut falls between characters.
    QByteArray out;
    out.reserve(maxBytes);
    QStringEncoder encoder("cp932");
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QByteArray one = encoder.encode(QStringView(text).mid(i, len));
        if (out.size() + one.size() > maxBytes) {
            while (out.size() < maxBytes)
                out.append(' ');
            break;
        }
        out.append(one);
        i += len - 1;
    }
    return out;
}

} // namespace Codepage
