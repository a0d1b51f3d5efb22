#pragma once
#include <QString>
#include <optional>

// Numbers read from text the way the settings file and the windows' number boxes have
// always been read.
namespace VbNum {
// The number at the start of the text: blanks, tabs and line feeds are skipped wherever
// they stand, reading stops at the first character that cannot continue the number,
// &H and &O introduce hexadecimal and octal digits; no number gives 0.
double Val(const QString &text);
// The whole text (blanks around it allowed) as a number, or nothing when it is not one:
// the conversion that a number box's text undergoes when a procedure uses it as a number.
std::optional<double> ToNumber(const QString &text);
// Rounds to the nearest whole number, halves to the even neighbour.
double RoundHalfEven(double value);
// A number box read as a whole number (ToNumber, then RoundHalfEven), or nothing when it
// holds no number or one beyond int.
std::optional<int> WholeNumber(const QString &text);
// The shortest decimal text of a number: 2 gives "2", two and a half "2.5".
QString ShortestText(double value);
} // namespace VbNum
