#pragma once
#include <QByteArray>
#include <QString>

// Detection of a page's kanji code and its conversion to text, as if the page had been
// Shift_JIS all along.
namespace Lib_sjis {

QString ToSjis(const QByteArray &bytes);
// ToSjis(bytes).isEmpty(), without converting what surely gives text (every Shift_JIS
// byte gives a character).
bool ToSjisIsEmpty(const QByteArray &bytes);
QString KanjiCode(const QByteArray &bytes);     // "SJIS", "EUC", "JIS", "UTF8" or "x"
unsigned char ScanKanji(const QByteArray &bytes);
QString SjisToText(const QByteArray &bytes);
QString JisToSjis(const QByteArray &bytes);
QString EucToSjis(const QByteArray &bytes);

// The text before the first occurrence of mark (letter case ignored), or the whole text
// when mark does not occur; an empty mark gives the empty text.
QString LeftOf(const QString &text, const QString &mark);

} // namespace Lib_sjis
