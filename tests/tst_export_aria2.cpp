#include <QtTest>

#include "app/export_aria2.h"
#include "settings/def_opt.h"
#include "settings/options.h"
#include "util/codepage.h"

#include "support/capture.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The exact first line a queue file must have; a blank after it makes the file fail with an error
// about the first line.
const QString Header = QStringLiteral("; Created by ReGet Free (jp) version 1.6 (build 447)");
// Option lines that close every expected entry; the leading blank makes aria2 read each one as an
// option of the URL line above, not as a new URL.
const QString Tail = QStringLiteral(" follow-torrent=false\n follow-metalink=false\n");

// Builds one record as thirteen CR LF ended lines: a lone ";" and then twelve keys in the fixed
// order the parser checks. Only the referer, StoreIn, _RealFileName and Url vary, so every record
// spans the same number of lines.
QString Record(const QString &referer, const QString &storeIn, const QString &realName, const QString &url)
{
    return QStringLiteral(";\r\nInfo=\r\nRefererStr=%1\r\nStoreIn=%2\r\nSaveAs=\r\nAdvanced=0\r\nLogin=0\r\n"
                          "Password=\r\nUserName=\r\n_RemoteFileSize=-1\r\n_State=0\r\n_RealFileName=%3\r\nUrl=%4\r\n")
        .arg(referer, storeIn, realName, url);
}

// Joins the header line, CR LF and the records, then encodes them to code page 932 bytes as the
// converter reads them; with no records this is a header-only file.
QByteArray Queue(const QString &records)
{
    return Codepage::ToCp932(Header + QStringLiteral("\r\n") + records);
}

// A record the other rows put around a bad one, to show that the rest is exported.
const QString GoodRecord = Record(QStringLiteral("http://s/index.html"), QStringLiteral("c:\\pic\\s\\"),
                                  QStringLiteral("c:\\pic\\s\\ok.jpg"), QStringLiteral("http://s/ok.jpg"));
const QString GoodEntry = QStringLiteral("http://s/ok.jpg\n dir=/base/s/\n out=ok.jpg\n referer=http://s/index.html\n")
                          + Tail;

// Runs the command with stdout, stderr and the exit code captured. With no queueFile the one the
// settings name is read; with no base the default folder is used, as the command test shows.
Captured RunCaptured(const std::optional<QString> &queueFile, const std::optional<QString> &base)
{
    return CaptureOutput([&] { return RunExportAria2(queueFile, base); });
}

// Writes bytes over any old file. A failed open or short write records a failure and returns from
// this helper only, so the calling test goes on to its own checks.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

class TstExportAria2 : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test. m_dir is made once for the object, so every test uses the same
    // temporary folder as current directory and sees files that earlier tests left there; the
    // global options are reset so no test inherits another's settings.
    void init()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir::setCurrent(m_dir.path()));
        Opt() = Options();
    }

    void convertsRecords_data();
    void convertsRecords();
    void refusesHostileRecords_data();
    void refusesHostileRecords();
    void rejectsWhatIsNotAQueueFile_data();
    void rejectsWhatIsNotAQueueFile();
    void skipsATornLastRecord_data();
    void skipsATornLastRecord();
    void defaultBase_data();
    void defaultBase();
    void relativeBaseIsTakenFromTheCurrentDirectory();
    void commandReadsTheQueueFileTheSettingsName();
    void commandFailsClearly_data();
    void commandFailsClearly();

private:
    // Current directory of all tests; QTemporaryDir removes it when the test object is destroyed.
    QTemporaryDir m_dir;
};

