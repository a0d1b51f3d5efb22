#pragma once
#include <QString>
#include <QStringList>

// A list as the rules give it: every item followed by CR LF.
inline QString Lines(const QStringList &items)
{
    QString out;
    for (const QString &item : items)
        out += item + QStringLiteral("\r\n");
    return out;
}
