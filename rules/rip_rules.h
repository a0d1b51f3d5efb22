#pragma once
#include <QList>
#include <QString>

// The extraction rules, each a fixed sequence of stages over a value: the page (input
// box), its address and the previous output, giving a new output and the status panels.
namespace RipRules {

struct Input
{
    QString pageUrl;   // URL1
    QString before;    // the page: txBefore
    QString after;     // the previous output: txAfter (some rules work on it)
};

struct Output
{
    // One step of the rule as the window shows it: the output box (panel 0) or a status
    // panel (1 to 3) set to a text.
    struct Change
    {
        int panel = 0;
        QString text;
    };

    bool known = false;  // false: no rule of that name; nothing else is set
    QString after;       // the output box after the rule
    QString panels[3];   // status panels 1 to 3 as the rule leaves them
    QString found;       // "[WordsOr]": the word to select in both boxes, if any
    QList<Change> changes;   // every stage, in order
};

// Runs the rule of that exact name (binary comparison).
Output Run(const QString &name, const Input &input);

// The output alone, for callers that only need it (the walk).
inline QString Apply(const QString &name, const QString &pageUrl, const QString &page,
                     const QString &previous = QString())
{
    return Run(name, {pageUrl, page, previous}).after;
}

} // namespace RipRules