void TstExportAria2::convertsRecords_data()
{
    // ckDir is the folder setting the record paths start with, records is the queue body after the
    // header, expected is the exact aria2 text, and notes is how many notes the records must
    // produce.
    QTest::addColumn<QString>("ckDir");
    QTest::addColumn<QString>("records");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("notes");

    QTest::newRow("folder and file come from StoreIn and _RealFileName")
        << QStringLiteral("c:\\My Downloads\\pic")
        << Record(QStringLiteral("http://server/pics/index.html"), QStringLiteral("c:\\My Downloads\\pic\\server\\pics\\"),
                  QStringLiteral("c:\\My Downloads\\pic\\server\\pics\\a.jpg"), QStringLiteral("http://server/pics/a.jpg"))
        << QStringLiteral("http://server/pics/a.jpg\n dir=/base/server/pics/\n out=a.jpg\n"
                          " referer=http://server/pics/index.html\n") + Tail
        << 0;
    // A folder setting with slashes and a blank still matches the StoreIn prefix; the backslashes
    // after it become slashes in dir, and blanks stay as they are in dir, out and the URL.
    QTest::newRow("blanks inside folder and file names stay")
        << QStringLiteral("/home/u/My Pics")
        << Record(QStringLiteral("http://server/my folder/"), QStringLiteral("/home/u/My Pics\\server\\my folder\\"),
                  QStringLiteral("/home/u/My Pics\\server\\my folder\\a b.jpg"), QStringLiteral("http://server/my folder/a b.jpg"))
        << QStringLiteral("http://server/my folder/a b.jpg\n dir=/base/server/my folder/\n out=a b.jpg\n"
                          " referer=http://server/my folder/\n") + Tail
        << 0;
    // Half-width and full-width Japanese text must survive the trip through code page 932
    // unchanged into every output line.
    QTest::newRow("Japanese names survive code page 932")
        << QStringLiteral("c:\\ﾀｰｹﾞｯﾄ")
        << Record(QStringLiteral("http://サーバ.jp/写真/"), QStringLiteral("c:\\ﾀｰｹﾞｯﾄ\\サーバ.jp\\写真\\"),
                  QStringLiteral("c:\\ﾀｰｹﾞｯﾄ\\サーバ.jp\\写真\\猫の写真.jpg"), QStringLiteral("http://サーバ.jp/写真/猫の写真.jpg"))
        << QStringLiteral("http://サーバ.jp/写真/猫の写真.jpg\n dir=/base/サーバ.jp/写真/\n out=猫の写真.jpg\n"
                          " referer=http://サーバ.jp/写真/\n") + Tail
        << 0;
    QTest::newRow("a folder setting ending in a backslash gives a double one")
        << QStringLiteral("c:\\pic\\")
        << Record(QString(), QStringLiteral("c:\\pic\\\\server\\"), QStringLiteral("c:\\pic\\\\server\\a.jpg"),
                  QStringLiteral("http://server/a.jpg"))
        << QStringLiteral("http://server/a.jpg\n dir=/base/server/\n out=a.jpg\n") + Tail
        << 0;
    // The saved names already carry x where the colon and question mark were; dir and out keep the
    // names as stored, while the URL keeps its real port and query.
    QTest::newRow("port and query became x in the names")
        << QStringLiteral("c:\\pic")
        << Record(QStringLiteral("http://server:8080/"), QStringLiteral("c:\\pic\\serverx8080\\"),
                  QStringLiteral("c:\\pic\\serverx8080\\a.cgixid=1"), QStringLiteral("http://server:8080/a.cgi?id=1"))
        << QStringLiteral("http://server:8080/a.cgi?id=1\n dir=/base/serverx8080/\n out=a.cgixid=1\n"
                          " referer=http://server:8080/\n") + Tail
        << 0;
    QTest::newRow("a StoreIn that does not hold the file leaves the path to _RealFileName")
        << QStringLiteral("c:\\pic")
        << Record(QString(), QStringLiteral("c:\\pic\\other\\"), QStringLiteral("c:\\pic\\s\\x\\a.jpg"),
                  QStringLiteral("http://s/x/a.jpg"))
        << QStringLiteral("http://s/x/a.jpg\n dir=/base/\n out=s/x/a.jpg\n") + Tail
        << 0;
    // Only the referer line is dropped, which gives one note; the record itself is exported, and
    // an https URL is accepted.
    QTest::newRow("a referer with a control character is left out")
        << QStringLiteral("c:\\pic")
        << Record(QStringLiteral("http://s/\x01page"), QStringLiteral("c:\\pic\\s\\"), QStringLiteral("c:\\pic\\s\\a.jpg"),
                  QStringLiteral("https://s/a.jpg"))
        << QStringLiteral("https://s/a.jpg\n dir=/base/s/\n out=a.jpg\n") + Tail
        << 1;
    // Two records give two entries with nothing between them, in the order they appear in the
    // file.
    QTest::newRow("records are exported in file order")
        << QStringLiteral("c:\\pic")
        << Record(QString(), QStringLiteral("c:\\pic\\s\\"), QStringLiteral("c:\\pic\\s\\2.zip"), QStringLiteral("http://s/2.zip"))
               + GoodRecord
        << QStringLiteral("http://s/2.zip\n dir=/base/s/\n out=2.zip\n") + Tail + GoodEntry
        << 0;
    // An empty records string makes a header-only file, which converts with ok set, empty text and
    // no notes.
    QTest::newRow("a header alone gives an empty input file") << QStringLiteral("c:\\pic") << QString() << QString() << 0;
}

