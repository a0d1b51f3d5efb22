/*
 * Tests the Japanese text converters in Lib_sjis. KanjiCode guesses an encoding tag from raw
 * bytes, JisToSjis, EucToSjis and SjisToText each decode one encoding, ToSjis detects and then
 * decodes, and ToSjisIsEmpty must predict whether ToSjis gives nothing. Hand-made byte rows pin
 * down the detection order and the edge cases of each decoder. realText and everyJisX0208Character
 * build their input with the system iconv and use Codepage::FromCp932 of iconv's code page 932
 * output as the expected text. All slots take rows from a matching _data slot except
 * longConversion, which checks that a page of about two megabytes converts in full.
 */
#include <QtTest>

#include "fetch/lib_sjis.h"
#include "util/codepage.h"

#include <iconv.h>

using namespace Lib_sjis;

namespace {

// glibc's iconv as the peer converter; an empty result with ok false when it cannot convert.
QByteArray Iconv(const QByteArray &in, const char *to, const char *from, bool *ok = nullptr)
{
    // ok is cleared first so that every early return below reports failure.
    if (ok)
        *ok = false;
    iconv_t cd = iconv_open(to, from);
    // iconv_open signals a pair of encodings it does not know by returning (iconv_t)-1, not null.
    if (cd == iconv_t(-1))
        return QByteArray();
    // Four output bytes per input byte plus 16 spare is all the room given; a conversion that
    // needs more fails with E2BIG and yields an empty result rather than a partial one.
    QByteArray out(in.size() * 4 + 16, '\0');
    // iconv takes a non-const char** for the source, hence the cast; the pointer is only advanced.
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = size_t(in.size());
    char *dst = out.data();
    size_t dstLeft = size_t(out.size());
    // iconv advances src and dst and decreases both counters as it goes; an invalid or
    // unconvertible sequence makes it return (size_t)-1.
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    if (r != size_t(-1))
        r = iconv(cd, nullptr, nullptr, &dst, &dstLeft);   // back to the initial shift state
    // The descriptor is closed before the result is checked, so no path leaves it open.
    iconv_close(cd);
    if (r == size_t(-1))
        return QByteArray();
    // dstLeft is the unused tail of the buffer: 10 input bytes give a 56-byte buffer, and if 20
    // bytes were written dstLeft is 36, so truncating by it keeps exactly those 20.
    out.truncate(out.size() - qsizetype(dstLeft));
    if (ok)
        *ok = true;
    return out;
}

// The one-argument form stops at the first NUL, so data that holds a zero byte needs the counted
// form.
QByteArray B(const char *s) { return QByteArray(s); }
QByteArray B(const char *s, int n) { return QByteArray(s, n); }

// Selects the entry point convert() calls; rows store it as int and convert() casts it back.
enum Converter { Auto, Jis, Euc, Sjis };

// A page in the style of the time: markup, kanji, kana, full-width punctuation.
const QString kPage = QStringLiteral(
    "<html><head><title>日本語のページ</title></head>\r\n"
    "<body bgcolor=\"#ffffff\">\r\n"
    "<h1>インターネット検索の結果です。</h1>\r\n"
    "<p>漢字、ひらがな、カタカナ（全角）と「記号」を含む本文。東京都新宿区西新宿２丁目</p>\r\n"
    "<a href=\"http://search.example.jp/bin/search?p=abc&amp;n=100\">次の百件</a><br>\r\n"
    "<a href=\"/dir/page.html\">写真集：春夏秋冬</a>\r\n"
    "</body></html>\r\n");

} // namespace

// Qt Test runs each private slot as a test function and feeds a slot one row at a time from the
// _data slot of the same name.
class TstLibSjis : public QObject
{
    Q_OBJECT
private slots:
    void kanjiCode_data();
    void kanjiCode();
    void convert_data();
    void convert();
    void realText_data();
    void realText();
    void everyJisX0208Character_data();
    void everyJisX0208Character();
    void longConversion();
    void emptyTestAgreesWithTheConversion_data();
    void emptyTestAgreesWithTheConversion();
};

