/*
 * Sends each question and warning to the installed handler when one is set, otherwise to a modal
 * QMessageBox; the handler lives in one function-local static that every call shares.
 */
#include "app/win_msgbox.h"

#include <QMessageBox>

namespace MsgBox {

namespace {
Handler &handler()
{
    static Handler h;
    return h;
}
} // namespace

void SetHandler(Handler h)
{
    handler() = std::move(h);
}

Answer Question(QWidget *parent, const QString &title, const QString &text)
{
    if (handler())
        return handler()(title, text, true);
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Ok);
    // Any result but OK counts as Cancel.
    return box.exec() == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
}

void Warning(QWidget *parent, const QString &title, const QString &text)
{
    if (handler()) {
        handler()(title, text, false);
        return;
    }
    QMessageBox::warning(parent, title, text);
}

} // namespace MsgBox