void TstExportAria2::convertsRecords()
{
    QFETCH(QString, ckDir);
    QFETCH(QString, records);
    QFETCH(QString, expected);
    QFETCH(int, notes);
    // /base is absolute, so every dir in expected starts with it unchanged.
    const Aria2Export r = ConvertQueue(Queue(records), ckDir, QStringLiteral("/base"));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.text, expected);
    QCOMPARE(r.notes.size(), notes);
}

void TstExportAria2::refusesHostileRecords_data()
{
    // bad is a record placed between two good ones; noteSays is text that its single note must
    // contain.
    QTest::addColumn<QString>("bad");
    QTest::addColumn<QString>("noteSays");

    // Every hostile record has the same referer and, by default, a plain http URL, so only the
    // path or URL under test can cause the note.
    auto rec = [](const QString &storeIn, const QString &realName, const QString &url = QStringLiteral("http://s/a.jpg")) {
        return Record(QStringLiteral("http://s/"), storeIn, realName, url);
    };
    // Both StoreIn and the file climb two levels above c:\pic; the note names the ".." segment
    // instead of resolving it.
    QTest::newRow("dot-dot segments climb out of the folder")
        << rec(QStringLiteral("c:\\pic\\..\\..\\etc\\"), QStringLiteral("c:\\pic\\..\\..\\etc\\passwd")) << QStringLiteral("\"..\"");
    QTest::newRow("dot-dot in the file path only")
        << rec(QStringLiteral("c:\\pic\\s\\"), QStringLiteral("c:\\pic\\s\\..\\..\\..\\x.jpg")) << QStringLiteral("\"..\"");
    // Forward slashes also count as separators, so "/../" hidden in a backslash path is still
    // found.
    QTest::newRow("a slash hides dot-dot segments")
        << rec(QStringLiteral("c:\\pic\\s\\"), QStringLiteral("c:\\pic\\s/../../x.jpg")) << QStringLiteral("\"..\"");
    QTest::newRow("a dot segment")
        << rec(QStringLiteral("c:\\pic\\.\\"), QStringLiteral("c:\\pic\\.\\a.jpg")) << QStringLiteral("\".\"");
    QTest::newRow("an absolute path after the folder")
        << rec(QStringLiteral("c:\\pic\\\\etc\\"), QStringLiteral("c:\\pic\\\\etc\\passwd")) << QStringLiteral("absolute");
    // Neither a POSIX absolute path nor another drive starts with c:\pic, so both are reported as
    // not inside the folder.
    QTest::newRow("an absolute path instead of the folder")
        << rec(QStringLiteral("/etc\\"), QStringLiteral("/etc/passwd")) << QStringLiteral("not inside");
    QTest::newRow("another drive")
        << rec(QStringLiteral("d:\\pic\\s\\"), QStringLiteral("d:\\pic\\s\\a.jpg")) << QStringLiteral("not inside");
    // A doubled backslash after the folder leaves an empty segment, and a file path that ends in a
    // backslash leaves an empty last segment; both get the same note.
    QTest::newRow("an empty segment inside the path")
        << rec(QStringLiteral("c:\\pic\\s\\"), QStringLiteral("c:\\pic\\s\\\\a.jpg")) << QStringLiteral("empty path segment");
    QTest::newRow("a file path that names no file")
        << rec(QStringLiteral("c:\\pic\\s\\"), QStringLiteral("c:\\pic\\s\\")) << QStringLiteral("empty path segment");
    // A tab or a leading blank in the name is refused even though the path stays inside the
    // folder.
    QTest::newRow("a tab in a file name")
        << rec(QStringLiteral("c:\\pic\\s\\"), QStringLiteral("c:\\pic\\s\\a\tb.jpg")) << QStringLiteral("control character");
    QTest::newRow("a file name beginning with a blank")
        << rec(QStringLiteral("c:\\pic\\s\\"), QStringLiteral("c:\\pic\\s\\ a.jpg")) << QStringLiteral("blank");
    // Only plain http or https URLs pass. In an aria2 input file a tab separates sources of one
    // download and a leading # marks a comment, so these get the same note as a file URL.
    QTest::newRow("a tab in the URL would add a second source")
        << rec(QStringLiteral("c:\\pic\\s\\"), QStringLiteral("c:\\pic\\s\\a.jpg"), QStringLiteral("http://s/a.jpg\thttp://evil/x"))
        << QStringLiteral("not an http");
    QTest::newRow("a URL line that aria2 would read as a comment")
        << rec(QStringLiteral("c:\\pic\\s\\"), QStringLiteral("c:\\pic\\s\\a.jpg"), QStringLiteral("#http://s/a.jpg"))
        << QStringLiteral("not an http");
    QTest::newRow("a local file as the URL")
        << rec(QStringLiteral("c:\\pic\\s\\"), QStringLiteral("c:\\pic\\s\\a.jpg"), QStringLiteral("file:///etc/passwd"))
        << QStringLiteral("not an http");
    // The path names no file here either, yet the single note is about the empty Url.
    QTest::newRow("an empty Url")
        << rec(QStringLiteral("c:\\pic\\"), QStringLiteral("c:\\pic\\"), QString()) << QStringLiteral("empty Url");
    // Same StoreIn and _RealFileName as GoodRecord, so it collides with record 1 even though its
    // referer differs.
    QTest::newRow("a second record for the same file")
        << Record(QStringLiteral("http://s/other.html"), QStringLiteral("c:\\pic\\s\\"), QStringLiteral("c:\\pic\\s\\ok.jpg"),
                  QStringLiteral("http://s/ok.jpg"))
        << QStringLiteral("same file as record 1");
}