// Each row pairs raw bytes with the tag KanjiCode must return: JIS, SJIS, EUC, UTF8, or x when
// nothing is recognised.
void TstLibSjis::kanjiCode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    const QByteArray utf8 = QStringLiteral("<p>日本語</p>").toUtf8();

    // An escape sequence is looked for before any byte pair is judged, so the 8-bit pair after the
    // kanji escape cannot turn the answer into SJIS.
    QTest::newRow("kanji escape decides JIS before later 8-bit bytes")
        << B("\x1b$B$\"\x1b(B\x82\xa0") << QStringLiteral("JIS");
    QTest::newRow("escape to ASCII is JIS") << B("ab\x1b(Bcd") << QStringLiteral("JIS");
    QTest::newRow("escape to JIS-Roman is JIS") << B("ab\x1b(Jcd") << QStringLiteral("JIS");
    QTest::newRow("old kanji escape is JIS") << B("\x1b$@$\"ab") << QStringLiteral("JIS");
    QTest::newRow("first pair 82 A0 is SJIS") << B("<p>\x82\xa0</p>") << QStringLiteral("SJIS");
    // A4 and A2 are each a half-width katakana in Shift_JIS (A1-DF) and together one EUC
    // double-byte character (A1-FE); the row requires that tie to go to EUC.
    QTest::newRow("pair A4 A2 fits both and stays EUC") << B("<p>\xa4\xa2</p>") << QStringLiteral("EUC");
    QTest::newRow("two half-width katakana alone stay EUC") << B("<p>\xb1\xb2</p>") << QStringLiteral("EUC");
    // 8E CA is a valid EUC half-width katakana pair, so the scan must read on to 90 5E, whose
    // trail 5E is below A1 and cannot occur in an EUC pair.
    QTest::newRow("Shift_JIS page opening with a kanji that reads as EUC is SJIS")
        << B("<p>\x8e\xca\x90\x5e</p>") << QStringLiteral("SJIS");
    // E3 A1 is a valid EUC pair as well; the following 82 lies below A1, so only a Shift_JIS pair
    // can begin there.
    QTest::newRow("Shift_JIS page opening with a lead E0-FC trail A1-FE kanji is SJIS")
        << B("<p>\xe3\xa1\x82\xa0</p>") << QStringLiteral("SJIS");
    // The katakana bytes fit both encodings, and 82 C5 is what settles it as Shift_JIS.
    QTest::newRow("Shift_JIS page opening with half-width katakana is SJIS")
        << B("<p>\xb1\xb2\x82\xc5\x82\xb7</p>") << QStringLiteral("SJIS");
    // After the < the bytes pair up as B1 B2 and B3 B4, leaving B5 alone at the end; the row
    // requires an odd last byte to count as cut off, not as an EUC error.
    QTest::newRow("a cut last character does not make EUC invalid")
        << B("<\xb1\xb2\xb3\xb4\xb5") << QStringLiteral("EUC");
    // B1 followed by the ASCII c forms no EUC pair, yet the row requires x rather than SJIS even
    // though B1 alone is a Shift_JIS half-width katakana.
    QTest::newRow("lone half-width katakana before ASCII is x") << B("ab\xb1" "cd") << QStringLiteral("x");
    QTest::newRow("pure ASCII is x") << B("<html>abc</html>") << QStringLiteral("x");
    // Input under four bytes comes back x whatever it holds, as this row and the three-byte UTF-8
    // row below require.
    QTest::newRow("three bytes are never recognised") << B("\x82\xa0" "a") << QStringLiteral("x");
    // ESC $ B fills the final three bytes here, and the row requires such a trailing escape to be
    // ignored.
    QTest::newRow("escape in the last three bytes starts nothing") << B("abcd\x1b$B") << QStringLiteral("x");
    QTest::newRow("empty is x") << QByteArray() << QStringLiteral("x");
    QTest::newRow("UTF-8 with a multi-byte character is UTF8") << utf8 << QStringLiteral("UTF8");
    // chopped(1) removes the last byte of the three-byte UTF-8 sequence for 本, leaving an
    // incomplete sequence that must still count as UTF-8.
    QTest::newRow("UTF-8 cut inside its last character is UTF8")
        << QStringLiteral("<p>日本").toUtf8().chopped(1) << QStringLiteral("UTF8");
    QTest::newRow("escape before UTF-8 bytes decides JIS") << B("\x1b(B") + utf8 << QStringLiteral("JIS");
    QTest::newRow("three bytes of UTF-8 stay x") << QStringLiteral("あ").toUtf8() << QStringLiteral("x");
    // E3 81 opens a three-byte UTF-8 sequence but A is no continuation byte, so the UTF-8 test
    // fails and the pair scan decides; E3 is in the Shift_JIS lead range E0-FC.
    QTest::newRow("invalid UTF-8 falls back to the scan") << B("ab\xe3\x81" "AA") << QStringLiteral("SJIS");
    // C0 AF is an overlong form that UTF-8 forbids; both bytes lie in A1-FE, so the scan reads the
    // pair as EUC.
    QTest::newRow("overlong UTF-8 is not UTF-8") << B("ab\xc0\xaf" "cd") << QStringLiteral("EUC");
}

