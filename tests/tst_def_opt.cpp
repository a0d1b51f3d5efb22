#include <QtTest>

#include "support/files.h"
#include "support/workdir.h"

#include "links/def_link.h"
#include "settings/def_opt.h"
#include "util/paths.h"

#include <memory>
#include <sys/stat.h>

using namespace Def_Opt;

namespace {
QByteArray Repeat(const QByteArray &line, int times)
{
    QByteArray out;
    for (int i = 0; i < times; ++i)
        out += line;
    return out;
}

// The settings file that the defaults give, line by line.
QByteArray DefaultsFile()
{
    // 35 lines in all: 11 spelled out, then 4 + 1 + 14 check values, 4 blank text lines and a last
    // check value; booleans are written as True or False and check values with a blank on each
    // side.
    return QByteArray("http://\r\n"
                      "c:\\My Downloads\\pic\r\n"
                      "def.wrg\r\n"
                      "mail.txt\r\n"
                      "2000\r\n"
                      "2\r\n"
                      "True\r\n"
                      "False\r\n"
                      "False\r\n"
                      " 1 \r\n"
                      " 1 \r\n")
           + Repeat(" 0 \r\n", 4) + QByteArray(" 1 \r\n") + Repeat(" 0 \r\n", 14) + Repeat("\r\n", 4)
           + QByteArray(" 0 \r\n");
}

// The defaults file with line n (1-based) replaced.
QByteArray WithLine(int n, const QByteArray &line)
{
    // Splitting on LF leaves a CR at the end of each piece and an empty piece after the final LF,
    // so putting CR back keeps the layout; n counts from 1.
    QList<QByteArray> lines = DefaultsFile().split('\n');
    lines[n - 1] = line + '\r';
    return lines.join('\n');
}
} // namespace

class TstDefOpt : public QObject
{
    Q_OBJECT
    PerTest<WorkDir> m_dir;

private slots:
    void init()
    {
        QVERIFY(m_dir.enter());
        // Opt() is one shared record, so it is reset before each test, or values set by one test
        // would carry into the next.
        Opt() = Options();
    }
    void cleanup() { m_dir.leave(); }

