#pragma once
#include <QString>
#include <QUrl>
#include <functional>

// Line list: every item is followed by CR LF; text after the last CR LF is not an item.
// Text comparison ignores letter case; binary comparison is exact. Positions are 1-based.
namespace Lib_string {

inline const QString CRLF = QStringLiteral("\r\n");
// Position of the next c (or CR LF) at or after from, or -1. QStringView's own search goes
// the long way round for one character; these use the vector search QString uses, since
// pages and lists are searched this way on every page of a walk.
qsizetype FindChar(QStringView text, char16_t c, qsizetype from);
qsizetype FindCrLf(QStringView text, qsizetype from);

// Opens a URL or a file path with the desktop's associated program. Goes through a
// replaceable opener so that tests record the target instead of launching a program.
// Returns false when nothing could open it.
bool ShellOpen(const QString &target);
using Opener = std::function<bool(const QUrl &)>;
void SetOpener(Opener opener);   // the window library installs the desktop's opener

// The temporary directory with a trailing "/", so callers append a bare file name.
QString GetTempDir();

// Writes content + CR LF in code page 932 into a new file renamed over the name, so a
// reader never sees half a file and a symbolic link planted under the name is replaced,
// not written through. Unlike the runtime's file output, the new file is private (0600).
bool SaveText(const QString &content, const QString &fileName, QString *error = nullptr);
// Reads a code page 932 file as a line list (lines end at CR LF or a lone CR).
// On failure returns the empty text and fills error with a message naming the file.
QString LoadText(const QString &fileName, QString *error = nullptr, bool *ok = nullptr);

// Blanks (U+0020 only, as the runtime's Trim) removed at both ends.
QString TrimBlanks(QStringView text);

int LineCount(const QString &text);
QString GetLine(const QString &text, int n);
QString ExtractAll(const QString &text, const QString &startMark, const QString &endMark);
QString FilterLines(const QString &text, const QString &word);
QString FirstWordFound(const QString &text, const QString &wordList);
bool AllWordsFound(const QString &text, const QString &wordList);

// Search in the runtime's sense: position (1-based) of needle at or after start, or 0.
// An empty needle is found at start in a non-empty haystack; nothing is found in an empty one.
int InStr(int start, const QString &haystack, const QString &needle, Qt::CaseSensitivity cs);

} // namespace Lib_string
