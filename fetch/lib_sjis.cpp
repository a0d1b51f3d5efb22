#include "fetch/lib_sjis.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <memory>

namespace Lib_sjis {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

inline bool IsLead(uchar b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Code page 932 as lookup tables, built once from Qt's converter: one decoder call per
// byte pair at start-up instead of one per character of every page.
struct Cp932Tables
{
    char16_t single[256];   // 0: the byte is no character on its own
    char16_t pair[65536];   // index (lead << 8) | trail; 0: the pair is no character
    char16_t jis[16384];    // index (j1 << 7) | j2 of a JIS pair through the arithmetic below
};

int JisToSjisCode(int j1, int j2)
{
    int t2 = (j1 & 1) ? j2 + 0x1F : j2 + 0x7D;
    if (t2 >= 0x7F)
        ++t2;
    int t1 = (j1 - 0x21) / 2 + 0x81;
    if (t1 >= 0xA0)
        t1 += 0x40;
    return (t1 << 8) | t2;
}

const Cp932Tables &Tables()
{
    static const std::unique_ptr<Cp932Tables> tables = [] {
        auto t = std::make_unique<Cp932Tables>();
        std::memset(t.get(), 0, sizeof(Cp932Tables));
        QStringDecoder decoder("cp932", QStringConverter::Flag::Stateless);
        // ICU marks unmapped bytes with SUB (0x1A) rather than U+FFFD.
        auto accept = [](const QString &s) {
            return s.size() == 1 && s.at(0).unicode() != 0xFFFD && s.at(0).unicode() != 0x1A;
        };
        for (int b = 0; b < 0x80; ++b)
            t->single[b] = char16_t(b);
        for (int b = 0x80; b < 0x100; ++b) {
            if (IsLead(uchar(b)))
                continue;
            const char c = char(b);
            const QString s = decoder.decode(QByteArrayView(&c, 1));
            if (accept(s))
                t->single[b] = s.at(0).unicode();
        }
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!IsLead(uchar(lead)))
                continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail == 0x7F)
                    continue;
                const char p[2] = {char(lead), char(trail)};
                const QString s = decoder.decode(QByteArrayView(p, 2));
                if (accept(s))
                    t->pair[(lead << 8) | trail] = s.at(0).unicode();
            }
        }
        for (int j1 = 0x21; j1 <= 0x7E; ++j1) {
            for (int j2 = 0x21; j2 <= 0x7E; ++j2)
                t->jis[(j1 << 7) | j2] = t->pair[JisToSjisCode(j1, j2)];
        }
        return t;
    }();
    return *tables;
}

// Full-width forms of the half-width katakana 0xA1..0xDF.
constexpr char16_t kWide[63] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2,                         // A1-A6
    0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5, 0x30E7, 0x30C3, // A7-AF
    0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA,                         // B0-B5
    0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3,                                 // B6-BA
    0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD,                                 // BB-BF
    0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8,                                 // C0-C4
    0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE,                                 // C5-C9
    0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB,                                 // CA-CE
    0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2,                                 // CF-D3
    0x30E4, 0x30E6, 0x30E8,                                                 // D4-D6
    0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED,                                 // D7-DB
    0x30EF, 0x30F3, 0x309B, 0x309C,                                         // DC-DF
};

inline char16_t WideOf(uchar b)
{
    if (b >= 0xA1 && b <= 0xDF)
        return kWide[b - 0xA1];
    const char16_t s = Tables().single[b];
    return s ? s : kReplacement;
}

// Writes the full-width form of a half-width katakana, joined with a following voiced
// (0xDE) or semi-voiced (0xDF) mark where such a katakana exists in code page 932;
// mark is 0 when none follows. Returns the number of characters written.
inline int Widen(uchar kana, uchar mark, char16_t *out)
{
    if (mark == 0xDE) {
        if ((kana >= 0xB6 && kana <= 0xC4) || (kana >= 0xCA && kana <= 0xCE)) {
            out[0] = char16_t(kWide[kana - 0xA1] + 1);
            return 1;
        }
        if (kana == 0xB3) {
            out[0] = 0x30F4;   // ヴ
            return 1;
        }
    } else if (mark == 0xDF && kana >= 0xCA && kana <= 0xCE) {
        out[0] = char16_t(kWide[kana - 0xA1] + 2);
        return 1;
    }
    out[0] = WideOf(kana);
    if (!mark)
        return 1;
    out[1] = WideOf(mark);
    return 2;
}

