#pragma once
#include <QString>

// The status texts that the core writes into the windows' panels stay as the core wrote
// them (the fetch loop reads its own texts back); a window shows them in the user's
// language.
namespace StatusTexts {
QString Shown(const QString &text);
}
