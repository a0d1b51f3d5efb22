/*
 * Tests the CR LF line helpers of Lib_string, Lib_sjis::LeftOf, code page 932 conversion in
 * Codepage, and VbNum's number parsing and rounding. The line helpers count and return only pieces
 * ended by the exact pair CR LF; a last piece without one is ignored. File rows run inside the
 * directory that init() enters through m_dir and cleanup() leaves, so relative names such as f.txt
 * and out.txt stay within it. Most slots take rows from a matching _data slot;
 * filterLinesAgreesWithACaselessSearch instead checks FilterLines against QString::contains on
 * random lines.
 */
#include <QtTest>

#include "support/files.h"
#include "support/workdir.h"

#include "fetch/lib_sjis.h"
#include "util/codepage.h"
#include "util/lib_string.h"
#include "util/vbnum.h"

#include <climits>
#include <cmath>
#include <memory>

using namespace Lib_string;
using namespace Qt::StringLiterals;

namespace {
// Rows spell Japanese directly in narrow literals, so they are read as UTF-8 here.
QString S(const char *utf8)
{
    return QString::fromUtf8(utf8);
}
} // namespace

// m_dir is per-test state, set up by init() and released by cleanup() around each test function.
class TstLibString : public QObject
{
    Q_OBJECT
    PerTest<WorkDir> m_dir;

private slots:
    // A failed enter makes init fail, and Qt Test then skips that test function.
    void init() { QVERIFY(m_dir.enter(false)); }
    void cleanup() { m_dir.leave(); }