void TstExportAria2::refusesHostileRecords()
{
    QFETCH(QString, bad);
    QFETCH(QString, noteSays);
    // The third record is GoodRecord renamed to ok2.jpg, so it does not collide with record 1
    // itself.
    QString last = GoodRecord;
    last.replace(QStringLiteral("ok.jpg"), QStringLiteral("ok2.jpg"));
    const Aria2Export r = ConvertQueue(Queue(GoodRecord + bad + last), QStringLiteral("c:\\pic"), QStringLiteral("/base"));
    QVERIFY2(r.ok, qPrintable(r.error));
    QString second = GoodEntry;
    second.replace(QStringLiteral("ok.jpg"), QStringLiteral("ok2.jpg"));
    // Both good records still come out in order, exported counts them, and the skipped record
    // gives exactly one note.
    QCOMPARE(r.text, GoodEntry + second);
    QCOMPARE(r.notes.size(), 1);
    QVERIFY2(r.notes.front().startsWith(QStringLiteral("record 2 (line 15): ")), qPrintable(r.notes.front()));
    QVERIFY2(r.notes.front().contains(noteSays), qPrintable(r.notes.front()));
    QCOMPARE(r.exported, 2);
}

void TstExportAria2::rejectsWhatIsNotAQueueFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("errorSays");

    QString swapped = GoodRecord;
    swapped.replace(QStringLiteral("SaveAs=\r\n"), QString()).replace(QStringLiteral("Advanced=0\r\n"),
                                                                       QStringLiteral("Advanced=0\r\nSaveAs=\r\n"));
    QString splitValue = GoodRecord;
    splitValue.replace(QStringLiteral("Url=http://s/ok.jpg"), QStringLiteral("Url=http://s/ok.jpg\r dir=/etc"));

    // Each of these files is refused as a whole: the error starts with "not a queue file" and then
    // says which line failed.
    QTest::newRow("an empty file") << QByteArray() << QStringLiteral("first line");
    QTest::newRow("another program's file") << QByteArray("[Queue]\r\nUrl=http://s/a.jpg\r\n") << QStringLiteral("first line");
    QTest::newRow("a header with a blank after it") << Codepage::ToCp932(Header + QStringLiteral(" \r\n") + GoodRecord)
                                                   << QStringLiteral("first line");
    QTest::newRow("keys out of order") << Queue(GoodRecord + swapped) << QStringLiteral("line 19 should begin with \"SaveAs=\"");
    QTest::newRow("a blank line between records") << Queue(GoodRecord + QStringLiteral("\r\n") + GoodRecord)
                                                 << QStringLiteral("line 15 should begin with \";\"");
    QTest::newRow("a lone CR breaks a value into two lines") << Queue(splitValue + GoodRecord)
                                                             << QStringLiteral("line 15 should begin with \";\"");
}

