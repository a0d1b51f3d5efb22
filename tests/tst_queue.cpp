/*
 * Tests the queue file functions: building one entry from a target URL, a referer and a download
 * folder, creating the file with its header, appending entries, and splitting the file into
 * numbered parts. Every test runs in a fresh work directory that init enters and cleanup leaves,
 * with the global options reset. Most checks read lst/def.wrg or its parts back as bytes and
 * compare them with the shared header followed by synthetic records. The split reports through a
 * callback; the tests collect its strings, which begin with "Go" and end with "Done" when it
 * finishes normally.
 */
#include <QtTest>

#include "support/files.h"
#include "support/gathro_job.h"
#include "support/workdir.h"

#include "settings/def_opt.h"
#include "settings/queue_entry.h"
#include "util/paths.h"

#include <memory>

using namespace Def_Opt;

namespace {
// Every queue file and every split part is expected to begin with these bytes.
const QByteArray &Header = JobFiles::QueueHeader;

// Record lines of a synthetic queue file: record r, line l, each with CR LF.
QByteArray Records(int from, int count)
{
    QByteArray out;
    // Each record is 13 lines, the line count of one queue entry, so a split counted in entries
    // cuts between records; for example, Records(2, 1) gives "r2l1" through "r2l13".
    for (int r = from; r < from + count; ++r)
        for (int l = 1; l <= 13; ++l)
            out += "r" + QByteArray::number(r) + "l" + QByteArray::number(l) + "\r\n";
    return out;
}

QStringList Entries(const QString &dir)
{
    // Names are sorted and exclude "." and "..", so a test can compare the whole directory listing
    // and catch any stray file.
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}
} // namespace

class TstQueue : public QObject
{
    Q_OBJECT
    PerTest<WorkDir> m_dir;

private slots:
    void init()
    {
        QVERIFY(m_dir.enter());
        // The options are global, so values set by an earlier test, such as ex_wrg or c_splitL,
        // would otherwise carry over; with the defaults the queue file is lst/def.wrg.
        Opt() = Options();
    }
    void cleanup() { m_dir.leave(); }

    void workedExample()
    {
        const QString expected = QStringLiteral(
            ";\r\n"
            "Info=\r\n"
            "RefererStr=http://server/pics/index.html\r\n"
            "StoreIn=c:\\My Downloads\\pic\\server\\pics\\\r\n"
            "SaveAs=\r\n"
            "Advanced=0\r\n"
            "Login=0\r\n"
            "Password=\r\n"
            "UserName=\r\n"
            "_RemoteFileSize=-1\r\n"
            "_State=0\r\n"
            "_RealFileName=c:\\My Downloads\\pic\\server\\pics\\a.jpg\r\n"
            "Url=http://server/pics/a.jpg");
        // Make joins its 13 lines with CR LF and leaves no final line end; StoreIn is the folder
        // plus the host and path folders, and _RealFileName adds the file name.
        QCOMPARE(QueueEntry::Make(QStringLiteral("http://server/pics/a.jpg"), QStringLiteral("http://server/pics/index.html"),
                             QStringLiteral("c:\\My Downloads\\pic")),
                 expected);

        QString error;
        QVERIFY2(NewQueueFile(&error), qPrintable(error));
        QVERIFY2(AppendQueueEntries(QStringLiteral("http://server/pics/a.jpg\r\n"),
                                    QStringLiteral("http://server/pics/index.html"), &error),
                 qPrintable(error));
        // An append writes the entry followed by CR LF directly after the header.
        QCOMPARE(ReadAll(QStringLiteral("lst/def.wrg")), Header + expected.toLatin1() + "\r\n");
    }