void TstLibSjis::kanjiCode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(KanjiCode(bytes), expected);
}

// Each row names the converter, the input bytes and the exact QString expected; U+FFFD stands
// where a converter rejects bytes.
void TstLibSjis::convert_data()
{
    QTest::addColumn<int>("converter");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    const QString fffd(QChar(0xFFFD));

    // JIS
    QTest::newRow("JIS kanji between escapes") << int(Jis) << B("\x1b$B$\"\x1b(Ba") << QStringLiteral("あa");
    // JisToSjis does not switch on ESC $ @, so its bytes pass through as text, although KanjiCode
    // still tags such input JIS.
    QTest::newRow("old kanji escape is no switch")
        << int(Jis) << B("\x1b$@$\"") << QStringLiteral("\x1b$@$\"");
    QTest::newRow("escape in the last three bytes ends cleanly") << int(Jis) << B("ab\x1b$B") << QStringLiteral("ab");
    // CR and LF pass through as single characters even in kanji mode, while the bytes on each side
    // still pair up: 0! gives 亜 before and after the line end.
    QTest::newRow("CR LF pass through in kanji mode")
        << int(Jis) << B("\x1b$B0!\r\n0!\x1b(B") << QStringLiteral("亜\r\n亜");
    QTest::newRow("lone byte at the end after kanji") << int(Jis) << B("\x1b$B$\"a") << QStringLiteral("あa");
    QTest::newRow("back-to-back escapes leave no escape bytes") << int(Jis) << B("\x1b$B\x1b(Ba") << QStringLiteral("a");
    // In ASCII mode JisToSjis reads 8-bit bytes as Shift_JIS.
    QTest::newRow("8-bit Shift_JIS outside kanji mode") << int(Jis) << B("a\x82\xa0") << QStringLiteral("aあ");
    // Unlike SjisToText, the JIS converter turns half-width katakana into full-width ones.
    QTest::newRow("half-width katakana widens") << int(Jis) << B("ab\xb1" "cd") << QStringLiteral("abアcd");
    QTest::newRow("voiced mark joins its katakana") << int(Jis) << B("\xb6\xde") << QStringLiteral("ガ");
    QTest::newRow("semi-voiced mark joins its katakana") << int(Jis) << B("\xca\xdf") << QStringLiteral("パ");
    QTest::newRow("u with voiced mark") << int(Jis) << B("\xb3\xde") << QStringLiteral("ヴ");
    // When the previous kana has no voiced form the mark is kept as a separate full-width mark
    // instead of being merged.
    QTest::newRow("mark after a katakana without voiced form") << int(Jis) << B("\xb1\xde") << QStringLiteral("ア゛");
    QTest::newRow("semi-voiced mark after ka") << int(Jis) << B("\xb6\xdf") << QStringLiteral("カ゜");
    QTest::newRow("lone mark at the end") << int(Jis) << B("a\xde") << QStringLiteral("a゛");
    // A lead byte whose next byte cannot trail gives one U+FFFD and the next byte is decoded
    // afresh, so markup after a bad byte survives.
    QTest::newRow("stray lead byte keeps the ASCII after it")
        << int(Jis) << B("\x82<a href") << fffd + QStringLiteral("<a href");
    QTest::newRow("undefined pair keeps the ASCII letter after it")
        << int(Jis) << B("\x85href") << fffd + QStringLiteral("href");
    // In kanji mode the pair A4 A2 is not accepted and yields two replacement characters.
    QTest::newRow("8-bit byte in kanji mode")
        << int(Jis) << B("\x1b$B\xa4\xa2\x1b(B") << fffd + fffd;
    // EUC
    QTest::newRow("EUC half-width ka with voiced mark") << int(Euc) << B("\x8e\xb6\x8e\xde") << QStringLiteral("ガ");
    QTest::newRow("EUC half-width ka before ASCII") << int(Euc) << B("\x8e\xb6" "a") << QStringLiteral("カa");
    QTest::newRow("EUC double-byte characters") << int(Euc) << B("\xa4\xa2\xb0\xa1") << QStringLiteral("あ亜");
    QTest::newRow("EUC stray lead keeps the ASCII after it") << int(Euc) << B("\xa4<a") << fffd + QStringLiteral("<a");
    // 8F opens a three-byte EUC character; all three bytes become a single U+FFFD and decoding
    // resumes at a.
    QTest::newRow("EUC three-byte character is one replacement")
        << int(Euc) << B("\x8f\xb0\xa1" "a") << fffd + QStringLiteral("a");
    // A lead byte with nothing after it gives U+FFFD at the end instead of being dropped.
    QTest::newRow("EUC character cut at the end") << int(Euc) << B("ab\xa4") << QStringLiteral("ab") + fffd;
    QTest::newRow("EUC lone ASCII byte at the end") << int(Euc) << B("\xa4\xa2z") << QStringLiteral("あz");
    // Shift_JIS
    QTest::newRow("lone CR becomes CR LF, final CR LF added") << int(Sjis) << B("a\rb") << QStringLiteral("a\r\nb\r\n");
    QTest::newRow("lone LF stays") << int(Sjis) << B("a\nb") << QStringLiteral("a\nb\r\n");
    QTest::newRow("CR LF at the end is not doubled") << int(Sjis) << B("a\r\n") << QStringLiteral("a\r\n");
    // Empty input gets no line end, unlike every other SjisToText row.
    QTest::newRow("empty stays empty") << int(Sjis) << QByteArray() << QString();
    QTest::newRow("lead cut at the end") << int(Sjis) << B("a\x82") << QStringLiteral("a") + fffd + QStringLiteral("\r\n");
    // SjisToText keeps half-width katakana and does not merge the voiced mark.
    QTest::newRow("half-width katakana stay half-width") << int(Sjis) << B("\xb6\xde") << QStringLiteral("ｶﾞ\r\n");
    QTest::newRow("Shift_JIS stray lead keeps the ASCII after it")
        << int(Sjis) << B("\x82<a") << fffd + QStringLiteral("<a\r\n");
    // 5C and 7E decode to backslash and tilde here, not to yen sign and overline.
    QTest::newRow("backslash and tilde stay ASCII") << int(Sjis) << B("\\~") << QStringLiteral("\\~\r\n");
    // Whole pages through detection
    QTest::newRow("ASCII page comes out unchanged")
        << int(Auto) << B("<a href=\"x.html\">x</a>") << QStringLiteral("<a href=\"x.html\">x</a>");
    QTest::newRow("UTF-8 page decoded")
        << int(Auto) << QStringLiteral("<p>日本語</p>").toUtf8() << QStringLiteral("<p>日本語</p>");
    // ToSjis drops the UTF-8 byte order mark EF BB BF before decoding.
    QTest::newRow("UTF-8 byte order mark dropped")
        << int(Auto) << B("\xef\xbb\xbf") + QStringLiteral("<p>日本</p>").toUtf8() << QStringLiteral("<p>日本</p>");
    // Output of the Shift_JIS path gains the SjisToText final CR LF; the ASCII and UTF-8 rows
    // above get none.
    QTest::newRow("Shift_JIS page opening with 写 is read as Shift_JIS")
        << int(Auto) << B("<p>\x8e\xca\x90\x5e</p>") << QStringLiteral("<p>写真</p>\r\n");
    // Three bytes are below the detection length, and the row requires such input to go to
    // JisToSjis, which widens the B1 katakana.
    QTest::newRow("three-byte page goes through the JIS converter")
        << int(Auto) << B("\xb1" "ab") << QStringLiteral("アab");
    // The counted B keeps the NUL, and fromLatin1 with a length keeps it in the expected text too.
    QTest::newRow("NUL bytes are kept") << int(Auto) << B("a\0b", 3) << QString::fromLatin1("a\0b", 3);
}

