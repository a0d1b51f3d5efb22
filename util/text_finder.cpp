#include "util/text_finder.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr char Mark = '\x01';
} // namespace

void TextFinder::setText(const QString &text)
{
    m_text = text;
    m_bytes.clear();
    m_marks.clear();
    m_extra.clear();
    m_packed = true;
    m_bytes.reserve(text.size());
    qsizetype removed = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const char16_t c = text.at(i).unicode();
        if (c > 0xff || c == char16_t(Mark)) {
            m_packed = false;
            break;
        }
        if (c == u' ' && i + 1 < n && text.at(i + 1) == u' ') {
            qsizetype run = 2;
            while (i + run < n && text.at(i + run) == u' ')
                ++run;
            removed += run - 1;
            m_marks.push_back(m_bytes.size());
            m_extra.push_back(removed);
            m_bytes.append(Mark);
            i += run;
            continue;
        }
        m_bytes.append(char(c));
        ++i;
    }
    if (!m_packed) {
        m_bytes = QByteArray();
        m_marks.clear();
        m_extra.clear();
    }
}

qsizetype TextFinder::indexOf(const QString &needle) const
{
    // A needle that could meet a run of blanks partly is looked for in the text itself.
    if (!m_packed || needle.isEmpty() || needle.startsWith(u' ') || needle.endsWith(u' ')
        || needle.contains(QLatin1String("  ")))
        return m_text.indexOf(needle);
    QByteArray bytes;
    bytes.reserve(needle.size());
    for (const QChar c : needle) {
        // Characters the text cannot hold cannot be found in it.
        if (c.unicode() > 0xff || c.unicode() == uchar(Mark))
            return -1;
        bytes.append(char(c.unicode()));
    }
    const void *hit = memmem(m_bytes.constData(), size_t(m_bytes.size()), bytes.constData(), size_t(bytes.size()));
    if (!hit)
        return -1;
    const qsizetype at = static_cast<const char *>(hit) - m_bytes.constData();
    // Blanks removed before the hit: those of every Mark in front of it.
    const auto before = std::lower_bound(m_marks.begin(), m_marks.end(), at) - m_marks.begin();
    return at + (before > 0 ? m_extra[size_t(before - 1)] : 0);
}
