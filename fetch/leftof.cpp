/*
 * Cuts text at a case-blind mark; an empty text comes back unchanged even when mark is empty.
 */
#include "fetch/lib_sjis.h"

namespace Lib_sjis {

QString LeftOf(const QString &text, const QString &mark)
{
    if (text.isEmpty())
        return text;
    if (mark.isEmpty())
        return QString();
    const qsizetype pos = text.indexOf(mark, 0, Qt::CaseInsensitive);
    return pos < 0 ? text : text.left(pos);
}

} // namespace Lib_sjis
