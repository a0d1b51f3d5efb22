#pragma once
#include <QString>
#include <QWidget>
#include <functional>

// Every modal message goes through here, so that tests answer or record it instead of
// blocking on a popup, and unattended runs print it instead of showing it.
namespace MsgBox {

enum class Answer { Ok, Cancel };
// OK/Cancel question with the exclamation icon.
Answer Question(QWidget *parent, const QString &title, const QString &text);
// A message the user must see.
void Warning(QWidget *parent, const QString &title, const QString &text);

// Test and unattended seam: when set, called instead of a dialog. For warnings the
// answer is ignored.
using Handler = std::function<Answer(const QString &title, const QString &text, bool question)>;
void SetHandler(Handler handler);

} // namespace MsgBox