void TstExportAria2::rejectsWhatIsNotAQueueFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, errorSays);
    const Aria2Export r = ConvertQueue(bytes, QStringLiteral("c:\\pic"), QStringLiteral("/base"));
    QVERIFY(!r.ok);
    QVERIFY2(r.error.startsWith(QStringLiteral("not a queue file")), qPrintable(r.error));
    QVERIFY2(r.error.contains(errorSays), qPrintable(r.error));
    // On failure no partial text is returned, even when the records before the fault were good.
    QVERIFY(r.text.isEmpty());
}

void TstExportAria2::skipsATornLastRecord_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("noteSays");

    // GoodRecord without its final CR LF, so its Url line has no line end.
    QString unended = GoodRecord;
    unended.chop(2);
    // Five full lines of record 2 end the file (";", Info, RefererStr, StoreIn and SaveAs), hence
    // 5 of 13; record 1 is still exported and the file is not refused.
    QTest::newRow("a record cut after five lines")
        << Queue(GoodRecord + GoodRecord.section(QStringLiteral("\r\n"), 0, 4) + QStringLiteral("\r\n")) << GoodEntry
        << QStringLiteral("record 2 (line 15): incomplete, 5 of 13 lines");
    // The first 40 characters are ";" and "Info=" with their line ends (10 characters) plus the
    // RefererStr line's 30 characters without its CR LF, so three lines are counted.
    QTest::newRow("a record cut inside a line")
        << Queue(GoodRecord + GoodRecord.left(40)) << GoodEntry << QStringLiteral("record 2 (line 15): incomplete, 3 of 13");
    // All thirteen lines are there, but the Url may have been cut, so the record is skipped with a
    // note instead of being exported.
    QTest::newRow("a URL without its line end may be cut short")
        << Queue(GoodRecord + unended) << GoodEntry << QStringLiteral("record 2 (line 15): its last line has no line end");
    // A header alone without CR LF is still a valid empty queue: no text and no note.
    QTest::newRow("a header without a line end") << Codepage::ToCp932(Header) << QString() << QString();
}

