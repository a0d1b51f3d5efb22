#pragma once
#include <QString>
#include <optional>

// HTML and URL helpers, and the run-rule entry of the rule engine.
namespace Lib_ripHTML {

// Sets the given fields of the rule window object (absent ones stay), runs the rule named
// in Cmd1 and returns the output. Creates and loads the object first when needed.
QString RunRule(std::optional<QString> rule = std::nullopt,
                std::optional<QString> pageUrl = std::nullopt,
                std::optional<QString> input = std::nullopt,
                std::optional<QString> output = std::nullopt);

QString LinesContaining(const QString &list, const QString &word);
QString ExtractBetween(const QString &text, const QString &startMarker, const QString &endMarker);
QString RemoveExcluded(const QString &list);
QString CleanAbsoluteLinks(const QString &list);
QString ResolveRelativeLinks(const QString &list, const QString &pageUrl);
QString ResolveLink(const QString &base, const QString &link);
QString BaseURL(const QString &url);
QString ParentURL(const QString &url);
QString DomainURL(const QString &url);
QString FilterMailAddresses(const QString &list);

// Absolute addresses ("http://" or "https://", exact case) standing in text outside the
// double-quoted href values that the href rules read. An address runs to the first
// blank, control character, apostrophe or character beyond ASCII; it is then cut and
// checked as CleanAbsoluteLinks does and loses the sentence punctuation at its end
// (".", ",", ";", ":", "!", "?", ")"). Each address comes once, in the order of the
// text, and none that is already a line of known.
QString TextLinks(const QString &text, const QString &known = QString());
// The lines of list, each once, that are not lines of known.
QString UnseenLines(const QString &list, const QString &known);
// The lines of an "[OnClick]" output that can be addresses: the rule also yields the
// script between and after the quoted strings of a handler, which holds the handler's
// closing double quote, blanks or parentheses.
QString PopUpAddresses(const QString &list);
// A target whose host (not its path, port or user name) is in the JP domain.
bool HostInJp(QStringView url);
// A URL that holds ".r" and two digits, any letter case: a part of a split archive.
bool HoldsSplitPart(QStringView url);

} // namespace Lib_ripHTML
