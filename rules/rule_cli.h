#pragma once
#include <QString>
#include <QStringList>
#include <optional>

class QIODevice;

// gathro --rule "RULE" [--url PAGE_URL] [--out FILE]: runs one rule of the engine on a
// page read from standard input, without any window.
namespace RuleCli {

// True when the arguments (program name first) ask for a rule run.
bool IsRuleCommand(int argc, char **argv);

// Parses the arguments after the program name and runs the rule on the process's
// standard streams. Returns the exit code: 0 after a run, 2 for arguments that cannot be
// used and for a rule the engine does not have (its error text stands in panel 3).
int Main(const QStringList &arguments);

// Reads the page bytes from in, converts them to text by their kanji code and puts them
// into txBefore; pageUrl goes into URL1 and outFile's UTF-8 text into txAfter when given.
// Runs the rule as the rule window's button does, writes the output box as UTF-8 to out
// and the three status panels, one line each, to err. Returns the exit code as Main does.
int RunRuleCommand(const QString &rule, std::optional<QString> pageUrl, std::optional<QString> outFile,
                   QIODevice &in, QIODevice &out, QIODevice &err);

} // namespace RuleCli
