/*
 * Reads numbers from text with one scanner, Scan, which returns both the value and how many
 * characters it used. Val keeps only the value, so trailing text is ignored. ToNumber trims the
 * text, rejects inner blanks and requires Scan to use all of it. WholeNumber rounds that half to
 * even and checks that it fits an int.
 */
#include "util/vbnum.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

namespace VbNum {

namespace {
bool IsSkipped(QChar c)
{
    // Only space, tab and line feed are skipped; a carriage return ends a number.
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
}

// Reads a number from the start of text; consumed is the number of characters used.
double Scan(const QString &text, qsizetype *consumed)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skip = [&] {
        while (i < n && IsSkipped(text.at(i)))
            ++i;
    };
    skip();
    if (i + 1 < n && text.at(i) == QLatin1Char('&')) {
        const QChar kind = text.at(i + 1).toUpper();
        // Any character after & other than H or O gives base 0, and the decimal path then stops at
        // the & itself, giving 0.
        const int base = kind == QLatin1Char('H') ? 16 : kind == QLatin1Char('O') ? 8 : 0;
        if (base) {
            i += 2;
            qint64 value = 0;
            bool any = false;
            for (; i < n; ++i) {
                const QChar c = text.at(i);
                if (IsSkipped(c))
                    continue;
                const int d = c.isDigit() ? c.digitValue()
                              : (base == 16 && c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F'))
                                    ? c.toUpper().unicode() - 'A' + 10 : -1;
                if (d < 0 || d >= base)
                    break;
                // Beyond 2 to the 40th, further digits are still consumed but no longer added,
                // which keeps value from overflowing.
                if (value < (qint64(1) << 40))
                    value = value * base + d;
                any = true;
            }
            if (consumed)
                *consumed = i;
            if (!any)
                return 0;
            // Up to 16 bits the runtime yields a signed Integer, up to 32 bits a signed Long.
            if (value <= 0xFFFF)
                return double(qint16(quint16(value)));
            return double(qint32(quint32(value)));
        }
    }
    std::string digits;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        digits += char(text.at(i).unicode());
        ++i;
        skip();
    }
    bool anyDigit = false;
    bool seenDot = false;
    // lastGood marks the end of the last digit or dot, so blanks skipped after them are not
    // counted as used: "12 x" uses 2.
    qsizetype lastGood = i;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (IsSkipped(c))
            continue;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits += char(c.unicode());
            anyDigit = true;
            lastGood = i + 1;
        } else if (c == QLatin1Char('.') && !seenDot) {
            digits += '.';
            seenDot = true;
            lastGood = i + 1;
        } else {
            break;
        }
    }
    if (anyDigit && i < n) {
        const QChar e = text.at(i).toUpper();
        // D is accepted as an exponent letter like E, so "1D3" gives 1000. "5E" has no exponent
        // digits, so it gives 5 and leaves the E unused.
        if (e == QLatin1Char('E') || e == QLatin1Char('D')) {
            qsizetype j = i + 1;
            std::string exp = "e";
            while (j < n && IsSkipped(text.at(j)))
                ++j;
            if (j < n && (text.at(j) == QLatin1Char('+') || text.at(j) == QLatin1Char('-')))
                exp += char(text.at(j++).unicode());
            bool expDigit = false;
            for (; j < n; ++j) {
                const QChar c = text.at(j);
                if (IsSkipped(c))
                    continue;
                if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                    break;
                exp += char(c.unicode());
                expDigit = true;
            }
            if (expDigit) {
                digits += exp;
                lastGood = j;
            }
        }
    }
    if (consumed)
        *consumed = anyDigit ? lastGood : 0;
    if (!anyDigit)
        return 0;
    const double v = std::strtod(digits.c_str(), nullptr);
    // An overflowing value such as "1E999" yields 0 instead of infinity.
    return std::isfinite(v) ? v : 0;
}
} // namespace

double Val(const QString &text)
{
    return Scan(text, nullptr);
}

std::optional<double> ToNumber(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Blanks inside a number are not allowed here, unlike Val.
    for (QChar c : t)
        if (IsSkipped(c))
            return std::nullopt;
    qsizetype consumed = 0;
    const double v = Scan(t, &consumed);
    // "12abc" uses only 2 of its 5 characters, so it is not a number.
    if (consumed != t.size())
        return std::nullopt;
    return v;
}

double RoundHalfEven(double value)
{
    // So 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
    return std::nearbyint(value); // the default rounding mode rounds halves to even
}

std::optional<int> WholeNumber(const QString &text)
{
    const std::optional<double> v = ToNumber(text);
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    const double r = RoundHalfEven(*v);
    // The range is checked before the cast because converting an out-of-range double to int is
    // undefined; 2147483648 gives nothing.
    if (r < double(INT_MIN) || r > double(INT_MAX))
        return std::nullopt;
    return int(r);
}

QString ShortestText(double value)
{
    // This also catches negative zero, which compares equal to 0.
    if (value == 0)
        return QStringLiteral("0");
    // Fifteen significant digits with trailing zeros dropped, so 0.1 gives "0.1" rather than its
    // longer binary expansion.
    return QString::number(value, 'g', 15);
}

} // namespace VbNum