void TstLibSjis::convert()
{
    QFETCH(int, converter);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QString got;
    switch (Converter(converter)) {
    case Auto: got = ToSjis(bytes); break;
    case Jis: got = JisToSjis(bytes); break;
    case Euc: got = EucToSjis(bytes); break;
    case Sjis: got = SjisToText(bytes); break;
    }
    QCOMPARE(got, expected);
}

// Each row names the iconv encoding that produces the input from the text and the tag KanjiCode
// must give for it.
void TstLibSjis::realText_data()
{
    QTest::addColumn<QByteArray>("iconvName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expectedCode");
    // CP932 is also the encoding realText converts to for the expected text, so this row decodes
    // its own reference.
    QTest::newRow("Shift_JIS") << QByteArray("CP932") << kPage << QStringLiteral("SJIS");
    QTest::newRow("EUC-JP") << QByteArray("EUC-JP") << kPage << QStringLiteral("EUC");
    QTest::newRow("ISO-2022-JP") << QByteArray("ISO-2022-JP") << kPage << QStringLiteral("JIS");
    QTest::newRow("UTF-8") << QByteArray("UTF-8") << kPage << QStringLiteral("UTF8");
    // Opening with 写 and half-width katakana puts the ambiguous pairs from kanjiCode_data at the
    // very start of a full page.
    const QString shashin = QStringLiteral("<p>写真とｶﾀｶﾅの見出し</p>\r\n") + kPage;
    QTest::newRow("Shift_JIS opening with 写") << QByteArray("CP932") << shashin << QStringLiteral("SJIS");
    const QString kana = QStringLiteral("<p>ｶﾀｶﾅ</p>\r\n") + kPage;
    QTest::newRow("Shift_JIS opening with half-width katakana") << QByteArray("CP932") << kana << QStringLiteral("SJIS");
}

