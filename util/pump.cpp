#include "util/pump.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {
QElapsedTimer &sinceLastYield()
{
    static QElapsedTimer timer;
    return timer;
}
} // namespace

void YieldToUi()
{
    QElapsedTimer &since = sinceLastYield();
    if (since.isValid() && since.elapsed() < 10)
        return;
    YieldToUiNow();
}

void YieldToUiNow()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    sinceLastYield().start();
}