    void lineCount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("empty text has no line") << QString() << 0;
        // LineCount counts CR LF pairs, so text with none counts zero however long it is.
        QTest::newRow("text without a line end is none") << S("a") << 0;
        QTest::newRow("one terminated line") << S("a\r\n") << 1;
        QTest::newRow("text after the last CR LF is none") << S("a\r\nb") << 1;
        QTest::newRow("two empty lines") << S("\r\n\r\n") << 2;
        // Only the exact pair CR LF ends a line; LF, CR and LF CR count for nothing.
        QTest::newRow("a bare LF or CR ends no line") << S("a\nb\rc\n\r") << 0;
    }
    void lineCount()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        QCOMPARE(LineCount(text), expected);
    }

    void getLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("expected");
        // GetLine numbers lines from 1 and returns line n without its CR LF.
        QTest::newRow("first") << S("a\r\nb\r\n") << 1 << S("a");
        QTest::newRow("second") << S("a\r\nb\r\n") << 2 << S("b");
        QTest::newRow("past the end") << S("a\r\nb\r\n") << 3 << QString();
        QTest::newRow("an unterminated last piece is no line") << S("a\r\nb") << 2 << QString();
        QTest::newRow("an empty line") << S("\r\nx\r\n") << 1 << QString();
        QTest::newRow("below 1") << S("a\r\n") << 0 << QString();
    }
    void getLine()
    {
        QFETCH(QString, text);
        QFETCH(int, n);
        QFETCH(QString, expected);
        QCOMPARE(GetLine(text, n), expected);
    }

    void extractAll_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("expected");
        // ExtractAll matches both marks without regard to case and puts CR LF after each piece it
        // finds.
        QTest::newRow("a lower-case start mark finds upper case")
            << S("<A HREF=\"x.html\">") << S("href=\"") << S("\"") << S("x.html\r\n");
        QTest::newRow("empty text") << QString() << S("a") << S("b") << QString();
        // An empty start mark yields nothing rather than matching everywhere.
        QTest::newRow("empty start mark") << S("abc") << QString() << S("b") << QString();
        // The output has one CR LF line for each start mark, empty when two start marks touch.
        QTest::newRow("two start marks in a row give an empty line")
            << S("[[x]") << S("[") << S("]") << S("\r\nx\r\n");
        // With no end mark the rest of the text is the piece, still followed by CR LF.
        QTest::newRow("a missing end mark runs to the end") << S("<a>b") << S("<") << S("]") << S("a>b\r\n");
        QTest::newRow("the end mark ignores case too") << S("sXaBe") << S("x") << S("b") << S("a\r\n");
    }
    void extractAll()
    {
        QFETCH(QString, text);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, expected);
        QCOMPARE(ExtractAll(text, start, end), expected);
    }

    void findCrLf_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("expected");
        // FindCrLf returns the index of the CR in the first CR LF at or after from, or -1; in a CR
        // LF b CR LF, starting at 2 (the b) finds index 4.
        QTest::newRow("first line end") << S("a\r\nb\r\n") << 0 << 1;
        QTest::newRow("from inside the text") << S("a\r\nb\r\n") << 2 << 4;
        QTest::newRow("a lone CR is passed over") << S("a\rb\r\n") << 0 << 3;
        // A CR as the last character has no LF after it, so there is no match.
        QTest::newRow("CR at the very end") << S("ab\r") << 0 << -1;
        QTest::newRow("LF CR is no line end") << S("a\n\rb") << 0 << -1;
        // A start past the end gives -1 rather than failing.
        QTest::newRow("from past the end") << S("a\r\n") << 5 << -1;
        QTest::newRow("empty") << QString() << 0 << -1;
    }
    void findCrLf()
    {
        QFETCH(QString, text);
        QFETCH(int, from);
        QFETCH(int, expected);
        QCOMPARE(FindCrLf(text, from), qsizetype(expected));
    }

    void filterLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("expected");
        // FilterLines keeps each CR LF line that contains the word without regard to case, and
        // outputs it with its CR LF.
        QTest::newRow("letter case ignored") << S("a.JPG\r\nb.gif\r\n") << S(".jpg") << S("a.JPG\r\n");
        QTest::newRow("the unterminated fragment is never kept") << S("a.jpg\r\nb.jpg") << S(".jpg") << S("a.jpg\r\n");
        // An empty word is in every line, but empty lines are dropped all the same.
        QTest::newRow("an empty word keeps non-empty lines") << S("a\r\n\r\nb\r\n") << QString() << S("a\r\nb\r\n");
        QTest::newRow("nothing found") << S("a\r\n") << S("z") << QString();
        // Lines split only at CR LF, so a CR b.jpg LF c is one line and all of it is kept.
        QTest::newRow("a lone CR or LF is part of its line") << S("a\rb.jpg\nc\r\nd\r\n") << S("B.JPG")
                                                             << S("a\rb.jpg\nc\r\n");
        QTest::newRow("a word longer than the line") << S("a\r\n") << S("abc") << QString();
        // Case folding makes some letters beyond ASCII equal to ASCII ones.
        QTest::newRow("the Kelvin sign folds to k") << S("a.\u212Aml\r\nb.html\r\n") << S(".kml")
                                                    << S("a.\u212Aml\r\n");
        QTest::newRow("the long s folds to s") << S("x.\u017Fwf\r\n") << S(".swf") << S("x.\u017Fwf\r\n");
        // Kanji have no case, so only the .JPG part is folded.
        QTest::newRow("a kanji word in a kanji line") << S("http://a/\u65E5\u672C.JPG\r\nhttp://b/\r\n")
                                                      << S("\u65E5\u672C.jpg") << S("http://a/\u65E5\u672C.JPG\r\n");
    }
    void filterLines()
    {
        QFETCH(QString, text);
        QFETCH(QString, word);
        QFETCH(QString, expected);
        QCOMPARE(FilterLines(text, word), expected);
    }

    // Lines and words of a few letters, dots and digits in both cases: the filter keeps
    // exactly the lines that Qt's caseless search finds the word in.
    void filterLinesAgreesWithACaselessSearch()
    {
        // A fixed seed makes every run test the same 500 cases, so a failure can be reproduced.
        QRandomGenerator random(1212);
        // Upper and lower forms of the same letters, plus dot, digit and slash, make matches that
        // differ only in case common.
        const QString alphabet = S("aAbB.1/");
        for (int round = 0; round < 500; ++round) {
            QStringList lines;
            QString text;
            // bounded's upper limit is exclusive: one to five lines, each 0 to 11 characters long.
            for (int l = random.bounded(1, 6); l > 0; --l) {
                QString line;
                for (int i = random.bounded(0, 12); i > 0; --i)
                    line += alphabet.at(random.bounded(alphabet.size()));
                lines << line;
                text += line + S("\r\n");
            }
            QString word;
            // Words are one to three characters, so the word is never empty.
            for (int i = random.bounded(1, 4); i > 0; --i)
                word += alphabet.at(random.bounded(alphabet.size()));
            QString expected;
            for (const QString &line : lines) {
                if (!line.isEmpty() && line.contains(word, Qt::CaseInsensitive))
                    expected += line + S("\r\n");
            }
            // The failure message shows the word and the lines joined with |.
            QVERIFY2(FilterLines(text, word) == expected, qPrintable(word + S(" in ") + lines.join(u'|')));
        }
    }

    void wordLists_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("first");
        QTest::addColumn<bool>("all");
        // FirstWordFound goes through the CR LF list in list order and returns the first entry the
        // text contains; AllWordsFound needs every entry.
        QTest::newRow("list order, not text order") << S("cat dog") << S("dog\r\ncat\r\n") << S("dog") << true;
        // Matching here respects case, unlike FilterLines.
        QTest::newRow("binary comparison") << S("cat dog") << S("Dog\r\n") << QString() << false;
        // An entry without CR LF is no list item, so the list is empty: nothing is first, and all
        // of nothing counts as found.
        QTest::newRow("an unterminated word is not tested") << S("cat dog") << S("cat") << QString() << true;
        // The empty entry is found but comes back as an empty string, the same as no match; zzz
        // then makes AllWordsFound false.
        QTest::newRow("an empty line is found in any text") << S("cat") << S("\r\nzzz\r\n") << QString() << false;
        QTest::newRow("empty text finds nothing") << QString() << S("a\r\n") << QString() << false;
        // An empty list counts as all words found.
        QTest::newRow("an empty list") << S("x") << QString() << QString() << true;
        QTest::newRow("one missing word fails all") << S("cat dog") << S("cat\r\nemu\r\n") << S("cat") << false;
    }
    void wordLists()
    {
        QFETCH(QString, text);
        QFETCH(QString, words);
        QFETCH(QString, first);
        QFETCH(bool, all);
        QCOMPARE(FirstWordFound(text, words), first);
        QCOMPARE(AllWordsFound(text, words), all);
    }

    void leftOf_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("expected");
        // LeftOf ignores case, so x finds X and the text before it is returned.
        QTest::newRow("text comparison") << S("aXbc") << S("x") << S("a");
        QTest::newRow("a mark that does not occur") << S("abc") << S("z") << S("abc");
        // An empty mark gives empty text, while a mark that never occurs gives the whole text.
        QTest::newRow("an empty mark") << S("abc") << QString() << QString();
        QTest::newRow("empty text") << QString() << S("a") << QString();
    }
    void leftOf()
    {
        QFETCH(QString, text);
        QFETCH(QString, mark);
        QFETCH(QString, expected);
        QCOMPARE(Lib_sjis::LeftOf(text, mark), expected);
    }

    void loadText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        // LoadText decodes code page 932, turns a lone CR into CR LF and ends a last line that
        // lacks one with CR LF; a lone LF is left as it is.
        QTest::newRow("a last line without line end") << QByteArray("a\r\nb") << S("a\r\nb\r\n");
        QTest::newRow("an empty file") << QByteArray() << QString();
        QTest::newRow("a lone CR ends a line") << QByteArray("a\rb\r\n") << S("a\r\nb\r\n");
        QTest::newRow("a lone LF does not") << QByteArray("a\nb\r\n") << S("a\nb\r\n");
        QTest::newRow("a final lone CR") << QByteArray("a\r") << S("a\r\n");
        QTest::newRow("Japanese in code page 932")
            << QByteArray("\x93\xfa\x96\x7b\x8c\xea\r\n") << S("日本語\r\n");
        // After the lead byte 95 the byte 5C is the trail of 表, not a backslash.
        QTest::newRow("a trail byte 0x5C stays part of its kanji")
            << QByteArray("\x95\x5c\x8e\xa6\r\n") << S("表示\r\n");
        QTest::newRow("0x5C alone is a backslash") << QByteArray("c:\\pic\r\n") << S("c:\\pic\r\n");
    }
    void loadText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        WriteAll(QStringLiteral("f.txt"), bytes);
        bool ok = false;
        // A null error pointer is passed to show it is optional; ok alone reports success.
        QCOMPARE(LoadText(QStringLiteral("f.txt"), nullptr, &ok), expected);
        QVERIFY(ok);
    }

    void loadTextFailures()
    {
        QString error;
        bool ok = true;
        // A missing file gives empty text, ok false and an error naming the file.
        QCOMPARE(LoadText(QStringLiteral("missing.txt"), &error, &ok), QString());
        QVERIFY(!ok);
        QVERIFY(error.contains(QStringLiteral("missing.txt")));
        // A directory name must fail as well, with empty text and ok false.
        QVERIFY(QDir().mkdir(QStringLiteral("dir")));
        QCOMPARE(LoadText(QStringLiteral("dir"), &error, &ok), QString());
        QVERIFY(!ok);
    }

    void saveText_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QByteArray>("bytes");
        // SaveText writes code page 932 and puts CR LF after the content, even when the content is
        // empty.
        QTest::newRow("x is three bytes") << S("x") << QByteArray("x\r\n");
        QTest::newRow("empty content is a line end") << QString() << QByteArray("\r\n");
        // The backslash after 表 is its own 5C byte, right after the 5C that trails the lead 95 of
        // 表.
        QTest::newRow("Japanese and a backslash")
            << S("表\\日本") << QByteArray("\x95\x5c\\\x93\xfa\x96\x7b\r\n");
    }
    void saveText()
    {
        QFETCH(QString, content);
        QFETCH(QByteArray, bytes);
        QString error;
        QVERIFY2(SaveText(content, QStringLiteral("out.txt"), &error), qPrintable(error));
        QCOMPARE(ReadAll(QStringLiteral("out.txt")), bytes);
        // Since the file ends with CR LF, reading it back gives the content plus CRLF.
        QCOMPARE(LoadText(QStringLiteral("out.txt")), content + CRLF);
    }

    void saveTextFailure()
    {
        QString error;
        // A missing parent folder makes SaveText return false with an error naming the file.
        QVERIFY(!SaveText(S("x"), QStringLiteral("no/such/folder/out.txt"), &error));
        QVERIFY(error.contains(QStringLiteral("out.txt")));
    }

    void saveTextReplacesAPlantedLink()
    {
        {
            // The inner block closes victim before the link is made.
            QFile victim(QStringLiteral("victim.txt"));
            QVERIFY(victim.open(QIODevice::WriteOnly));
            victim.write("keep");
        }
        // out.txt becomes a symbolic link to victim.txt; SaveText must replace the link with a
        // regular file and leave the link's target as it was.
        QVERIFY(QFile::link(QStringLiteral("victim.txt"), QStringLiteral("out.txt")));
        QVERIFY(SaveText(S("x"), QStringLiteral("out.txt")));
        QCOMPARE(ReadAll(QStringLiteral("victim.txt")), QByteArray("keep"));
        QVERIFY(!QFileInfo(QStringLiteral("out.txt")).isSymLink());
        QCOMPARE(ReadAll(QStringLiteral("out.txt")), QByteArray("x\r\n"));
    }

    // The short way for ASCII must give what the converter gives, including the control
    // characters its table maps elsewhere.
    void cp932AgreesWithTheConverter_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Every byte value 0-127, control characters included.
        QByteArray ascii(128, '\0');
        for (int i = 0; i < 128; ++i)
            ascii[i] = char(i);
        QTest::newRow("every ASCII byte") << ascii;
        QTest::newRow("ASCII and kanji") << QByteArray("\x1a\x1c\x7fhttp://a/\x95\x5c.html");
        QTest::newRow("a link") << QByteArray("http://example.jp/a/b.html?x=1&y=\\");
    }
    void cp932AgreesWithTheConverter()
    {
        QFETCH(QByteArray, bytes);
        QStringDecoder decoder("cp932");
        const QString expected = decoder.decode(bytes);
        QCOMPARE(Codepage::FromCp932(bytes), expected);
        QStringEncoder encoder("cp932");
        // Encoding must match Qt's encoder and also give back the exact input bytes, so these rows
        // survive the round trip unchanged.
        QCOMPARE(Codepage::ToCp932(expected), QByteArray(encoder.encode(expected)));
        QCOMPARE(Codepage::ToCp932(expected), bytes);
    }

    void cp932Fixed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("max");
        QTest::addColumn<QByteArray>("expected");
        // ToCp932Fixed encodes and limits the result to max bytes; shorter text is not padded, so
        // ab stays two bytes.
        QTest::newRow("fits") << S("ab") << 4 << QByteArray("ab");
        QTest::newRow("ASCII cut") << S("abcdef") << 4 << QByteArray("abcd");
        // 表 takes two bytes; starting at byte 3 of 4 it would run past the limit, so a blank takes
        // its place and the result stays exactly 4 bytes.
        QTest::newRow("a kanji across the cut becomes a blank") << S("abc表") << 4 << QByteArray("abc ");
        // Here 表 fills bytes 2 and 3 exactly, so it is kept and x is cut.
        QTest::newRow("a kanji ending at the cut stays") << S("ab表x") << 4 << QByteArray("ab\x95\x5c");
    }
    void cp932Fixed()
    {
        QFETCH(QString, text);
        QFETCH(int, max);
        QFETCH(QByteArray, expected);
        QCOMPARE(Codepage::ToCp932Fixed(text, max), expected);
    }

    void val_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::newRow("plain") << S("42") << 42.0;
        // Val skips blanks, tabs and line feeds anywhere, so these digits read as 1234.
        QTest::newRow("blanks anywhere") << S("  1 2\t3\n4 ") << 1234.0;
        // Reading stops at the first character that cannot continue the number; leading letters
        // give 0.
        QTest::newRow("stops at letters") << S("3abc") << 3.0;
        QTest::newRow("letters first") << S("abc3") << 0.0;
        QTest::newRow("empty") << QString() << 0.0;
        QTest::newRow("fraction") << S("2.5x") << 2.5;
        QTest::newRow("sign") << S(" -7") << -7.0;
        QTest::newRow("hexadecimal") << S("&H1f") << 31.0;
        // FFFF is 65535, read as a 16-bit signed value: 65535 - 65536 = -1.
        QTest::newRow("hexadecimal FFFF is a signed integer") << S("&HFFFF") << -1.0;
        QTest::newRow("octal") << S("&o17") << 15.0;
        // 8 is no octal digit, so reading stops before it: 1*8 + 7 = 15.
        QTest::newRow("octal stops at 8") << S("&O178") << 15.0;
        QTest::newRow("exponent") << S("1e3") << 1000.0;
        // The second dot ends the number after 1.2.
        QTest::newRow("a second dot ends it") << S("1.2.3") << 1.2;
    }
    void val()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        QCOMPARE(VbNum::Val(text), expected);
    }

    void toNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<double>("value");
        // ToNumber accepts text only when all of it, blanks at the ends aside, is a number; unlike
        // Val, inner blanks or trailing letters give no value.
        QTest::newRow("plain") << S("2000") << true << 2000.0;
        QTest::newRow("blanks around") << S(" 12 ") << true << 12.0;
        QTest::newRow("blanks inside") << S("1 2") << false << 0.0;
        QTest::newRow("letters after") << S("12a") << false << 0.0;
        QTest::newRow("empty") << QString() << false << 0.0;
        QTest::newRow("negative fraction") << S("-2.5") << true << -2.5;
        QTest::newRow("hexadecimal") << S("&H10") << true << 16.0;
    }
    void toNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, isNumber);
        QFETCH(double, value);
        const std::optional<double> n = VbNum::ToNumber(text);
        QCOMPARE(n.has_value(), isNumber);
        if (isNumber)
            QCOMPARE(*n, value);
    }

    void roundHalfEven_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        // Exact halves go to the even neighbour: 0.5 to 0, 1.5 and 2.5 to 2, -1.5 to -2.
        QTest::newRow("0.5") << 0.5 << 0.0;
        QTest::newRow("1.5") << 1.5 << 2.0;
        QTest::newRow("2.5") << 2.5 << 2.0;
        QTest::newRow("-0.5") << -0.5 << 0.0;
        QTest::newRow("-1.5") << -1.5 << -2.0;
        QTest::newRow("2.6") << 2.6 << 3.0;
    }
    void roundHalfEven()
    {
        QFETCH(double, value);
        QFETCH(double, expected);
        // Adding 0.0 turns the -0.0 that rounding -0.5 may give into +0.0, so the result compares
        // as plain zero.
        QCOMPARE(VbNum::RoundHalfEven(value) + 0.0, expected);
    }

    // The retry and time-out boxes: a fraction rounds as the boxes always have, and a
    // value an int cannot hold is no number rather than a wrapped one.
    void wholeNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << u"3"_s << true << 3;
        QTest::newRow("blanks around") << u" 30 "_s << true << 30;
        // Fractions follow the half-to-even rule above: 2.5 gives 2 and 3.5 gives 4.
        QTest::newRow("half to even") << u"2.5"_s << true << 2;
        QTest::newRow("half up to even") << u"3.5"_s << true << 4;
        QTest::newRow("negative") << u"-1"_s << true << -1;
        // INT_MIN, -2147483648, is accepted, while 2147483648, one past INT_MAX, is rejected.
        QTest::newRow("int's least") << u"-2147483648"_s << true << INT_MIN;
        QTest::newRow("past int") << u"2147483648"_s << false << 0;
        // 1e300 is a valid number far outside int, so it is rejected too.
        QTest::newRow("huge") << u"1e300"_s << false << 0;
        QTest::newRow("empty") << QString() << false << 0;
        QTest::newRow("text") << u"abc"_s << false << 0;
    }
    void wholeNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, isNumber);
        QFETCH(int, value);
        const std::optional<int> n = VbNum::WholeNumber(text);
        QCOMPARE(n.has_value(), isNumber);
        if (isNumber)
            QCOMPARE(*n, value);
    }

    void shortestText()
    {
        // Whole values print without a decimal point, and 1e6 is written out in full, not in
        // exponent form.
        QCOMPARE(VbNum::ShortestText(2), S("2"));
        QCOMPARE(VbNum::ShortestText(2.5), S("2.5"));
        QCOMPARE(VbNum::ShortestText(0), S("0"));
        QCOMPARE(VbNum::ShortestText(-3), S("-3"));
        QCOMPARE(VbNum::ShortestText(1e6), S("1000000"));
    }
};

// Makes a main() that creates a QCoreApplication and runs every private slot.
QTEST_GUILESS_MAIN(TstLibString)
#include "tst_lib_string.moc"