void TstLibSjis::realText()
{
    QFETCH(QByteArray, iconvName);
    QFETCH(QString, text);
    QFETCH(QString, expectedCode);
    const QByteArray utf8 = text.toUtf8();
    bool ok = false;
    // The input bytes and the code page 932 reference both come from the same UTF-8 text, so any
    // difference lies in detection or decoding.
    const QByteArray bytes = Iconv(utf8, iconvName.constData(), "UTF-8", &ok);
    QVERIFY2(ok, "iconv could not produce the input");
    const QByteArray cp932 = Iconv(utf8, "CP932", "UTF-8", &ok);
    QVERIFY2(ok, "iconv could not produce code page 932");
    QCOMPARE(KanjiCode(bytes), expectedCode);
    // ToSjis is compared with the code page 932 decoding rather than with text itself, so every
    // encoding is held to the same result.
    QCOMPARE(ToSjis(bytes), Codepage::FromCp932(cp932));
}

void TstLibSjis::everyJisX0208Character_data()
{
    QTest::addColumn<bool>("jis");
    QTest::newRow("EUC-JP") << false;
    QTest::newRow("ISO-2022-JP") << true;
}

// Every pair of the kanji table in EUC and JIS form against the peer's code page 932 form.
void TstLibSjis::everyJisX0208Character()
{
    QFETCH(bool, jis);
    int compared = 0;
    QStringList mismatches;
    // Both bytes run over 0x21-0x7E, 94 by 94 = 8836 cells; the EUC form sets the top bit of each
    // byte and the JIS form wraps the raw pair in ESC $ B and ESC ( B.
    for (int j1 = 0x21; j1 <= 0x7E; ++j1) {
        for (int j2 = 0x21; j2 <= 0x7E; ++j2) {
            const QByteArray euc = QByteArray() + char(j1 | 0x80) + char(j2 | 0x80);
            bool ok = false;
            const QByteArray utf8 = Iconv(euc, "UTF-8", "EUC-JP", &ok);
            // Cells iconv cannot map either way are left out of the comparison.
            if (!ok)
                continue;
            const QByteArray cp932 = Iconv(utf8, "CP932", "UTF-8", &ok);
            if (!ok)
                continue;
            const QString expected = Codepage::FromCp932(cp932);
            const QString got = jis ? JisToSjis(QByteArray("\x1b$B") + char(j1) + char(j2) + QByteArray("\x1b(B"))
                                    : EucToSjis(euc);
            // compared counts only the cells iconv mapped both ways.
            ++compared;
            if (got != expected)
                mismatches << QStringLiteral("%1%2: %3 vs %4")
                                  .arg(j1, 2, 16).arg(j2, 2, 16).arg(got, expected);
        }
    }
    // The floor on compared cells keeps the test from passing when iconv maps almost nothing and
    // the loop compares nothing.
    QVERIFY(compared > 6800);
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(QLatin1Char('\n'))));
}