// Code page 932 character of the JIS pair j1 j2 (both 0x21..0x7E), or 0.
inline char16_t JisPair(const Cp932Tables &t, int j1, int j2)
{
    return t.jis[(j1 << 7) | j2];
}

// Length of the run of ASCII bytes at b[i..size), eight at a time.
inline qsizetype AsciiRun(const uchar *b, qsizetype i, qsizetype size)
{
    const qsizetype start = i;
    while (i + 8 <= size) {
        quint64 w;
        std::memcpy(&w, b + i, 8);
        if (w & 0x8080808080808080ULL)
            break;
        i += 8;
    }
    while (i < size && b[i] < 0x80)
        ++i;
    return i - start;
}

inline bool InJis(int b) { return b >= 0x21 && b <= 0x7E; }
inline bool InEuc(int b) { return b >= 0xA1 && b <= 0xFE; }

// Output buffer written through a raw pointer: the converters are byte loops.
class Out
{
public:
    explicit Out(qsizetype capacity) : m_text(capacity, Qt::Uninitialized)
    {
        m_p = reinterpret_cast<char16_t *>(m_text.data());
        m_begin = m_p;
    }
    void put(char16_t c) { *m_p++ = c; }
    void widen(uchar kana, uchar mark) { m_p += Widen(kana, mark, m_p); }
    qsizetype size() const { return m_p - m_begin; }
    bool endsWithCrLf() const { return size() >= 2 && m_p[-2] == u'\r' && m_p[-1] == u'\n'; }
    QString take()
    {
        m_text.truncate(size());
        return std::move(m_text);
    }

private:
    QString m_text;
    char16_t *m_p = nullptr;
    char16_t *m_begin = nullptr;
};


// Valid UTF-8 (an incomplete last character allowed, since a read limit can cut one),
// and whether it holds any multi-byte sequence.
bool IsUtf8(const uchar *b, qsizetype size, bool *multiByte)
{
    *multiByte = false;
    qsizetype i = 0;
    while (i < size) {
        const uchar c = b[i];
        if (c < 0x80) {
            i += AsciiRun(b, i, size);
            continue;
        }
        // The common case of Japanese text: a three-byte sequence with no special range.
        if (c >= 0xE1 && c != 0xED && c <= 0xEF && i + 2 < size) {
            if ((b[i + 1] & 0xC0) != 0x80 || (b[i + 2] & 0xC0) != 0x80)
                return false;
            *multiByte = true;
            i += 3;
            continue;
        }
        int len;
        uchar lo = 0x80, hi = 0xBF;   // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        for (int k = 1; k < len; ++k) {
            if (i + k >= size)
                break;   // cut at the end
            const uchar t = b[i + k];
            if (k == 1 ? (t < lo || t > hi) : (t < 0x80 || t > 0xBF))
                return false;
        }
        *multiByte = true;
        i += len;
    }
    return true;
}

