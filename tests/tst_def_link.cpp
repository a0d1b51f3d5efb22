/*
 * Tests the link table: a file of 160-byte records, each a status byte, a four-byte level, a
 * 135-byte cp932 URL, 18 bytes of filler and CR LF, where status '0' marks a link still to visit
 * and taking a link writes '5' there. The tests write tables byte by byte with WriteAll, call the
 * Def_Link functions that count, append, peek, take and bulk-add links, and compare the file with
 * ReadAll. Record and TableUrls build and read that layout on their own, so the library's writer
 * and reader are each checked against it. init enters a working folder for every test and cleanup
 * leaves it; each data-driven slot pairs with a same-named _data slot.
 */
#include <QtTest>

#include "support/files.h"
#include "support/workdir.h"

#include "links/def_link.h"
#include "util/paths.h"

#include <memory>

using namespace Def_Link;

namespace {
QByteArray Blanks(int n)
{
    return QByteArray(n, ' ');
}

// One record spelled out field by field: status, level (4), URL (135), filler (18), CR LF.
QByteArray Record(char status, const QByteArray &level4, const QByteArray &url135)
{
    // The widths must be exactly these, since 1 + 4 + 135 + 18 + 2 = 160 and every offset used in
    // the tests assumes 160-byte records.
    Q_ASSERT(level4.size() == 4 && url135.size() == 135);
    return QByteArray(1, status) + level4 + url135 + Blanks(18) + QByteArray("\r\n");
}

// Reads every whole 160-byte record, taking the URL field at offset 5 (after status and level) for
// 135 bytes, decoding it from cp932 and trimming it; a partial record at the end is skipped
// because the loop needs 160 bytes left.
QStringList TableUrls()
{
    QStringList urls;
    const QByteArray all = ReadAll(Paths::LinkTable());
    for (qsizetype i = 0; i + 160 <= all.size(); i += 160)
        urls << QString(QStringDecoder("cp932").decode(all.mid(i + 5, 135))).trimmed();
    return urls;
}
} // namespace

class TstDefLink : public QObject
{
    Q_OBJECT
    PerTest<WorkDir> m_dir;

private slots:
    // init fails the test if the working folder cannot be entered, and cleanup leaves it again.
    void init() { QVERIFY(m_dir.enter()); }
    void cleanup() { m_dir.leave(); }

