#pragma once
#include <QString>

namespace UrlText {
// A harvested link as browsers take it: tab, CR and LF are dropped, any other control
// character (below U+0020, and U+007F) is percent-encoded. Keeps every list file and
// queue record well-formed whatever a page holds.
QString CleanLink(const QString &link);
// The same for every line of a line list; the text after the last CR LF is kept as is.
QString CleanLinks(const QString &list);
} // namespace UrlText