bool IsEucJp(const uchar *b, qsizetype size)
{
    qsizetype i = 0;
    while (i < size) {
        const uchar c = b[i];
        if (c < 0x80) {
            i += AsciiRun(b, i, size);
        } else if (c == 0x8E) {
            if (i + 1 < size && !(b[i + 1] >= 0xA1 && b[i + 1] <= 0xDF))
                return false;
            i += 2;
        } else if (c == 0x8F) {
            if ((i + 1 < size && !InEuc(b[i + 1])) || (i + 2 < size && !InEuc(b[i + 2])))
                return false;
            i += 3;
        } else if (InEuc(c)) {
            if (i + 1 < size && !InEuc(b[i + 1]))
                return false;
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

bool IsCp932(const uchar *b, qsizetype size)
{
    const Cp932Tables &t = Tables();
    qsizetype i = 0;
    while (i < size) {
        const uchar c = b[i];
        if (c < 0x80) {
            i += AsciiRun(b, i, size);
        } else if (c >= 0xA1 && c <= 0xDF) {
            ++i;
        } else if (IsLead(c)) {
            if (i + 1 < size && !t.pair[(c << 8) | b[i + 1]])
                return false;
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

enum class Code { X, Jis, Sjis, Euc, Utf8 };

// settleEuc false leaves a tentative EUC unchecked, for a caller that checks it more cheaply.
Code Detect(const QByteArray &bytes, bool settleEuc = true)
{
    if (bytes.size() < 4)
        return Code::X;
    const unsigned char r = ScanKanji(bytes);
    if (r == 16 || r == 32 || r == 64 || r == 128)
        return Code::Jis;
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    bool multiByte = false;
    if (IsUtf8(b, bytes.size(), &multiByte) && multiByte)
        return Code::Utf8;
    Code code = Code::X;
    if (r & 1)
        code = Code::X;
    if (r & 2)
        code = Code::Sjis;
    if (r & (4 | 8))
        code = Code::Euc;
    // A pair that fits both codes makes the scan say EUC; a Shift_JIS page starting with
    // such a pair (写, or half-width katakana) would be garbled, so the page as a whole decides.
    if (settleEuc && code == Code::Euc && !IsEucJp(b, bytes.size()) && IsCp932(b, bytes.size()))
        code = Code::Sjis;
    return code;
}

QString Utf8ToText(const QByteArray &bytes)
{
    QByteArrayView v(bytes);
    if (v.startsWith("\xEF\xBB\xBF"))
        v = v.sliced(3);
    return QString::fromUtf8(v);
}

} // namespace

unsigned char ScanKanji(const QByteArray &input)
{
    const QByteArray &bytes = input;
    const qsizetype n = bytes.size() - 1;
    if (n < 3)
        return 0;
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    for (qsizetype i = 0; i <= n - 3; ++i) {
        const uchar c = b[i];
        if (c < 0x80) {
            if (c != 0x1B)
                continue;
            if (b[i + 1] == '$' && b[i + 2] == 'B')
                return 16;
            if (b[i + 1] == '$' && b[i + 2] == '@')
                return 32;
            if (b[i + 1] == '(' && b[i + 2] == 'J')
                return 64;
            if (b[i + 1] == '(' && b[i + 2] == 'B')
                return 128;
            continue;
        }
        const uchar d = b[i + 1];
        unsigned char r = 0;
        if (c >= 0xA0 && c <= 0xDF)
            r |= 1;
        if (IsLead(c) && d >= 0x40 && d <= 0xFC && d != 0x7F)
            r |= 2;
        if (c == 0x8E && d >= 0xA0 && d <= 0xDF)
            r |= 4;
        if (InEuc(c) && InEuc(d))
            r |= 8;
        if (r)
            return r;
    }
    return 0;
}

QString KanjiCode(const QByteArray &bytes)
{
    switch (Detect(bytes)) {
    case Code::Jis: return QStringLiteral("JIS");
    case Code::Sjis: return QStringLiteral("SJIS");
    case Code::Euc: return QStringLiteral("EUC");
    case Code::Utf8: return QStringLiteral("UTF8");
    case Code::X: break;
    }
    return QStringLiteral("x");
}

QString ToSjis(const QByteArray &input)
{
    const QByteArray bytes = input;
    switch (Detect(bytes, false)) {
    case Code::Sjis: return SjisToText(bytes);
    case Code::Euc: {
        // Bytes that are not valid EUC-JP always leave a replacement character, so only
        // then is the page checked as a whole (as KanjiCode does).
        QString text = EucToSjis(bytes);
        if (!text.contains(QChar(kReplacement)))
            return text;
        const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
        if (!IsEucJp(b, bytes.size()) && IsCp932(b, bytes.size()))
            return SjisToText(bytes);
        return text;
    }
    case Code::Utf8: return Utf8ToText(bytes);
    case Code::Jis:
    case Code::X: break;
    }
    return JisToSjis(bytes);
}

bool ToSjisIsEmpty(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return true;
    if (Detect(bytes, false) == Code::Sjis)
        return false;
    return ToSjis(bytes).isEmpty();
}

QString SjisToText(const QByteArray &input)
{
    const QByteArray bytes = input;
    const qsizetype size = bytes.size();
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    const Cp932Tables &t = Tables();
    // A lone CR grows to CR LF, and a final CR LF may be added.
    Out out(2 * size + 2);
    qsizetype i = 0;
    while (i < size) {
        // Most of a page is ASCII: copied a run at a time, up to the next CR or 8-bit byte.
        const qsizetype stop = qMin(size, i + 4096);
        while (i < stop && b[i] < 0x80 && b[i] != '\r')
            out.put(b[i++]);
        if (i == stop)
            continue;
        const uchar c = b[i];
        if (c < 0x80) {
            if (c == '\r') {
                out.put(u'\r');
                out.put(u'\n');
                ++i;
                if (i < size && b[i] == '\n')
                    ++i;
            } else {
                out.put(c);
                ++i;
            }
            continue;
        }
        if (IsLead(c) && i + 1 < size) {
            if (const char16_t ch = t.pair[(c << 8) | b[i + 1]]) {
                out.put(ch);
                i += 2;
                continue;
            }
        }
        // A byte that starts no valid pair stands alone, so the byte after it is kept.
        const char16_t s = t.single[c];
        out.put(s ? s : kReplacement);
        ++i;
    }
    if (out.size() > 0 && !out.endsWithCrLf()) {
        out.put(u'\r');
        out.put(u'\n');
    }
    return out.take();
}

QString JisToSjis(const QByteArray &input)
{
    const QByteArray bytes = input;
    const qsizetype size = bytes.size();
    const qsizetype n = size - 1;
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    const Cp932Tables &t = Tables();
    Out out(size);
    bool kanji = false;
    qsizetype i = 0;
    while (i <= n - 1) {
        if (b[i] == 0x1B && i + 2 <= n) {
            if (b[i + 1] == '$' && b[i + 2] == 'B') {
                kanji = true;
                i += 3;
                continue;
            }
            if (b[i + 1] == '(' && (b[i + 2] == 'J' || b[i + 2] == 'B')) {
                kanji = false;
                i += 3;
                continue;
            }
        }
        const uchar c1 = b[i];
        const uchar c2 = b[i + 1];
        if (kanji) {
            if (c1 <= 0x20) {   // control bytes and blanks pass through
                out.put(c1);
                ++i;
            } else if (InJis(c1) && InJis(c2)) {
                const char16_t ch = JisPair(t, c1, c2);
                out.put(ch ? ch : kReplacement);
                i += 2;
            } else {
                out.put(kReplacement);
                ++i;
            }
            continue;
        }
        if (c1 < 0x80) {
            out.put(c1);
            ++i;
        } else if (c1 >= 0xA0 && c1 <= 0xDF) {
            if (c2 == 0xDE || c2 == 0xDF) {
                out.widen(c1, c2);
                i += 2;
            } else {
                out.widen(c1, 0);
                ++i;
            }
        } else if (const char16_t ch = IsLead(c1) ? t.pair[(c1 << 8) | c2] : 0) {
            out.put(ch);
            i += 2;
        } else {
            const char16_t s = t.single[c1];
            out.put(s ? s : kReplacement);
            ++i;
        }
    }
    if (i == n) {
        const uchar c = b[n];
        if (c >= 0xA0 && c <= 0xDF) {
            out.widen(c, 0);
        } else {
            const char16_t s = t.single[c];
            out.put(s ? s : kReplacement);
        }
    }
    return out.take();
}

QString EucToSjis(const QByteArray &input)
{
    const QByteArray bytes = input;
    const qsizetype size = bytes.size();
    const qsizetype n = size - 1;
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    const Cp932Tables &t = Tables();
    Out out(size);
    qsizetype i = 0;
    while (i <= n - 1) {
        const uchar c1 = b[i];
        const uchar c2 = b[i + 1];
        if (c1 < 0x80) {
            out.put(c1);
            ++i;
        } else if (c1 == 0x8E && c2 >= 0xA0 && c2 <= 0xDF) {
            // The voiced mark arrives as its own 0x8E pair.
            if (i + 2 < n && b[i + 2] == 0x8E && (b[i + 3] == 0xDE || b[i + 3] == 0xDF)) {
                out.widen(c2, b[i + 3]);
                i += 4;
            } else {
                out.widen(c2, 0);
                i += 2;
            }
        } else if (c1 == 0x8F && i + 2 <= n && InEuc(c2) && InEuc(b[i + 2])) {
            out.put(kReplacement);   // JIS X 0212 has no code page 932 form
            i += 3;
        } else if (InEuc(c1) && InEuc(c2)) {
            const char16_t ch = JisPair(t, c1 & 0x7F, c2 & 0x7F);
            out.put(ch ? ch : kReplacement);
            i += 2;
        } else {
            out.put(kReplacement);
            ++i;
        }
    }
    if (i == n) {
        // An 8-bit byte here is a character cut short.
        const uchar c = b[n];
        out.put(c < 0x80 ? char16_t(c) : kReplacement);
    }
    return out.take();
}

} // namespace Lib_sjis
