#include "app/win_gathro.h"

Gathro::Gathro(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Gathro"));
}
