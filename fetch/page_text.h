#pragma once
#include <QByteArray>
#include <QString>

namespace Fetch {

// What the fetch window reads out of a complete body.
struct Page
{
    qint64 bytes = 0;    // bytes read, NUL bytes not counted
    QString kanjiCode;   // "SJIS", "EUC", "JIS", "UTF8" or "x"; empty when nothing was read
    QString html;        // the text, converted as if the page had been Shift_JIS
};

// Reads body in pieces of 1024 bytes, at most maxPieces of them (at least one), and stops
// early at a piece that gives no text. NUL bytes are dropped and not counted.
Page ReadPage(const QByteArray &body, int maxPieces);

} // namespace Fetch
