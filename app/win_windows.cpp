/*
 * Keeps at most one fetch window and one why window, each in a static QPointer that turns null
 * once its window is deleted. Options and Rules defer to opt::instance and rip::instance. With
 * create false, each accessor only returns the open window, or null.
 */
#include "app/win_windows.h"

#include "app/win_why.h"
#include "fetch/win_inet.h"
#include "rules/win_rip.h"
#include "settings/win_opt.h"

#include <QPointer>

namespace Windows {

namespace {
QPointer<inet> &fetchWindow()
{
    static QPointer<inet> w;
    return w;
}

QPointer<why> &whyWindow()
{
    static QPointer<why> w;
    return w;
}

} // namespace

QWidget *Options(bool create)
{
    return opt::instance(create);
}

QWidget *Fetch(bool create)
{
    // WA_DeleteOnClose frees the window when it is closed; the QPointer then reads null, so the
    // next call with create builds a fresh one.
    if (!fetchWindow() && create) {
        fetchWindow() = new inet;
        fetchWindow()->setAttribute(Qt::WA_DeleteOnClose);
    }
    return fetchWindow();
}

QWidget *Rules(bool create)
{
    return rip::instance(create);
}

QWidget *Why(bool create)
{
    if (!whyWindow() && create) {
        whyWindow() = new why;
        whyWindow()->setAttribute(Qt::WA_DeleteOnClose);
    }
    return whyWindow();
}

void CloseAll()
{
    // Options first, then fetch, then rules, as the program has always closed them.
    if (QWidget *w = opt::instance(false))
        w->close();
    if (QWidget *w = fetchWindow())
        w->close();
    if (QWidget *w = rip::instance(false))
        w->close();
    if (QWidget *w = whyWindow())
        w->close();
}

} // namespace Windows