void TstExportAria2::skipsATornLastRecord()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QFETCH(QString, noteSays);
    const Aria2Export r = ConvertQueue(bytes, QStringLiteral("c:\\pic"), QStringLiteral("/base"));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.text, expected);
    // An empty noteSays means the conversion must leave no note at all.
    if (noteSays.isEmpty()) {
        QVERIFY(r.notes.isEmpty());
    } else {
        QCOMPARE(r.notes.size(), 1);
        QVERIFY2(r.notes.front().startsWith(noteSays), qPrintable(r.notes.front()));
    }
}

void TstExportAria2::defaultBase_data()
{
    QTest::addColumn<QString>("ckDir");
    QTest::addColumn<QString>("expected");   // empty: downloads/ under the current directory
    // Only a path that is absolute on this platform and has no backslash is kept, trimmed and
    // without its final slash; anything else, including a drive-letter path, gives downloads under
    // the current directory.
    QTest::newRow("an absolute path of this platform") << QStringLiteral("/srv/pic") << QStringLiteral("/srv/pic");
    QTest::newRow("blanks around it and a final slash") << QStringLiteral(" /srv/pic/ ") << QStringLiteral("/srv/pic");
    QTest::newRow("the Windows default") << QStringLiteral("c:\\My Downloads\\pic") << QString();
    QTest::newRow("a drive letter with slashes") << QStringLiteral("c:/pic") << QString();
    QTest::newRow("a backslash in an absolute path") << QStringLiteral("/srv\\pic") << QString();
    QTest::newRow("a relative path") << QStringLiteral("pic") << QString();
    QTest::newRow("nothing") << QString() << QString();
}

void TstExportAria2::defaultBase()
{
    QFETCH(QString, ckDir);
    QFETCH(QString, expected);
    // Worked out at run time because the current directory is the temporary folder set in init.
    if (expected.isEmpty())
        expected = QDir::currentPath() + QStringLiteral("/downloads");
    QCOMPARE(DefaultAria2Base(ckDir), expected);
}

void TstExportAria2::relativeBaseIsTakenFromTheCurrentDirectory()
{
    // A relative base is made absolute against the current directory and keeps its final slash, so
    // dl/ gives dir=<current>/dl/.
    const Aria2Export r = ConvertQueue(Queue(GoodRecord), QStringLiteral("c:\\pic"), QStringLiteral("dl/"));
    QVERIFY2(r.ok, qPrintable(r.error));
    QString expected = GoodEntry;
    expected.replace(QStringLiteral(" dir=/base/"), QStringLiteral(" dir=") + QDir::currentPath() + QStringLiteral("/dl/"));
    QCOMPARE(r.text, expected);

    // A base containing a line break, and a base of only a blank, are both refused outright.
    QVERIFY(!ConvertQueue(Queue(GoodRecord), QStringLiteral("c:\\pic"), QStringLiteral("/base\nhttp://evil/")).ok);
    QVERIFY(!ConvertQueue(Queue(GoodRecord), QStringLiteral("c:\\pic"), QStringLiteral(" ")).ok);
}

