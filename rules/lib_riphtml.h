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

} // namespace Lib_ripHTML