// A long page converts whole, across the blocks the converter works in.
void TstLibSjis::longConversion()
{
    QByteArray page;
    // Each appended row is 13 bytes, so the loop stops at 153847 rows, 2000011 bytes, the first
    // multiple of 13 not under two million.
    while (page.size() < 2000000)
        page += B("<p>\x82\xa0\x82\xa2</p>\r\n");
    // page.size() / 13 recovers the row count exactly because the page holds whole rows only.
    const QString expected = QStringLiteral("<p>あい</p>\r\n").repeated(page.size() / 13);
    // The page already ends with CR LF, so no extra line end is expected after the last row.
    QCOMPARE(ToSjis(page), expected);
}

// The read loop's end test must answer as converting the piece would.
void TstLibSjis::emptyTestAgreesWithTheConversion_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("Shift_JIS") << B("<p>\x93\xfa\x96\x7b</p>");
    QTest::newRow("Shift_JIS cut inside a pair") << B("<p>\x93\xfa\x96");
    QTest::newRow("ASCII") << B("<a href=x>");
    // Going by the JIS rows of convert_data, these two inputs decode to nothing, so they exercise
    // the true answer.
    QTest::newRow("a JIS escape alone") << B("\x1b$B");
    QTest::newRow("JIS escapes only") << B("\x1b$B\x1b(B");
    QTest::newRow("JIS text") << B("\x1b$BF|K\\\x1b(B");
    QTest::newRow("EUC-JP") << B("<p>\xc6\xfc\xcb\xdc</p>");
    QTest::newRow("UTF-8") << QStringLiteral("<p>日本語</p>").toUtf8();
    // A single byte is below the detection length and checks the short-input path.
    QTest::newRow("short") << B("\x82");
}

void TstLibSjis::emptyTestAgreesWithTheConversion()
{
    QFETCH(QByteArray, bytes);
    // Only agreement is checked, so each row covers whichever answer ToSjis gives.
    QCOMPARE(ToSjisIsEmpty(bytes), ToSjis(bytes).isEmpty());
}

// Makes a main() that creates a QCoreApplication and runs every private slot.
QTEST_GUILESS_MAIN(TstLibSjis)
#include "tst_lib_sjis.moc"