    void paths_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("ckDir");
        QTest::addColumn<QString>("storeIn");
        QTest::addColumn<QString>("realFileName");
        QTest::addColumn<QString>("url");
        const QString pic = QStringLiteral("c:\\pic");
        // The characters ':' and '?' become 'x' in folder and file names, so "server:8080" gives
        // "serverx8080"; the Url line keeps the target unchanged.
        QTest::newRow("port and query")
            << "http://server:8080/a.cgi?id=1" << pic << "c:\\pic\\serverx8080\\"
            << "c:\\pic\\serverx8080\\a.cgixid=1" << "http://server:8080/a.cgi?id=1";
        // Only a lower-case scheme is removed: "HTTP:" stays as "HTTPx", and each of its two
        // slashes becomes a backslash.
        QTest::newRow("a scheme in capitals is kept")
            << "HTTP://h/a.jpg" << pic << "c:\\pic\\HTTPx\\\\h\\" << "c:\\pic\\HTTPx\\\\h\\a.jpg" << "HTTP://h/a.jpg";
        QTest::newRow("a blank target line") << "" << pic << "c:\\pic\\" << "c:\\pic\\" << "";
        // A folder that already ends in a backslash still gets a separator, which leaves a doubled
        // backslash.
        QTest::newRow("a folder ending in a backslash")
            << "http://h/a.jpg" << "c:\\pic\\" << "c:\\pic\\\\h\\" << "c:\\pic\\\\h\\a.jpg" << "http://h/a.jpg";
        // With no path, StoreIn is the host folder and _RealFileName is the folder plus the host,
        // with no trailing backslash.
        QTest::newRow("a host without a path")
            << "http://h" << pic << "c:\\pic\\h\\" << "c:\\pic\\h" << "http://h";
        QTest::newRow("https")
            << "https://h/p/a.jpg" << pic << "c:\\pic\\h\\p\\" << "c:\\pic\\h\\p\\a.jpg" << "https://h/p/a.jpg";
        QTest::newRow("https without a path") << "https://h" << pic << "c:\\pic\\h\\" << "c:\\pic\\h" << "https://h";
        QTest::newRow("a URL inside the query")
            << "http://h/r?u=http://x/y.jpg" << pic << "c:\\pic\\h\\rxu=x\\" << "c:\\pic\\h\\rxu=x\\y.jpg"
            << "http://h/r?u=http://x/y.jpg";
        // Each ".." segment becomes "xx" and "." becomes "x", so no segment can point above the
        // download folder.
        QTest::newRow("dot segments cannot climb out")
            << "http://h/../../etc/./a.jpg" << pic << "c:\\pic\\h\\xx\\xx\\etc\\x\\"
            << "c:\\pic\\h\\xx\\xx\\etc\\x\\a.jpg" << "http://h/../../etc/./a.jpg";
        QTest::newRow("dots with a trailing blank are dots to Windows")
            << "http://h/.. /a" << pic << "c:\\pic\\h\\xx \\" << "c:\\pic\\h\\xx \\a" << "http://h/.. /a";
        QTest::newRow("dots inside a name stay")
            << "http://h/a..b/...c" << pic << "c:\\pic\\h\\a..b\\" << "c:\\pic\\h\\a..b\\...c" << "http://h/a..b/...c";
        // In the paths, \x01, the tab and \x7f all become 'x'; in the Url line, \x01 and \x7f are
        // percent-encoded and the tab is dropped.
        QTest::newRow("control characters")
            << QStringLiteral("http://h/a\x01" "b/\tc\x7f.jpg") << pic << "c:\\pic\\h\\axb\\"
            << "c:\\pic\\h\\axb\\xcx.jpg" << "http://h/a%01b/c%7F.jpg";
        // A CR LF inside the folder becomes "xx" rather than breaking the entry across lines.
        QTest::newRow("a line break in the folder")
            << "http://h/a" << "c:\\p\r\nic" << "c:\\pxxic\\h\\" << "c:\\pxxic\\h\\a" << "http://h/a";
        QTest::newRow("the nine unsafe characters")
            << "http://h/a:b,c;d*e?f\"g<h>i|j" << pic << "c:\\pic\\h\\" << "c:\\pic\\h\\axbxcxdxexfxgxhxixj"
            << "http://h/a:b,c;d*e?f\"g<h>i|j";
    }
    void paths()
    {
        QFETCH(QString, target);
        QFETCH(QString, ckDir);
        QFETCH(QString, storeIn);
        QFETCH(QString, realFileName);
        QFETCH(QString, url);
        // The referer loses its CR LF and tab, and \x02 becomes %02; the split gives 13 lines only
        // if no line break survives inside a field.
        const QStringList lines = QueueEntry::Make(target, QStringLiteral("http://r/\r\n\tp\x02"), ckDir).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 13);
        QCOMPARE(lines.at(2), QStringLiteral("RefererStr=http://r/p%02"));
        QCOMPARE(lines.at(3), QStringLiteral("StoreIn=") + storeIn);
        QCOMPARE(lines.at(11), QStringLiteral("_RealFileName=") + realFileName);
        QCOMPARE(lines.at(12), QStringLiteral("Url=") + url);
    }

    void safeFileName()
    {
        // SafeFileName replaces the nine characters with 'x' and keeps both slash kinds.
        QCOMPARE(SafeFileName(QStringLiteral("a:b,c;d*e?f\"g<h>i|j\\k/l")),
                 QStringLiteral("axbxcxdxexfxgxhxixj\\k/l"));
    }

    void appendCountsLines_data()
    {
        QTest::addColumn<QString>("targets");
        QTest::addColumn<int>("lines");
        const QString three = QStringLiteral("http://h/1.jpg\r\nhttp://h/2.jpg\r\nhttp://h/3.jpg");
        // The header line plus 3 × 13 entry lines gives 40 line ends.
        QTest::newRow("three with a final line end") << three + QStringLiteral("\r\n") << 1 + 39;
        // A last target without a line end is not written, so only two entries are added: 1 + 26.
        QTest::newRow("three without a final line end") << three << 1 + 26;
        QTest::newRow("an empty list writes nothing") << QString() << 1;
    }
    void appendCountsLines()
    {
        QFETCH(QString, targets);
        QFETCH(int, lines);
        QVERIFY(NewQueueFile());
        QVERIFY(AppendQueueEntries(targets, QStringLiteral("http://h/")));
        const QByteArray file = ReadAll(QStringLiteral("lst/def.wrg"));
        QCOMPARE(int(file.count("\r\n")), lines);
        QVERIFY(file.endsWith("\r\n"));
        // Equal counts of CR and LF rule out a lone CR or LF.
        QCOMPARE(file.count('\r'), file.count('\n')); // no stray line end
    }

    void newQueueFileEmptiesToHeader()
    {
        QVERIFY(NewQueueFile());
        QVERIFY(AppendQueueEntries(QStringLiteral("http://h/1.jpg\r\n"), QString()));
        QVERIFY(ReadAll(QStringLiteral("lst/def.wrg")).size() > Header.size());
        QVERIFY(NewQueueFile());
        // NewQueueFile cuts an existing file back to the bare header.
        QCOMPARE(ReadAll(QStringLiteral("lst/def.wrg")), Header);

        QVERIFY(QFile::remove(QStringLiteral("lst/def.wrg")));
        QVERIFY(AppendQueueEntries(QStringLiteral("x\r\n"), QString())); // created without a header
        // The file begins with the entry itself, with no header in front of it.
        QVERIFY(ReadAll(QStringLiteral("lst/def.wrg")).startsWith(";\r\nInfo=\r\n"));
    }

    void unsafeQueueNamesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent folder") << "../evil.wrg";
        QTest::newRow("absolute") << "/tmp/evil.wrg";
        QTest::newRow("backslash") << "a\\b.wrg";
        QTest::newRow("dot dot") << "..";
        // This row and the next show that names are trimmed before they are checked: " . " counts
        // as "." and "   " counts as empty.
        QTest::newRow("dot") << " . ";
        QTest::newRow("empty") << "   ";
        QTest::newRow("control character") << "a\nb.wrg";
    }
    void unsafeQueueNamesAreRefused()
    {
        QFETCH(QString, name);
        Opt().ex_wrg = name;
        QString error;
        QVERIFY(!NewQueueFile(&error));
        QVERIFY(error.contains(QStringLiteral("queue file name")));
        QVERIFY(!AppendQueueEntries(QStringLiteral("http://h/a.jpg\r\n"), QString(), &error));
        QVERIFY(!error.isEmpty());
        QStringList reports;
        SplitQueueFile([&](const QString &r) { reports << r; });
        // "Go" followed by a single error report; no part is written.
        QCOMPARE(reports.size(), 2);
        QCOMPARE(reports.at(0), QStringLiteral("Go"));
        // No file is created either in the work directory or in lst.
        QCOMPARE(Entries(QStringLiteral(".")), QStringList{QStringLiteral("lst")});
        QCOMPARE(Entries(QStringLiteral("lst")), QStringList());
    }

    void missingFolderIsReported()
    {
        // rmdir succeeds only because lst is empty at this point.
        QVERIFY(QDir().rmdir(QStringLiteral("lst")));
        QString error;
        QVERIFY(!NewQueueFile(&error));
        QVERIFY(error.contains(QStringLiteral("def.wrg")));
        QVERIFY(!AppendQueueEntries(QStringLiteral("http://h/a.jpg\r\n"), QString(), &error));
        QVERIFY(error.contains(QStringLiteral("def.wrg")));
        QStringList reports;
        SplitQueueFile([&](const QString &r) { reports << r; });
        QCOMPARE(reports.size(), 2);
        QVERIFY(reports.at(1).contains(QStringLiteral("def.wrg")));
        // Neither call recreates lst.
        QCOMPARE(Entries(QStringLiteral(".")), QStringList());
    }

    void split_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QList<int>>("parts");
        QTest::addColumn<QStringList>("reports");
        const QStringList done{QStringLiteral("Go"), QStringLiteral("Done")};
        const QStringList go{QStringLiteral("Go")};
        // 4500 records in parts of 2000 give def01 to def03, holding 2000, 2000 and 500 records.
        QTest::newRow("4500 by 2000") << 4500 << "2000" << QList<int>{2000, 2000, 500} << done;
        // When the count divides exactly, one more part holding only the header follows.
        QTest::newRow("4000 by 2000 ends with a header-only part") << 4000 << "2000" << QList<int>{2000, 2000, 0} << done;
        QTest::newRow("no records") << 0 << "2000" << QList<int>{0} << done;
        // A size of zero or less stops at the limit of 99 parts, all holding only the header, and
        // "Done" is never reported.
        QTest::newRow("size 0 gives 99 empty parts") << 30 << "0" << QList<int>(99, 0) << go;
        QTest::newRow("a negative size likewise") << 30 << "-5" << QList<int>(99, 0) << go;
        // A size that is not a number still writes one header-only part, then reports "Done".
        QTest::newRow("not a number ends after the first header") << 30 << "ten" << QList<int>{0} << done;
        // 9.5 rounds to 10, so 30 records give 10, 10, 10 and then a trailing header-only part.
        QTest::newRow("a half rounds to even") << 30 << "9.5" << QList<int>{10, 10, 10, 0} << done;
        QTest::newRow("blanks around the size") << 30 << " 12 " << QList<int>{12, 12, 6} << done;
        // With one record per part, 99 parts hold records 0 to 98; the other 51 records remain
        // only in def.wrg, and "Done" is missing.
        QTest::newRow("99 full parts leave the rest") << 150 << "1" << QList<int>(99, 1) << go;
    }
    void split()
    {
        QFETCH(int, records);
        QFETCH(QString, size);
        QFETCH(QList<int>, parts);
        QFETCH(QStringList, reports);
        WriteAll(QStringLiteral("lst/def.wrg"), Header + Records(0, records));
        Opt().c_splitL = size;
        QStringList seen;
        SplitQueueFile([&](const QString &r) { seen << r; });
        QCOMPARE(seen, reports);

        QStringList expectedNames{QStringLiteral("def.wrg")};
        int from = 0;
        for (int k = 1; k <= parts.size(); ++k) {
            // Part names are padded to two digits: k = 1 gives "def01.wrg".
            const QString name = QStringLiteral("def%1.wrg").arg(k, 2, 10, QLatin1Char('0'));
            expectedNames << name;
            // Parts continue one another: each starts at the record after the last one of the
            // previous part.
            QCOMPARE(ReadAll(QStringLiteral("lst/") + name), Header + Records(from, parts.at(k - 1)));
            from += parts.at(k - 1);
        }
        expectedNames.sort();
        // The source is kept, and no file exists beyond the expected parts.
        QCOMPARE(Entries(QStringLiteral("lst")), expectedNames);
    }

    void splitRefusesANameWithoutWrg()
    {
        // A queue name that does not end in ".wrg" is refused by the split, which leaves the file
        // as it was.
        Opt().ex_wrg = QStringLiteral("queue.txt");
        WriteAll(QStringLiteral("lst/queue.txt"), Header + Records(0, 3));
        QStringList seen;
        SplitQueueFile([&](const QString &r) { seen << r; });
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.at(0), QStringLiteral("Go"));
        QVERIFY(seen.at(1).contains(QStringLiteral(".wrg")));
        QCOMPARE(Entries(QStringLiteral("lst")), QStringList{QStringLiteral("queue.txt")});
        QCOMPARE(ReadAll(QStringLiteral("lst/queue.txt")), Header + Records(0, 3));
    }

    void splitNumbersOnlyTheFileName()
    {
        QVERIFY(QDir().mkpath(QStringLiteral("job.wrg/lst")));
        // The directory name also ends in ".wrg"; only the file name is numbered. Three records by
        // 2 give def01 and def02, with no trailing empty part.
        QVERIFY(QDir::setCurrent(QStringLiteral("job.wrg")));
        Opt().c_splitL = QStringLiteral("2");
        WriteAll(QStringLiteral("lst/def.wrg"), Header + Records(0, 3));
        QStringList seen;
        SplitQueueFile([&](const QString &r) { seen << r; });
        QCOMPARE(seen, (QStringList{QStringLiteral("Go"), QStringLiteral("Done")}));
        QCOMPARE(Entries(QStringLiteral("lst")),
                 (QStringList{QStringLiteral("def.wrg"), QStringLiteral("def01.wrg"), QStringLiteral("def02.wrg")}));
        QCOMPARE(ReadAll(QStringLiteral("lst/def02.wrg")), Header + Records(2, 1));
    }

    void splitOfAMissingOrEmptySourceIsReported()
    {
        QStringList seen;
        // With no source file, the second report names def.wrg; for an empty file, it says
        // "empty".
        SplitQueueFile([&](const QString &r) { seen << r; });
        QCOMPARE(seen.size(), 2);
        QVERIFY(seen.at(1).contains(QStringLiteral("def.wrg")));
        WriteAll(QStringLiteral("lst/def.wrg"), QByteArray());
        seen.clear();
        SplitQueueFile([&](const QString &r) { seen << r; });
        QCOMPARE(seen.size(), 2);
        QVERIFY(seen.at(1).contains(QStringLiteral("empty")));
        QCOMPARE(Entries(QStringLiteral("lst")), QStringList{QStringLiteral("def.wrg")});
    }

    void splitCopiesBytesAsTheyAre()
    {
        // Shift_JIS text, a lone CR and a last line without line end.
        const QByteArray source = Header + QByteArray("\x95\x5c\r\nb\rc");
        WriteAll(QStringLiteral("lst/def.wrg"), source);
        Opt().c_splitL = QStringLiteral("1");
        QStringList seen;
        SplitQueueFile([&](const QString &r) { seen << r; });
        QCOMPARE(seen.last(), QStringLiteral("Done"));
        // With a size of 1 (13 lines), all the input fits in def01; its bytes are copied
        // unchanged, the 0x5C byte included, while the lone CR and the final line are both ended
        // with CR LF.
        QCOMPARE(ReadAll(QStringLiteral("lst/def01.wrg")), Header + QByteArray("\x95\x5c\r\nb\r\nc\r\n"));
    }
};

// The tests need no widgets, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TstQueue)
#include "tst_queue.moc"