    void recordLayout_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("level");
        QTest::addColumn<QByteArray>("expected");
        // a133 plus the two-byte kanji is exactly 135 bytes; a134 plus the kanji would need 136,
        // so the kanji is dropped and a blank fills the last byte instead.
        const QByteArray a133(133, 'a');
        const QByteArray a134(134, 'a');
        // The level is written as its decimal digits padded with blanks to four bytes, and the
        // 9-byte URL gets 126 blanks to fill its 135.
        QTest::newRow("level 0 is 0 and three blanks")
            << QStringLiteral("http://h/") << 0
            << Record('0', "0   ", QByteArray("http://h/") + Blanks(126));
        QTest::newRow("level 12 is 12 and two blanks")
            << QStringLiteral("http://h/a.html") << 12
            << Record('0', "12  ", QByteArray("http://h/a.html") + Blanks(120));
        QTest::newRow("a kanji that fits exactly ends the field")
            << QString::fromLatin1(a133) + QStringLiteral("漢") << 1
            << Record('0', "1   ", a133 + QByteArray("\x8a\xbf"));
        QTest::newRow("a kanji cut by the field end becomes a blank")
            << QString::fromLatin1(a134) + QStringLiteral("漢") << 1
            << Record('0', "1   ", a134 + QByteArray(" "));
        // MakeRecord and AppendLink cut a long URL at 135 bytes, unlike AddLinks, which leaves
        // such a URL out.
        QTest::newRow("a URL of 200 characters keeps its first 135")
            << QString(200, QLatin1Char('u')) << 3 << Record('0', "3   ", QByteArray(135, 'u'));
        QTest::newRow("an empty URL is all blanks") << QString() << 2 << Record('0', "2   ", Blanks(135));
    }
    void recordLayout()
    {
        QFETCH(QString, url);
        QFETCH(int, level);
        QFETCH(QByteArray, expected);
        // Each row is checked three ways: MakeRecord builds the bytes, AppendLink writes them to a
        // fresh table, and LinkCount and NextLinkLevel read them back, so writer and reader must
        // agree on the layout.
        QCOMPARE(MakeRecord(url, level), expected);
        QString error;
        QVERIFY2(AppendLink(url, level, &error), qPrintable(error));
        QVERIFY(error.isEmpty());
        QCOMPARE(ReadAll(Paths::LinkTable()), expected);
        QCOMPARE(LinkCount(), 1);
        QCOMPARE(NextLinkLevel(), level);
    }

    void countIgnoresTornTailAndAppendOverwritesIt()
    {
        // r1 is visited (status '5') and r2 is not; "0garbage" adds 8 bytes of a torn third
        // record, so the file is 2 * 160 + 8 = 328 bytes.
        const QByteArray r1 = Record('5', "0   ", QByteArray("http://a/") + Blanks(126));
        const QByteArray r2 = Record('0', "1   ", QByteArray("http://b/") + Blanks(126));
        WriteAll(Paths::LinkTable(), r1 + r2 + QByteArray("0garbage"));
        QCOMPARE(ReadAll(Paths::LinkTable()).size(), 328);
        // 328 / 160 rounds down to 2, so the torn tail is not counted, and the next link is r2.
        QCOMPARE(LinkCount(), 2);
        QCOMPARE(PeekNextLink(), QStringLiteral("http://b/"));
        QString error;
        // The new record goes at offset 320, the end of the last whole record, so the 8 torn bytes
        // are overwritten rather than left in front of it; the expected file is 480 bytes.
        QVERIFY(AppendLink(QStringLiteral("http://c/"), 2, &error));
        QVERIFY(error.isEmpty());
        QCOMPARE(ReadAll(Paths::LinkTable()),
                 r1 + r2 + Record('0', "2   ", QByteArray("http://c/") + Blanks(126)));
    }

    void countOf330Bytes()
    {
        WriteAll(Paths::LinkTable(), QByteArray(330, ' '));
        // 330 blank bytes hold two whole records plus 10 spare bytes; an index of 0 means no
        // unvisited record, since indexes count from 1.
        QCOMPARE(LinkCount(), 2);
        QCOMPARE(NextLinkIndex(), 0); // blank status is visited
    }

    void missingTableIsCreatedEmpty()
    {
        QVERIFY(!QFile::exists(Paths::LinkTable()));
        // Counting alone creates the table file with no bytes; peek and take then return an empty
        // string rather than failing.
        QCOMPARE(LinkCount(), 0);
        QVERIFY(QFile::exists(Paths::LinkTable()));
        QCOMPARE(PeekNextLink(), QString());
        QCOMPARE(TakeNextLink(), QString());
        QCOMPARE(ReadAll(Paths::LinkTable()).size(), 0);
    }

    void unusableTableIsReportedNotFatal()
    {
        // A folder where the table file should be makes each call fail; the error text names
        // URL.lst, and the folder is left in place.
        QVERIFY(QDir().mkdir(Paths::LinkTable()));
        QString error;
        QCOMPARE(LinkCount(&error), 0);
        QVERIFY(error.contains(QStringLiteral("URL.lst")));
        QVERIFY(!AddLinks(QStringLiteral("http://a/\r\n"), 0, &error));
        QVERIFY(error.contains(QStringLiteral("URL.lst")));
        QVERIFY(QFileInfo(Paths::LinkTable()).isDir());

        // With the whole lst folder gone, AppendLink reports an error instead of creating the
        // folder again.
        QVERIFY(QDir(QStringLiteral("lst")).removeRecursively());
        QVERIFY(!AppendLink(QStringLiteral("http://a/"), 0, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(QStringLiteral("lst")));
    }

    // The level field as this program writes it and as other programs or hands may have
    // left it: read as the number reader reads it.
    void levelField_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<int>("level");
        QTest::newRow("digits first") << QByteArray("3   ") << 3;
        QTest::newRow("blanks around") << QByteArray(" 12 ") << 12;
        QTest::newRow("all four") << QByteArray("9999") << 9999;
        QTest::newRow("leading zeros") << QByteArray("0012") << 12;
        QTest::newRow("a blank inside is skipped") << QByteArray("1 2 ") << 12;
        QTest::newRow("negative") << QByteArray("-1  ") << -1;
        // A half goes to the even neighbour, so 2.5 gives 2.
        QTest::newRow("a half rounds to even") << QByteArray("2.5 ") << 2;
        // &H marks hexadecimal, so &H10 is 16; reading stops at the first character that cannot
        // continue a number, and text with no number gives 0.
        QTest::newRow("hexadecimal") << QByteArray("&H10") << 16;
        QTest::newRow("digits then letters") << QByteArray("7x  ") << 7;
        QTest::newRow("letters") << QByteArray("abc ") << 0;
        QTest::newRow("blank") << QByteArray("    ") << 0;
    }
    void levelField()
    {
        QFETCH(QByteArray, field);
        QFETCH(int, level);
        WriteAll(Paths::LinkTable(), Record('0', field, QByteArray("http://p/") + Blanks(126)));
        QCOMPARE(NextLinkLevel(), level);
        // PeekUnvisited must read the level the same way as NextLinkLevel; with the arguments 1, 1
        // it returns the single record here.
        const QList<NextLink> peeked = PeekUnvisited(1, 1);
        QCOMPARE(peeked.size(), 1);
        QCOMPARE(peeked.at(0).level, level);
    }

    void walkInRecordOrder()
    {
        // Statuses '5' and 'X' are passed over and only the two '0' records are visited; the third
        // has a leading-blank URL and the level field " 3  ", the fourth a non-numeric level.
        const QByteArray table = Record('5', "0   ", QByteArray("http://v/") + Blanks(126))
                                 + Record('X', "1   ", QByteArray("http://x/") + Blanks(126))
                                 + Record('0', " 3  ", QByteArray("  http://p/") + Blanks(124))
                                 + Record('0', "abc ", QByteArray("http://q/") + Blanks(126));
        WriteAll(Paths::LinkTable(), table);
        // Indexes count from 1, so 3 is the record at offset 320.
        QCOMPARE(NextLinkIndex(), 3);
        QCOMPARE(NextLinkLevel(), 3);
        // The URL comes back trimmed, and peeking twice gives the same link because peeking writes
        // nothing to the file.
        QCOMPARE(PeekNextLink(), QStringLiteral("http://p/"));
        QCOMPARE(PeekNextLink(), QStringLiteral("http://p/"));
        QCOMPARE(ReadAll(Paths::LinkTable()), table);

        // Taking marks the record visited by writing '5' into its first byte, offset 2 * 160 =
        // 320, and changes nothing else.
        QCOMPARE(TakeNextLink(), QStringLiteral("http://p/"));
        QByteArray expected = table;
        expected[2 * 160] = '5';
        QCOMPARE(ReadAll(Paths::LinkTable()), expected); // only the status byte changed

        QCOMPARE(NextLinkIndex(), 4);
        QCOMPARE(NextLinkLevel(), 0); // a non-numeric level reads as 0
        QCOMPARE(TakeNextLink(), QStringLiteral("http://q/"));
        expected[3 * 160] = '5';
        QCOMPARE(ReadAll(Paths::LinkTable()), expected);

        // With nothing left to visit, take returns an empty string, index and level both read 0,
        // and the file stays as it was.
        QCOMPARE(TakeNextLink(), QString());
        QCOMPARE(NextLinkIndex(), 0);
        QCOMPARE(NextLinkLevel(), 0);
        QCOMPARE(ReadAll(Paths::LinkTable()), expected);
    }

    void takeOnlyTouchesStatusEvenIfTheRecordOnDiskIsOdd()
    {
        // A record written by someone else, with a tab in the filler: it must stay as it is.
        QByteArray odd = Record('0', "1   ", QByteArray("http://o/") + Blanks(126));
        // Offset 150 lies in the filler (bytes 140 to 157) and "xy" is a torn tail; both must
        // survive the take, which rewrites only byte 0.
        odd[150] = '\t';
        WriteAll(Paths::LinkTable(), odd + QByteArray("xy"));
        QCOMPARE(TakeNextLink(), QStringLiteral("http://o/"));
        QByteArray expected = odd + QByteArray("xy");
        expected[0] = '5';
        QCOMPARE(ReadAll(Paths::LinkTable()), expected);
    }

    void addLinks_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QByteArray>("exclusions"); // "-" for no exclusion file
        QTest::addColumn<QStringList>("expected");
        const QByteArray none("-");
        // Lines end at CR LF; each row's expected list is the table's URLs in order after one
        // AddLinks call on an empty table.
        QTest::newRow("text after the last CR LF is not a line")
            << QStringLiteral("a\r\nb") << none << QStringList{QStringLiteral("a")};
        QTest::newRow("a duplicate within one list is added once")
            << QStringLiteral("x\r\nx\r\n") << none << QStringList{QStringLiteral("x")};
        // The duplicate check uses the line as given while the stored URL is trimmed, so " x "
        // does not match the stored "x" and is added twice.
        QTest::newRow("a line with blanks is stored trimmed and added again")
            << QStringLiteral(" x \r\n x \r\n") << none << QStringList{QStringLiteral("x"), QStringLiteral("x")};
        QTest::newRow("an empty line is a record with an empty URL, once")
            << QStringLiteral("\r\nh\r\n\r\n") << none << QStringList{QString(), QStringLiteral("h")};
        // Exclusion lines match as substrings in any letter case, so "ad" catches both "bad" and
        // "AD".
        QTest::newRow("exclusion ignores letter case")
            << QStringLiteral("http://x/bad/\r\nhttp://x/AD/\r\nhttp://x/ok/\r\n") << QByteArray("ad\r\n")
            << QStringList{QStringLiteral("http://x/ok/")};
        QTest::newRow("a last exclusion line without line end still counts")
            << QStringLiteral("http://x/bad/\r\nhttp://x/ok/\r\n") << QByteArray("zzz\r\nbad")
            << QStringList{QStringLiteral("http://x/ok/")};
        // A blank exclusion line is a substring of every URL, yet the empty URL still gets its
        // record, because an empty URL is never excluded.
        QTest::newRow("a blank exclusion line excludes every non-empty URL")
            << QStringLiteral("http://x/\r\n\r\n") << QByteArray("zzz\r\n\r\n") << QStringList{QString()};
        QTest::newRow("an empty exclusion list excludes nothing")
            << QStringLiteral("http://x/\r\n") << QByteArray("") << QStringList{QStringLiteral("http://x/")};
        QTest::newRow("a missing exclusion list excludes nothing")
            << QStringLiteral("http://x/\r\n") << none << QStringList{QStringLiteral("http://x/")};
        QTest::newRow("listed compares letter case exactly")
            << QStringLiteral("http://x/A\r\nhttp://x/a\r\nhttp://x/A\r\n") << none
            << QStringList{QStringLiteral("http://x/A"), QStringLiteral("http://x/a")};
        QTest::newRow("a Japanese URL is found again")
            << QStringLiteral("http://h/表/\r\nhttp://h/表/\r\nhttp://h/表\r\n") << none
            << QStringList{QStringLiteral("http://h/表/"), QStringLiteral("http://h/表")};
        const QString long200 = QStringLiteral("http://h/") + QString(191, QLatin1Char('p'));
        // 9 + 191 = 200 characters is over 135, so the URL is skipped as too long both times it
        // appears, while the short URL between them is added.
        QTest::newRow("a URL too long for the field is left out, not cut into another address")
            << long200 + QStringLiteral("\r\nhttp://h/ok\r\n") + long200 + QStringLiteral("\r\n") << none
            << QStringList{QStringLiteral("http://h/ok")};
        QTest::newRow("a URL of exactly the field's width fits") << long200.left(135) + QStringLiteral("\r\n") << none
                                                                 << QStringList{long200.left(135)};
        const QString kanji = QStringLiteral("http://h/") + QString(64, QChar(0x8868));   // 9 + 128 bytes
        // The 73 characters take 137 bytes, more than the 135-byte field, so nothing is added.
        QTest::newRow("the width counts Shift_JIS bytes, not characters") << kanji + QStringLiteral("\r\n") << none
                                                                          << QStringList();
    }

    void addLinksSaysWhatBecameOfEachLine()
    {
        WriteAll(Paths::ExclusionList(), QByteArray("ads\r\n"));
        const QString long200 = QStringLiteral("http://h/") + QString(191, QLatin1Char('p'));
        QList<LinkFate> fates;
        QString error;
        QVERIFY(AddLinks(QStringLiteral("http://h/a\r\nhttp://ads/x\r\nhttp://h/a\r\n") + long200 + QStringLiteral("\r\n"),
                         1, &error, &fates));
        // Fates come back one per input line, in input order: added, excluded by "ads", already
        // listed from the first line, and too long.
        QCOMPARE(fates.size(), 4);
        QCOMPARE(int(fates.at(0).fate), int(Fate::Added));
        QCOMPARE(int(fates.at(1).fate), int(Fate::Excluded));
        QCOMPARE(int(fates.at(2).fate), int(Fate::Listed));
        QCOMPARE(int(fates.at(3).fate), int(Fate::TooLong));
        // The too-long fate carries the full 200-character URL, not a cut one.
        QCOMPARE(fates.at(3).url, long200);
    }
    void addLinks()
    {
        QFETCH(QString, list);
        QFETCH(QByteArray, exclusions);
        QFETCH(QStringList, expected);
        if (exclusions != "-")
            WriteAll(Paths::ExclusionList(), exclusions);
        QString error;
        // Every row adds at level 1, so each record must start with status '0' and level "1   ",
        // and the file must be an exact multiple of 160 bytes.
        QVERIFY2(AddLinks(list, 1, &error), qPrintable(error));
        QCOMPARE(TableUrls(), expected);
        const QByteArray all = ReadAll(Paths::LinkTable());
        QCOMPARE(all.size(), expected.size() * 160);
        for (qsizetype i = 0; i < all.size(); i += 160)
            QCOMPARE(all.mid(i, 5), QByteArray("01   "));
    }

    void addLinksAgainstAnExistingTable()
    {
        AddLinks(QStringLiteral("http://a/\r\nhttp://b/\r\n"), 0);
        QCOMPARE(TakeNextLink(), QStringLiteral("http://a/"));
        AddLinks(QStringLiteral("http://b/\r\nhttp://a/\r\nhttp://c/\r\n"), 1);
        QCOMPARE(TableUrls(), (QStringList{QStringLiteral("http://a/"), QStringLiteral("http://b/"),
                                           QStringLiteral("http://c/")}));
        QCOMPARE(ReadAll(Paths::LinkTable()).mid(320, 5), QByteArray("01   "));
    }

    void isListedAndIsExcluded()
    {
        WriteAll(Paths::ExclusionList(), QByteArray("ads.\r\n"));
        AddLinks(QStringLiteral("http://h/a\r\n"), 0);
        // IsListed compares with the stored URL exactly, neither trimming its argument nor folding
        // case.
        QVERIFY(IsListed(QStringLiteral("http://h/a")));
        QVERIFY(!IsListed(QStringLiteral("http://h/A")));
        QVERIFY(!IsListed(QStringLiteral(" http://h/a")));
        // IsExcluded folds case, never excludes an empty URL, and treats a missing exclusion file
        // as empty without setting an error.
        QVERIFY(IsExcluded(QStringLiteral("http://ADS.example/")));
        QVERIFY(!IsExcluded(QStringLiteral("http://example/")));
        QVERIFY(!IsExcluded(QString()));
        QVERIFY(QFile::remove(Paths::ExclusionList()));
        QString error;
        QVERIFY(!IsExcluded(QStringLiteral("http://ads.example/"), &error));
        QVERIFY(error.isEmpty());
    }

    void tableEmptiedBetweenCalls()
    {
        // The table's index is kept from call to call; a table emptied by someone else in
        // between must be judged as it now is, not as the index remembers it.
        QStringList urls;
        // 4000 records make a 640,000-byte table, which is then cut to zero bytes through a
        // separate QFile.
        for (int i = 0; i < 4000; ++i)
            urls << QStringLiteral("http://h/%1.html").arg(i);
        const QString list = urls.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
        QString error;
        QVERIFY(AddLinks(list, 2, &error));
        QCOMPARE(LinkCount(), 4000);
        {
            QFile f(Paths::LinkTable());
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.resize(0));
        }
        // list + list repeats every URL, so duplicates within the same call must be caught while
        // the table starts empty; each URL must then appear once, in order.
        QVERIFY2(AddLinks(list + list, 2, &error), qPrintable(error));
        QCOMPARE(TableUrls(), urls);
        const QByteArray all = ReadAll(Paths::LinkTable());
        QCOMPARE(all.size(), qsizetype(4000) * 160);
        for (qsizetype i = 0; i < all.size(); i += 160) {
            QCOMPARE(all.mid(i, 5), QByteArray("02   "));
            // Bytes 140 to 159 of each record are the 18-byte filler and CR LF, which must be
            // written in full.
            QCOMPARE(all.mid(i + 140, 20), Blanks(18) + QByteArray("\r\n"));
        }
    }

    void exclusionListChangedBetweenCalls()
    {
        WriteAll(Paths::ExclusionList(), QByteArray());
        QString error;
        QVERIFY(AddLinks(QStringLiteral("http://h/1.html\r\nhttp://g/1.html\r\n"), 0, &error));
        WriteAll(Paths::ExclusionList(), QByteArray("http://h/\r\n"));
        QVERIFY(AddLinks(QStringLiteral("http://h/2.html\r\nhttp://g/2.html\r\n"), 0, &error));
        QCOMPARE(TableUrls(), (QStringList{QStringLiteral("http://h/1.html"), QStringLiteral("http://g/1.html"),
                                           QStringLiteral("http://g/2.html")}));
    }
};

QTEST_GUILESS_MAIN(TstDefLink)
#include "tst_def_link.moc"
