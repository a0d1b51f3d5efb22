/*
 * Tests the command-line rule runner in two ways. RunFunction calls RuleCli::RunRuleCommand
 * directly, with in-memory buffers standing for stdin, stdout and stderr; theProgramRunsARule
 * starts the built binary with QProcess and feeds the page on its standard input. Both check
 * bytes: the rule's result on stdout, then three "panel N:" lines on stderr (built by Panels)
 * followed by any error message, and the exit code, where 0 means success and 2 failure. init
 * resets the RipModel singleton and moves into a fresh temporary folder, so relative file names
 * land there; cleanup restores both. The same page, supplied in four Japanese encodings, must give
 * identical UTF-8 results.
 */
#include <QtTest>

#include "rules/rip_model.h"
#include "rules/rule_cli.h"

#include <QBuffer>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

// One page in four kanji codes: a title of kanji and kana, a relative link whose name is
// kanji and an absolute link; the lines end with CR LF.
// <html><head><title>日本語のページです</title></head>
// <body><a href="../sub/漢字.html">リンク</a> <a href="http://www.example.jp/">トップ</a></body></html>
const char kShiftJis[] =
    "3c68746d6c3e3c686561643e3c7469746c653e93fa967b8cea82cc8379815b835782c582b73c2f7469746c653e3c2f686561643e0d0a"
    "3c626f64793e3c6120687265663d222e2e2f7375622f8abf8e9a2e68746d6c223e838a8393834e3c2f613e203c6120687265663d2268"
    "7474703a2f2f7777772e6578616d706c652e6a702f223e8367836283763c2f613e3c2f626f64793e3c2f68746d6c3e0d0a";
const char kEucJp[] =
    "3c68746d6c3e3c686561643e3c7469746c653ec6fccbdcb8eca4cea5daa1bca5b8a4c7a4b93c2f7469746c653e3c2f686561643e0d0a"
    "3c626f64793e3c6120687265663d222e2e2f7375622fb4c1bbfa2e68746d6c223ea5eaa5f3a5af3c2f613e203c6120687265663d2268"
    "7474703a2f2f7777772e6578616d706c652e6a702f223ea5c8a5c3a5d73c2f613e3c2f626f64793e3c2f68746d6c3e0d0a";
const char kJis[] =
    "3c68746d6c3e3c686561643e3c7469746c653e1b2442467c4b5c386c244e255a213c2538244724391b28423c2f7469746c653e3c2f68"
    "6561643e0d0a3c626f64793e3c6120687265663d222e2e2f7375622f1b244234413b7a1b28422e68746d6c223e1b2442256a2573252f"
    "1b28423c2f613e203c6120687265663d22687474703a2f2f7777772e6578616d706c652e6a702f223e1b24422548254325571b28423c"
    "2f613e3c2f626f64793e3c2f68746d6c3e0d0a";
const char kUtf8[] =
    "3c68746d6c3e3c686561643e3c7469746c653ee697a5e69cace8aa9ee381aee3839ae383bce382b8e381a7e381993c2f7469746c653e"
    "3c2f686561643e0d0a3c626f64793e3c6120687265663d222e2e2f7375622fe6bca2e5ad972e68746d6c223ee383aae383b3e382af3c"
    "2f613e203c6120687265663d22687474703a2f2f7777772e6578616d706c652e6a702f223ee38388e38383e383973c2f613e3c2f626f"
    "64793e3c2f68746d6c3e0d0a";

// Relative links are resolved against this page's folder "/a/b/"; for example "../sub/" goes up
// one level to "/a/sub/".
const QString kPageUrl = u"http://www.example.jp/a/b/p.html"_s;

// Exit code, stdout bytes and stderr bytes of one run; the code stays -1 until a run sets it.
struct Run
{
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// A std::nullopt url or outFile means that option is not given at all. Each buffer is opened
// before the call so the runner can read the page from in and write to out and err; their contents
// are then copied into the Run.
Run RunFunction(const QString &rule, std::optional<QString> url, std::optional<QString> outFile,
                const QByteArray &page)
{
    QBuffer in;
    in.setData(page);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QBuffer err;
    err.open(QIODevice::WriteOnly);
    Run run;
    // outFile is a path relative to the current folder, which init has pointed at the temporary
    // folder.
    run.code = RuleCli::RunRuleCommand(rule, url, outFile, in, out, err);
    run.out = out.data();
    run.err = err.data();
    return run;
}

// Builds the expected status block on stderr: three LF-ended lines encoded as UTF-8; an empty
// QString leaves nothing after the colon.
QByteArray Panels(const QString &p1, const QString &p2, const QString &p3)
{
    return u"panel 1: %1\npanel 2: %2\npanel 3: %3\n"_s.arg(p1, p2, p3).toUtf8();
}

// The lead wires the runner into the program's start; until then only the function runs.
bool BinaryTakesRules()
{
    // GATHRO_SOURCE_DIR is a compile-time path to the source tree; the check is true only if
    // main.cpp can be opened and its text mentions "RuleCli::".
    QFile main(QStringLiteral(GATHRO_SOURCE_DIR "/app/main.cpp"));
    return main.open(QIODevice::ReadOnly) && main.readAll().contains("RuleCli::");
}

} // namespace

