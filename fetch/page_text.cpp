/*
 * Gathers the body into one page a piece at a time, dropping NUL bytes, then detects the kanji
 * code and converts the whole page once.
 */
#include "fetch/page_text.h"
#include "fetch/lib_sjis.h"

namespace Fetch {

namespace {
constexpr qsizetype kPieceSize = 1024;
}

Page ReadPage(const QByteArray &body, int maxPieces)
{
    QByteArray page;
    // Reserves only what the allowed pieces can hold: maxPieces 3 reserves 3072 bytes even for a
    // larger body.
    page.reserve(qMin<qint64>(body.size(), qint64(qMax(1, maxPieces)) * kPieceSize));
    qsizetype pos = 0;
    for (int k = 1;; ++k) {
        const QByteArrayView piece(body.constData() + pos, qMin(kPieceSize, body.size() - pos));
        pos += piece.size();
        // NUL bytes never reach the page: they are dropped, not counted.
        if (!piece.contains('\0')) {
            page.append(piece);
        } else {
            for (const char c : piece) {
                if (c != '\0')
                    page.append(c);
            }
        }
        // An empty piece past the end of body converts to nothing, so this also ends the loop.
        if (k >= maxPieces || Lib_sjis::ToSjisIsEmpty(piece.toByteArray()))
            break;
    }
    Page result;
    result.bytes = page.size();
    if (!page.isEmpty()) {
        result.kanjiCode = Lib_sjis::KanjiCode(page);
        result.html = Lib_sjis::ToSjis(page);
    }
    return result;
}

} // namespace Fetch