void TstExportAria2::commandReadsTheQueueFileTheSettingsName()
{
    // The settings file and the queue it names live under lst in the current directory.
    QVERIFY(QDir().mkpath(QStringLiteral("lst")));
    Options o;
    o.ck_dir = QStringLiteral("c:\\pic");
    // The blanks around the queue name are dropped when it is read, since the file written is
    // lst/my.wrg.
    o.ex_wrg = QStringLiteral(" my.wrg ");
    WriteFile(QStringLiteral("lst/opt.lst"), Codepage::ToCp932(Def_Opt::SettingsText(o)));
    // Record 2 has an empty Url: the command still exits 0, prints only record 1 on stdout and
    // reports the skip on stderr.
    WriteFile(QStringLiteral("lst/my.wrg"), Queue(GoodRecord + Record(QString(), QStringLiteral("c:\\pic\\"),
                                                                       QStringLiteral("c:\\pic\\"), QString())));

    Captured c = RunCaptured(std::nullopt, QStringLiteral("/base"));
    QCOMPARE(c.code, 0);
    QCOMPARE(QString::fromUtf8(c.out), GoodEntry);
    QVERIFY2(c.err.contains("record 2 (line 15): empty Url; skipped"), c.err.constData());

    // Without --dir a Windows target folder sends everything to downloads/ here.
    c = RunCaptured(std::nullopt, std::nullopt);
    QCOMPARE(c.code, 0);
    QString expected = GoodEntry;
    expected.replace(QStringLiteral(" dir=/base/"), QStringLiteral(" dir=") + QDir::currentPath() + QStringLiteral("/downloads/"));
    QCOMPARE(QString::fromUtf8(c.out), expected);

    // A queue file named on the command line, and a target folder of this platform.
    o.ck_dir = QDir::currentPath() + QStringLiteral("/pic");
    // ck_dir is now a POSIX absolute path, so without a base the output dir is that folder itself
    // rather than downloads.
    WriteFile(QStringLiteral("lst/opt.lst"), Codepage::ToCp932(Def_Opt::SettingsText(o)));
    // The queue paths join the folder and the rest with backslashes, as the files do; dir comes
    // out with slashes.
    const QString folder = o.ck_dir + QStringLiteral("\\");
    WriteFile(QStringLiteral("other.wrg"),
              Queue(Record(QString(), folder + QStringLiteral("s\\日本\\"), folder + QStringLiteral("s\\日本\\写真.jpg"),
                           QStringLiteral("http://s/日本/写真.jpg"))));
    // A queue file given on the command line is read as named, relative to the current directory,
    // not looked up in lst.
    c = RunCaptured(QStringLiteral("other.wrg"), std::nullopt);
    QCOMPARE(c.code, 0);
    QCOMPARE(QString::fromUtf8(c.out), QStringLiteral("http://s/日本/写真.jpg\n dir=") + o.ck_dir
                                           + QStringLiteral("/s/日本/\n out=写真.jpg\n") + Tail);
    // With no notes, nothing may appear on stderr.
    QVERIFY(c.err.isEmpty());
}

void TstExportAria2::commandFailsClearly_data()
{
    QTest::addColumn<QString>("queueFile");
    QTest::addColumn<QByteArray>("content");   // null: the file is not made
    QTest::addColumn<QString>("errorSays");
    QTest::newRow("no queue file") << QStringLiteral("none.wrg") << QByteArray() << QStringLiteral("none.wrg: there is no queue file");
    // lst exists because the test makes it, so this row names a path that is present but is not a
    // file.
    QTest::newRow("a folder") << QStringLiteral("lst") << QByteArray() << QStringLiteral("lst: there is no queue file");
    QTest::newRow("not a queue file") << QStringLiteral("x.wrg") << QByteArray("hello\r\n")
                                      << QStringLiteral("x.wrg: not a queue file");
}

void TstExportAria2::commandFailsClearly()
{
    QFETCH(QString, queueFile);
    QFETCH(QByteArray, content);
    QFETCH(QString, errorSays);
    // lst is made in every row, so the folder row finds it.
    QVERIFY(QDir().mkpath(QStringLiteral("lst")));
    if (!content.isNull())
        WriteFile(queueFile, content);
    const Captured c = RunCaptured(queueFile, QStringLiteral("/base"));
    // Exit code 1 with nothing on stdout, and the error must name the file.
    QCOMPARE(c.code, 1);
    QVERIFY(c.out.isEmpty());
    QVERIFY2(QString::fromUtf8(c.err).contains(errorSays), c.err.constData());
}

QTEST_GUILESS_MAIN(TstExportAria2)
#include "tst_export_aria2.moc"
