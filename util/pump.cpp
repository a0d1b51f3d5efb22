/*
 * Rate-limits event passes: YieldToUi does nothing until 10 ms after the last pass, always
 * yielding on its first call; YieldToUiNow counts each pass and restarts that timer.
 */
#include "util/pump.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {
QElapsedTimer &sinceLastYield()
{
    static QElapsedTimer timer;
    return timer;
}

unsigned long long yields = 0;
} // namespace

unsigned long long UiYieldCount()
{
    return yields;
}

void YieldToUi()
{
    QElapsedTimer &since = sinceLastYield();
    if (since.isValid() && since.elapsed() < 10)
        return;
    YieldToUiNow();
}

void YieldToUiNow()
{
    ++yields;
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    sinceLastYield().start();
}
