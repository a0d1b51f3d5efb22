/*
 * Makes harvested links safe to store. CleanLink returns its input untouched when it finds no
 * control character, and otherwise rebuilds it. CleanLinks applies CleanLink to each CR
 * LF-terminated line of a list.
 */
#include "util/urltext.h"
#include "util/lib_string.h"

namespace UrlText {

QString CleanLink(const QString &link)
{
    bool clean = true;
    for (QChar c : link) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            clean = false;
            break;
        }
    }
    if (clean)
        return link;
    QString out;
    out.reserve(link.size() + 8);
    for (QChar c : link) {
        const char16_t u = c.unicode();
        if (u == u'\t' || u == u'\r' || u == u'\n')
            continue;
        if (u < 0x20 || u == 0x7F)
            out += QStringLiteral("%%1").arg(int(u), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

QString CleanLinks(const QString &list)
{
    QString out;
    out.reserve(list.size());
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = Lib_string::FindCrLf(list, start);
        if (end < 0) {
            // The unterminated tail is appended uncleaned; after a final CR LF it is empty.
            out += QStringView(list).mid(start);
            return out;
        }
        out += CleanLink(list.mid(start, end - start));
        out += QLatin1String("\r\n");
        start = end + 2;
    }
}

} // namespace UrlText