class TstRuleCli : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pageInEachKanjiCode_data();
    void pageInEachKanjiCode();
    void outFileIsTheStartingOutput();
    void unknownRuleIsTheEnginesOwnReport();
    void unreadableOutFileIsAnError();
    void argumentsThatCannotBeUsed_data();
    void argumentsThatCannotBeUsed();
    void theProgramRunsARule_data();
    void theProgramRunsARule();

private:
    // Owned here: created in init and deleted in cleanup, and deleting it removes the folder and
    // everything the test wrote into it.
    QTemporaryDir *m_dir = nullptr;
    // The working folder before init, restored by cleanup.
    QString m_oldDir;
};

void TstRuleCli::init()
{
    // Unloading makes the next RipModel use start from the design state, so no test sees fields
    // left over from another.
    RipModel::unload();
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_oldDir = QDir::currentPath();
    // From here on, names such as "words.txt" and "missing.txt" resolve inside the temporary
    // folder.
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void TstRuleCli::cleanup()
{
    RipModel::unload();
    // The working folder is restored before the temporary folder is deleted.
    QDir::setCurrent(m_oldDir);
    delete m_dir;
}

void TstRuleCli::pageInEachKanjiCode_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("lines");
    // Four encodings times four rules gives sixteen rows, all expected to produce the same text.
    const struct { const char *name; const char *hex; } codes[] = {
        {"Shift_JIS", kShiftJis}, {"EUC-JP", kEucJp}, {"JIS", kJis}, {"UTF-8", kUtf8}};
    for (const auto &code : codes) {
        // fromHex turns the hex text into the raw page bytes in that encoding.
        const QByteArray page = QByteArray::fromHex(code.hex);
        // The title carries no line end, so panel 2 reports 0 lines.
        QTest::addRow("%s title", code.name) << page << u"[title]"_s << u"日本語のページです"_s << u"0"_s;
        // Only the relative link is kept, resolved against kPageUrl, and each result line ends in
        // CR LF.
        QTest::addRow("%s relative link", code.name)
            << page << u"[href URLr]"_s << u"http://www.example.jp/a/sub/漢字.html\r\n"_s << u"1"_s;
        // The rule text carries its catalogue description after the bracket, and the runner
        // accepts it in that form.
        QTest::addRow("%s absolute link", code.name)
            << page << u"[href URLa] を複数抽出､絶対リンクのみ"_s << u"http://www.example.jp/\r\n"_s << u"1"_s;
        // Both links come out, in the order they appear on the page.
        QTest::addRow("%s page links", code.name)
            << page << u"[page links]"_s
            << u"http://www.example.jp/a/sub/漢字.html\r\nhttp://www.example.jp/\r\n"_s << u"2"_s;
    }
}

void TstRuleCli::pageInEachKanjiCode()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, rule);
    QFETCH(QString, expected);
    QFETCH(QString, lines);
    // No out file is given, so the run starts with an empty output.
    const Run run = RunFunction(rule, kPageUrl, std::nullopt, page);
    QCOMPARE(run.code, 0);
    // stdout is UTF-8 whatever the page's encoding.
    QCOMPARE(run.out, expected.toUtf8());
    // Panel 1 stays empty, panel 2 holds the line count and panel 3 reads "complete".
    QCOMPARE(run.err, Panels(QString(), lines, u"complete"_s));
}

void TstRuleCli::outFileIsTheStartingOutput()
{
    // A word list written with LF alone still names one word per line.
    QFile list(u"words.txt"_s);
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("犬\nページ\r\n");
    list.close();
    // The word list becomes the starting output for [WordsOr]; the page title contains ページ, so
    // panel 1 reports True and panel 2 counts two words.
    const Run run = RunFunction(u"[WordsOr]"_s, std::nullopt, u"words.txt"_s, QByteArray::fromHex(kEucJp));
    QCOMPARE(run.code, 0);
    // The lone LF after the first word comes back as CR LF.
    QCOMPARE(run.out, QByteArray("犬\r\nページ\r\n"));
    QCOMPARE(run.err, Panels(u"True"_s, u"2"_s, QString()));
}

void TstRuleCli::unknownRuleIsTheEnginesOwnReport()
{
    QFile previous(u"previous.txt"_s);
    QVERIFY(previous.open(QIODevice::WriteOnly));
    previous.write("a\r\nb\r\n");
    previous.close();
    // [form] appears in the rule catalogue but produces no result, and previous.txt supplies a
    // starting output that must not come back.
    const Run run = RunFunction(u"[form] フォーム"_s, std::nullopt, u"previous.txt"_s, QByteArray("<form>"));
    // No rule, no result: the previous output is not passed off as one, and the exit code says so.
    QCOMPARE(run.code, 2);
    QCOMPARE(run.out, QByteArray());
    // Panel 3 shows "エラー" and the bracketed name only, while the final message quotes the whole
    // rule text, description included.
    QCOMPARE(run.err, Panels(QString(), u"0"_s, u"エラー[form]"_s)
                          + u"gathro: no rule named [form] フォーム\n"_s.toUtf8());
}

