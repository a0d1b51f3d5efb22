#include "util/codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace Codepage {

QString FromCp932(const QByteArray &bytes)
{
    QStringDecoder decoder("cp932");
    return decoder.decode(bytes);
}

QByteArray ToCp932(const QString &text)
{
    QStringEncoder encoder("cp932");
    return encoder.encode(text);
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
