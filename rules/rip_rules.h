#pragma once
#include <QString>

class RipModel;

// The extraction rules, each a fixed sequence of stages over the rule window's fields.
namespace RipRules {
// Runs the rule of that exact name (binary comparison); false when there is none.
bool Run(RipModel &model, const QString &name);
} // namespace RipRules