    void defaultsFileByteForByte()
    {
        QString error;
        QVERIFY2(SaveOptions(&error), qPrintable(error));
        QCOMPARE(ReadAll(Paths::SettingsFile()), DefaultsFile());
        // The defaults are all ASCII, so toLatin1 loses nothing when comparing SettingsText with
        // the file.
        QCOMPARE(SettingsText(Options()).toLatin1(), DefaultsFile());
        // The Windows folder of the defaults is not made here under a strange name.
        QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("lst")});
        QCOMPARE(QDir(QStringLiteral("lst")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("opt.lst")});
    }

    void roundTrip()
    {
        // o refers to the shared record, so after Opt() is reset and reloaded below, o shows the
        // loaded values.
        Options &o = Opt();
        o.URLroot = QStringLiteral("  http://例え.jp/表/  ");
        o.ck_dir = QStringLiteral("downloads");
        o.ex_wrg = QStringLiteral(" job.wrg ");
        o.c_splitL = QStringLiteral("500");
        o.ck_level = QStringLiteral("3 levels");
        o.ck_low3 = false;
        o.ck_low2 = true;
        o.ck_rel = 0;
        o.ck_gif = 1;
        o.ck_mail = 1;
        o.ck_x1 = QStringLiteral("test.lzh");
        o.ck_x4 = QStringLiteral(".com ");
        QVERIFY(SaveOptions());
        const QByteArray file = ReadAll(Paths::SettingsFile());
        // On save, text fields keep their blanks as given, and the Japanese characters are written
        // as two-byte codes, not UTF-8.
        QVERIFY(file.startsWith(QByteArray("  http://\x97\xe1\x82\xa6.jp/\x95\x5c/  \r\ndownloads\r\n job.wrg \r\n")));
        QVERIFY(file.contains("\r\n3 levels\r\nFalse\r\nTrue\r\nFalse\r\n 0 \r\n 1 \r\n"));
        QVERIFY(file.endsWith(QByteArray("test.lzh\r\n\r\n\r\n.com \r\n 1 \r\n")));
        // Saving also creates the download folder named by ck_dir.
        QVERIFY(QFileInfo(QStringLiteral("downloads")).isDir());

        Opt() = Options();
        QSignalSpy reloaded(OptionsNotifier::instance(), &OptionsNotifier::reloaded);
        QString error;
        // Loading trims text fields and reads the level as its leading number, so "3 levels"
        // becomes "3"; reloaded fires once for the load.
        QVERIFY2(LoadOptions(&error), qPrintable(error));
        QCOMPARE(reloaded.count(), 1);
        QCOMPARE(o.URLroot, QStringLiteral("http://例え.jp/表/"));
        QCOMPARE(o.ex_wrg, QStringLiteral("job.wrg"));
        QCOMPARE(o.c_splitL, QStringLiteral("500"));
        QCOMPARE(o.ck_level, QStringLiteral("3"));
        QCOMPARE(o.ck_low3, false);
        QCOMPARE(o.ck_low2, true);
        QCOMPARE(o.ck_low1, false);
        QCOMPARE(o.ck_rel, 0);
        QCOMPARE(o.ck_abs, 1);
        QCOMPARE(o.ck_gif, 1);
        QCOMPARE(o.ck_jpg, 1);
        QCOMPARE(o.ck_x1, QStringLiteral("test.lzh"));
        QCOMPARE(o.ck_x4, QStringLiteral(".com"));
        QCOMPARE(o.ck_mail, 1);
    }

    void lineBreakInAFieldKeepsTheLayout()
    {
        Opt().ck_x1 = QStringLiteral("a\r\nb");
        QVERIFY(SaveOptions());
        QCOMPARE(ReadAll(Paths::SettingsFile()).count("\r\n"), 35);
        Opt() = Options();
        QVERIFY(LoadOptions());
        QCOMPARE(Opt().ck_x1, QStringLiteral("a  b"));
        QCOMPARE(Opt().ck_mail, 0);
    }

    void conversions_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        QTest::newRow("level: a number then letters")    << 6 << QByteArray("3abc") << "ck_level" << "3";
        QTest::newRow("level: no leading number")        << 6 << QByteArray("abc") << "ck_level" << "0";
        // The level stays text but is rewritten as the number read, so " 2.50 " gives "2.5"; &H
        // and &O mark hexadecimal and octal.
        QTest::newRow("level: a fraction stays")         << 6 << QByteArray(" 2.50 ") << "ck_level" << "2.5";
        QTest::newRow("level: blanks inside are skipped") << 6 << QByteArray("1 2") << "ck_level" << "12";
        QTest::newRow("level: hexadecimal")              << 6 << QByteArray("&H1F") << "ck_level" << "31";
        QTest::newRow("level: octal")                    << 6 << QByteArray("&O17") << "ck_level" << "15";
        // Check values round a half to the even neighbour.
        QTest::newRow("check: 1.5 rounds to 2")          << 10 << QByteArray("1.5") << "ck_rel" << "2";
        QTest::newRow("check: 0.5 rounds to 0")          << 10 << QByteArray("0.5") << "ck_rel" << "0";
        QTest::newRow("check: words read as 0")          << 10 << QByteArray("on") << "ck_rel" << "0";
        QTest::newRow("check: minus one")                << 12 << QByteArray("-1 ") << "ck_Java" << "-1";
        // A value too large for the field leaves ck_rel at its default 1 instead of failing the
        // load.
        QTest::newRow("check: far out of range is kept") << 10 << QByteArray("99999999") << "ck_rel" << "1";
        QTest::newRow("text: blanks removed")            << 3 << QByteArray("  a.wrg  ") << "ex_wrg" << "a.wrg";
        QTest::newRow("text: tabs are not blanks")       << 3 << QByteArray("\ta.wrg") << "ex_wrg" << "\ta.wrg";
        // Choices take True or False in any case, or a number where any non-zero is true; other
        // text leaves the default True in place.
        QTest::newRow("choice: any letter case")         << 8 << QByteArray(" tRUE ") << "ck_low2" << "1";
        QTest::newRow("choice: a number")                << 8 << QByteArray("-1") << "ck_low2" << "1";
        QTest::newRow("choice: zero")                    << 7 << QByteArray("0") << "ck_low3" << "0";
        QTest::newRow("choice: neither is left alone")   << 7 << QByteArray("maybe") << "ck_low3" << "1";
    }
    void conversions()
    {
        QFETCH(int, line);
        QFETCH(QByteArray, text);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        WriteAll(Paths::SettingsFile(), WithLine(line, text));
        QVERIFY(LoadOptions());
        const Options &o = Opt();
        QString actual;
        if (field == QLatin1String("ck_level"))
            actual = o.ck_level;
        else if (field == QLatin1String("ex_wrg"))
            actual = o.ex_wrg;
        else if (field == QLatin1String("ck_rel"))
            actual = QString::number(o.ck_rel);
        else if (field == QLatin1String("ck_Java"))
            actual = QString::number(o.ck_Java);
        else if (field == QLatin1String("ck_low2"))
            actual = QString::number(int(o.ck_low2));
        else if (field == QLatin1String("ck_low3"))
            actual = QString::number(int(o.ck_low3));
        QCOMPARE(actual, expected);
    }

    void choiceGroup_data()
    {
        QTest::addColumn<QByteArray>("lines7to9");
        QTest::addColumn<bool>("low3");
        QTest::addColumn<bool>("low2");
        QTest::addColumn<bool>("low1");
        QTest::newRow("low2 over low3") << QByteArray("True\r\nTrue\r\nFalse\r\n") << false << true << false;
        QTest::newRow("low1 wins")      << QByteArray("True\r\nTrue\r\nTrue\r\n") << false << false << true;
        QTest::newRow("none selected")  << QByteArray("False\r\nFalse\r\nFalse\r\n") << false << false << false;
        QTest::newRow("only low1")      << QByteArray("False\r\n0\r\n1\r\n") << false << false << true;
    }
    void choiceGroup()
    {
        QFETCH(QByteArray, lines7to9);
        QFETCH(bool, low3);
        QFETCH(bool, low2);
        QFETCH(bool, low1);
        QByteArray file = DefaultsFile();
        file.replace("2\r\nTrue\r\nFalse\r\nFalse\r\n", "2\r\n" + lines7to9);
        WriteAll(Paths::SettingsFile(), file);
        QVERIFY(LoadOptions());
        QCOMPARE(Opt().ck_low3, low3);
        QCOMPARE(Opt().ck_low2, low2);
        QCOMPARE(Opt().ck_low1, low1);
    }

    void shortGarbageOrMissingFileKeepsTheRest()
    {
        Options &o = Opt();
        o.ck_mail = 1;
        o.ck_x2 = QStringLiteral("keep");
        o.ck_gif = 1;

        QSignalSpy reloaded(OptionsNotifier::instance(), &OptionsNotifier::reloaded);
        // With no settings file, loading succeeds, keeps every field and still emits reloaded.
        QVERIFY(LoadOptions()); // missing: a first run keeps the record
        QCOMPARE(reloaded.count(), 1);
        QCOMPARE(o.ck_mail, 1);

        // Only three lines: the first three fields are read, and every later field keeps its
        // value.
        WriteAll(Paths::SettingsFile(), QByteArray("http://short/\r\nd\rw.wrg"));
        QVERIFY(LoadOptions());
        QCOMPARE(o.URLroot, QStringLiteral("http://short/"));
        QCOMPARE(o.ck_dir, QStringLiteral("d"));   // a lone CR ends a line
        QCOMPARE(o.ex_wrg, QStringLiteral("w.wrg")); // a last line without line end counts
        QCOMPARE(o.ck_x2, QStringLiteral("keep"));
        QCOMPARE(o.ck_gif, 1);

        QByteArray garbage;
        // 4000 fixed bytes covering every byte value; loading must still succeed and emit
        // reloaded, the third time in this test.
        for (int i = 0; i < 4000; ++i)
            garbage += char((i * 37 + 11) % 256);
        WriteAll(Paths::SettingsFile(), garbage);
        QVERIFY(LoadOptions());
        QCOMPARE(reloaded.count(), 3);
    }

    void unreadableSettingsAreRefusedWithoutBlocking()
    {
        // reloaded fires on each of the three failing loads below, so the count reaches 3 at the
        // end.
        QSignalSpy reloaded(OptionsNotifier::instance(), &OptionsNotifier::reloaded);
        QString error;
        QVERIFY(QDir().mkdir(Paths::SettingsFile()));
        QVERIFY(!LoadOptions(&error));
        QVERIFY(error.contains(QStringLiteral("opt.lst")));
        QVERIFY(!SaveOptions(&error));
        QVERIFY(QDir().rmdir(Paths::SettingsFile()));

        // A FIFO with no writer would hold an ordinary open; the load must refuse it and return.
        QVERIFY(::mkfifo(QFile::encodeName(Paths::SettingsFile()).constData(), 0600) == 0);
        QVERIFY(!LoadOptions(&error)); // must return, not wait for a writer
        QVERIFY(QFile::remove(Paths::SettingsFile()));

        // A file over 2 MiB is refused before any field is set, so ck_mail keeps 1.
        WriteAll(Paths::SettingsFile(), DefaultsFile() + QByteArray(2 * 1024 * 1024, 'x'));
        Opt().ck_mail = 1;
        QVERIFY(!LoadOptions(&error));
        QVERIFY(error.contains(QStringLiteral("too large")));
        QCOMPARE(Opt().ck_mail, 1);
        QCOMPARE(reloaded.count(), 3);
    }

    void saveIntoMissingFolderLeavesNothing()
    {
        // rmdir succeeds only on an empty folder, so the working folder starts with an empty lst;
        // once it is gone, the failing save must leave no file or folder behind.
        QVERIFY(QDir().rmdir(QStringLiteral("lst")));
        QString error;
        QVERIFY(!SaveOptions(&error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void saveAfterFailureKeepsOldFile()
    {
        QVERIFY(SaveOptions());
        Opt().ck_dir = QStringLiteral("elsewhere");
        // A save that cannot replace the file leaves the old one whole.
        QVERIFY(QFile::setPermissions(QStringLiteral("lst"), QFile::ReadOwner | QFile::ExeOwner));
        const bool refused = !SaveOptions();
        QVERIFY(QFile::setPermissions(QStringLiteral("lst"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // A user that writes regardless of rights makes the save succeed, and then the check would
        // prove nothing.
        if (!refused)
            QSKIP("running with rights that ignore folder permissions");
        QCOMPARE(ReadAll(Paths::SettingsFile()), DefaultsFile());
    }

    void targetFolder_data()
    {
        QTest::addColumn<QString>("ckDir");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("made");
        const QStringList lstOnly{QStringLiteral("lst")};
        // ck_dir is trimmed and made as a folder under the working folder; backslashes, a drive
        // letter, a missing parent or a blank value mean no folder, yet the save still succeeds.
        QTest::newRow("a fresh folder is made") << "pics" << QStringList{QStringLiteral("lst"), QStringLiteral("pics")} << true;
        QTest::newRow("blanks around are removed") << "  pics " << QStringList{QStringLiteral("lst"), QStringLiteral("pics")} << true;
        QTest::newRow("a missing parent is no error") << "no/such" << lstOnly << false;
        QTest::newRow("a Windows path is left alone") << "c:\\My Downloads\\pic" << lstOnly << false;
        QTest::newRow("backslashes are left alone") << "a\\b" << lstOnly << false;
        QTest::newRow("a drive letter is left alone") << "d:pics" << lstOnly << false;
        QTest::newRow("empty is left alone") << "   " << lstOnly << false;
    }
    void targetFolder()
    {
        QFETCH(QString, ckDir);
        QFETCH(QStringList, entries);
        QFETCH(bool, made);
        Opt().ck_dir = ckDir;
        QVERIFY(SaveOptions());
        QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot), entries);
        QCOMPARE(QFileInfo(QStringLiteral("pics")).isDir(), made);
        // The settings file still stores ck_dir exactly as given, blanks included.
        QVERIFY(ReadAll(Paths::SettingsFile()).contains(ckDir.toLatin1() + "\r\n"));
    }

    void seedLinkTable()
    {
        // An old two-record table must be replaced, not added to.
        Def_Link::AddLinks(QStringLiteral("http://old/1\r\nhttp://old/2\r\n"), 3);
        QCOMPARE(Def_Link::LinkCount(), 2);
        Opt().URLroot = QStringLiteral("  http://root/  ");
        QString error;
        QVERIFY2(SeedLinkTable(Opt().URLroot, &error), qPrintable(error));
        // One record: status '0', level "0   ", the trimmed 12-character root URL with 123 blanks
        // to fill 135, then the 18-byte filler and CR LF.
        QCOMPARE(ReadAll(Paths::LinkTable()),
                 QByteArray("00   http://root/") + QByteArray(135 - 12 + 18, ' ') + QByteArray("\r\n"));

        // With an exclusion line that matches the root in any letter case, seeding succeeds but
        // leaves the table empty.
        WriteAll(Paths::ExclusionList(), QByteArray("ROOT\r\n"));
        QVERIFY(SeedLinkTable(Opt().URLroot));
        QCOMPARE(Def_Link::LinkCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TstDefOpt)
#include "tst_def_opt.moc"