void TstRuleCli::unreadableOutFileIsAnError()
{
    // missing.txt does not exist in the fresh temporary folder, so the run fails with 2 and writes
    // nothing to stdout.
    const Run run = RunFunction(u"[title]"_s, std::nullopt, u"missing.txt"_s, QByteArray("<title>x</title>"));
    QCOMPARE(run.code, 2);
    QCOMPARE(run.out, QByteArray());
    // On failure, QVERIFY2 prints whatever reached stderr.
    QVERIFY2(run.err.contains("missing.txt"), run.err.constData());
}

void TstRuleCli::argumentsThatCannotBeUsed_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Each row either lacks a usable --rule or holds an unknown option, and Main must return 2 for
    // every one of them.
    QTest::newRow("no rule") << QStringList{u"--url"_s, u"http://h/"_s};
    QTest::newRow("rule without value") << QStringList{u"--rule"_s};
    QTest::newRow("unknown argument") << QStringList{u"--rule"_s, u"[title]"_s, u"--bogus"_s};
}

void TstRuleCli::argumentsThatCannotBeUsed()
{
    QFETCH(QStringList, arguments);
    QCOMPARE(RuleCli::Main(arguments), 2);
}

void TstRuleCli::theProgramRunsARule_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    QTest::addColumn<int>("code");
    // The separated form, "--rule value", together with the "--url" option.
    QTest::newRow("Shift_JIS page, relative links")
        << QStringList{u"--rule"_s, u"[href URLr]"_s, u"--url"_s, kPageUrl} << QByteArray::fromHex(kShiftJis)
        << u"http://www.example.jp/a/sub/漢字.html\r\n"_s.toUtf8() << Panels(QString(), u"1"_s, u"complete"_s) << 0;
    // The joined form "--rule=value"; no --url is given, because [title] does not need one.
    QTest::newRow("JIS page, title, joined form")
        << QStringList{u"--rule=[title]"_s} << QByteArray::fromHex(kJis)
        << u"日本語のページです"_s.toUtf8() << Panels(QString(), u"0"_s, u"complete"_s) << 0;
    QTest::newRow("EUC-JP page, page links")
        << QStringList{u"--rule"_s, u"[page links]"_s, u"--url"_s, kPageUrl} << QByteArray::fromHex(kEucJp)
        << u"http://www.example.jp/a/sub/漢字.html\r\nhttp://www.example.jp/\r\n"_s.toUtf8()
        << Panels(QString(), u"2"_s, u"complete"_s) << 0;
    // At a .css address, page links reads @import and url() references; "base.css" resolves beside
    // the sheet and "../img/bg.png" resolves one folder up.
    QTest::newRow("style sheet at a .css address, page links")
        << QStringList{u"--rule"_s, u"[page links]"_s, u"--url"_s, u"https://www.example.jp/css/site.css"_s}
        << QByteArray("@import \"base.css\";\nbody { background: url(../img/bg.png) }\n")
        << QByteArray("https://www.example.jp/css/base.css\r\nhttps://www.example.jp/img/bg.png\r\n")
        << Panels(QString(), u"2"_s, u"complete"_s) << 0;
    // Listed in the catalogue but not run by the engine, so it fails just as an unknown name does.
    QTest::newRow("a rule the catalogue lists but the engine lacks exits 2")
        << QStringList{u"--rule"_s, u"[form action]"_s} << QByteArray("<form action=\"x\">")
        << QByteArray()
        << Panels(QString(), u"0"_s, u"エラー[form action]"_s) + QByteArray("gathro: no rule named [form action]\n")
        << 2;
    QTest::newRow("unknown rule exits 2")
        << QStringList{u"--rule"_s, u"[nope]"_s} << QByteArray("<title>x</title>")
        << QByteArray() << Panels(QString(), u"0"_s, u"エラー[nope]"_s) + QByteArray("gathro: no rule named [nope]\n")
        << 2;
}

void TstRuleCli::theProgramRunsARule()
{
    // Until main.cpp calls RuleCli, the binary cannot take --rule, so these rows are skipped
    // rather than failed.
    if (!BinaryTakesRules())
        QSKIP("the program does not take --rule yet");
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QFETCH(int, code);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display at all: the runner must not need one.
    env.remove(u"QT_QPA_PLATFORM"_s);
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(GATHRO_BINARY), arguments);
    QVERIFY(process.waitForStarted());
    process.write(page);
    // Closing the write channel gives the program end-of-file, so it stops reading the page and
    // runs the rule.
    process.closeWriteChannel();
    // Waits up to 60 seconds for the program to finish.
    QVERIFY(process.waitForFinished(60000));
    // NormalExit rules out a crash before the exit code itself is compared.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), code);
    QCOMPARE(process.readAllStandardOutput(), out);
    QCOMPARE(process.readAllStandardError(), err);
}

// QTEST_GUILESS_MAIN creates a QCoreApplication, which gives QProcess an event loop without any
// GUI.
QTEST_GUILESS_MAIN(TstRuleCli)
#include "tst_rule_cli.moc"
