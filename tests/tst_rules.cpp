/*
 * Tests the rule engine behind the rule window: RunRule and the RipModel singleton that holds its
 * fields (rule text, page address, input, output) and three status panels. Most tests call RunRule
 * with some of the fields given, then check the result, what it left in txAfter and what panels 1
 * to 3 show. Recorder listens to the model's changed signal, capturing panel 3 and the output box
 * at each change, so the intermediate stages of a rule can be compared too. init unloads the
 * singleton and moves into a fresh temporary folder, so each test starts from the design state and
 * files under "lst/" are created there; cleanup undoes both.
 */
#include <QtTest>

#include "support/lines.h"

#include "rules/lib_riphtml.h"
#include "rules/rip_model.h"
#include "util/codepage.h"
#include "util/lib_string.h"

#include <QPointer>

using namespace Qt::StringLiterals;
using Lib_ripHTML::RunRule;

namespace {

// Panel 3 and the output box as they stood at one changed signal.
struct Snapshot
{
    QString panel3;
    QString after;
};

// Records what the output box and panel 3 hold at every change, as a visible window
// would show them.
class Recorder
{
public:
    // The lambda is tied to context, so the connection ends when the Recorder goes out of scope.
    explicit Recorder(RipModel *model)
    {
        QObject::connect(model, &RipModel::changed, &context, [this, model] {
            snapshots.append({model->panel(3), model->txAfter()});
        });
    }
    // The stage names in the order they appeared, and the output box as each stage left it.
    QList<Snapshot> stages() const
    {
        // Consecutive snapshots with the same panel 3 text merge into one entry that keeps the
        // last output. For example, (A,x),(A,y),(B,z) gives (A,y),(B,z); if A returns after B, it
        // starts a new entry.
        QList<Snapshot> out;
        for (const Snapshot &s : snapshots) {
            if (out.isEmpty() || out.last().panel3 != s.panel3)
                out.append(s);
            else
                out.last().after = s.after;
        }
        return out;
    }
    // Distinct outputs in order; only consecutive repeats are dropped.
    QStringList outputs() const
    {
        QStringList out;
        for (const Snapshot &s : snapshots)
            if (out.isEmpty() || out.last() != s.after)
                out.append(s.after);
        return out;
    }
    QList<Snapshot> snapshots;
    // Serves only as the connection's lifetime anchor; it has no other use.
    QObject context;
};

// A page two folders deep, whose folder is "/a/b/".
const QString kPage = u"http://www.example.jp/a/b/p.html"_s;

} // namespace

class TstRules : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void formLoadGivesTheDesignState();
    void formLoadReadsTheSampleFile_data();
    void formLoadReadsTheSampleFile();
    void sampleFileIsShippedAndPutInPlace();

    void ruleName_data();
    void ruleName();
    void linkRules_data();
    void linkRules();
    void stagesPassThroughTheOutputBox_data();
    void stagesPassThroughTheOutputBox();
    void onClickWritesNoStage();
    void remainingRules_data();
    void remainingRules();
    void wordsOrSelectsTheWordFound_data();
    void wordsOrSelectsTheWordFound();
    void wordsAnd_data();
    void wordsAnd();
    void ripXurlDropsExcludedLines();
    void samplePage_data();
    void samplePage();

    void runRuleParameters_data();
    void runRuleParameters();
    void runRuleLoadsTheModel();
    void runRuleAsTheCrawlDoes();
    void closingDuringARunLetsTheRunFinish();

private:
    QTemporaryDir *m_dir = nullptr;
    QString m_oldDir;
};

void TstRules::init()
{
    // Unloading makes the next instance() rebuild the design state, so no fields carry over from
    // the previous test.
    RipModel::unload();
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_oldDir = QDir::currentPath();
    // Relative paths such as "lst/..." now resolve inside the temporary folder.
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void TstRules::cleanup()
{
    RipModel::unload();
    QDir::setCurrent(m_oldDir);
    delete m_dir;
    // Reset so the pointer does not dangle between tests.
    m_dir = nullptr;
}

void TstRules::formLoadGivesTheDesignState()
{
    // The first instance() after an unload loads the model, which the next check confirms.
    RipModel *m = RipModel::instance();
    QVERIFY(RipModel::loaded());
    // The design state holds placeholder texts in the rule and address fields and an empty output
    // box.
    QCOMPARE(m->Cmd1(), u"コマンド"_s);
    QCOMPARE(m->URL1(), u"URL"_s);
    QCOMPARE(m->txAfter(), QString());
    const QStringList expected = {
        u"[title] <title>...</title> タイトルを1つ抽出"_s,
        u"[frame src] フレーム（絶対＋相対)"_s,
        u"[href URLa] を複数抽出､絶対リンクのみ"_s,
        u"[href URLr] を複数抽出､相対リンクのみ"_s,
        u"[href URLr link] を単数抽出､相対リンク＋linkを含むもののみ"_s,
        u"[img src] イメージ（絶対＋相対）"_s,
        u"[OnClick] (絶対＋相対）、別ｳｲﾝﾄﾞｳで開く、java"_s,
        u"[split] ﾃｽﾄ"_s,
        u"[mail] Emailを複数抽出"_s,
        u"[search Goo] 絶対リンクを複数抽出 Goo専用"_s,
        u"[URL base] base URL に加工"_s,
        u"[URL up] １つ上の階層に加工"_s,
        u"[URL upup] ２つ上の階層に加工"_s,
        u"[URL domain] ドメインのみのURLにする"_s,
        u"[OneOfLst] リストから？行目を取出す"_s,
        u"[RIP xURL] 禁止リストに入っているものを除く"_s,
        u"[WordsOr] 文字列中に類語（複数）が含まれているか調べる（orモード）"_s,
        u"[WordsAnd] 文字列中に類語（複数）が含まれているか調べる（andモード）"_s,
        u"[form] フォーム"_s,
        u"[form action] フォーム"_s,
        u"[BBS URLa] 掲示板であるURL(絶対リンク)を取出す"_s,
        u"[page links] ページ全体のURL（HTML解析）"_s,
    };
    // Twenty-two catalogue entries in this order; the text after each bracket is only a
    // description.
    QCOMPARE(m->cmdList(), expected);
    // The five addresses run from deepest to shallowest on a single site.
    QCOMPARE(m->urlList().size(), 5);
    // Deepest first, one site: each address lies inside the next one.
    for (int i = 0; i + 1 < 5; ++i)
        QVERIFY2(m->urlList().at(i).startsWith(m->urlList().at(i + 1)), qPrintable(m->urlList().at(i)));
    QVERIFY(m->urlList().at(3).endsWith(u'/'));
    // Two slashes only: a scheme and host with no path after them.
    QCOMPARE(m->urlList().at(4).count(u'/'), 2);

    // The design text of Cmd1 is no rule.
    m->ripButton_Click();
    // The placeholder has no "]", so one is appended to form the name, and panel 3 shows "エラー"
    // followed by that name.
    QCOMPARE(m->panel(3), u"エラーコマンド]"_s);
    QCOMPARE(m->panel(2), u"0"_s);
}

void TstRules::formLoadReadsTheSampleFile_data()
{
    // 0 writes the file, 1 leaves it absent, 2 puts a folder at the file's path so that it cannot
    // be read as a file.
    QTest::addColumn<int>("situation");
    QTest::newRow("file present") << 0;
    QTest::newRow("file missing") << 1;
    QTest::newRow("a folder in its place") << 2;
}

void TstRules::formLoadReadsTheSampleFile()
{
    QFETCH(int, situation);
    // The lst folder exists in all three situations, so only the file itself differs.
    QVERIFY(QDir().mkpath(u"lst"_s));
    // "<title>日本語</title>" in code page 932, CR LF kept as they stand.
    const QByteArray own = "<title>\x93\xfa\x96\x7b\x8c\xea</title>\r\nline\r\n";
    if (situation == 0) {
        // f is closed at the end of this block, before instance() reads the file.
        QFile f(u"lst/rip.txBefore.html"_s);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(own);
    } else if (situation == 2) {
        QVERIFY(QDir().mkpath(u"lst/rip.txBefore.html"_s));
    }
    RipModel *m = RipModel::instance();
    if (situation == 0) {
        // The file's bytes are decoded from code page 932, and its CR LF line ends are kept as
        // they stand.
        QCOMPARE(m->txBefore(), u"<title>日本語</title>\r\nline\r\n"_s);
    } else {
        // An absent or unreadable file falls back to the built-in SampleText.
        QCOMPARE(m->txBefore(), RipModel::SampleText());
        QVERIFY(m->txBefore().contains(u"<title>ルール見本ページ</title>\r\n"_s));
    }
}

void TstRules::sampleFileIsShippedAndPutInPlace()
{
    // The shipped file under the source tree must decode to exactly SampleText, which keeps the
    // two copies in step.
    QFile shipped(QStringLiteral(GATHRO_SOURCE_DIR "/data/rip.txBefore.html"));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    const QByteArray bytes = shipped.readAll();
    QCOMPARE(Codepage::FromCp932(bytes), RipModel::SampleText());

    QString error;
    // Writes lst/rip.txBefore.html into the current folder as a byte-for-byte copy of the shipped
    // file.
    QVERIFY(RipModel::EnsureSampleFile(&error));
    QFile placed(u"lst/rip.txBefore.html"_s);
    QVERIFY(placed.open(QIODevice::ReadOnly));
    QCOMPARE(placed.readAll(), bytes);
    placed.close();

    // A file of the user's own is left alone.
    QVERIFY(placed.open(QIODevice::WriteOnly | QIODevice::Truncate));
    placed.write("mine");
    placed.close();
    // The second call still succeeds, but it leaves the existing file untouched.
    QVERIFY(RipModel::EnsureSampleFile(&error));
    QVERIFY(placed.open(QIODevice::ReadOnly));
    QCOMPARE(placed.readAll(), QByteArray("mine"));
}

void TstRules::ruleName_data()
{
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("panel3");
    const QString title = u"<TITLE>A</TITLE><title>B</title>"_s;
    // The rule name runs through the first "]" and one is appended if none exists, so "[title"
    // becomes "[title]"; the upper-case tag still finds "A".
    QTest::newRow("missing bracket is added") << u"[title"_s << u"A"_s << u"complete"_s;
    QTest::newRow("catalogue description is ignored")
        << u"[title] <title>...</title> タイトルを1つ抽出"_s << u"A"_s << u"complete"_s;
    // Name matching is case-sensitive, so "[Title]" fails and panel 3 shows "エラー" followed by the
    // name.
    QTest::newRow("case counts") << u"[Title]"_s << QString() << u"エラー[Title]"_s;
    QTest::newRow("a leading space counts") << u" [title]"_s << QString() << u"エラー [title]"_s;
    QTest::newRow("form is no rule") << u"[form] フォーム"_s << QString() << u"エラー[form]"_s;
    QTest::newRow("form action is no rule") << u"[form action] フォーム"_s << QString() << u"エラー[form action]"_s;
    // Empty text gives the name "]" alone.
    QTest::newRow("empty rule text") << QString() << QString() << u"エラー]"_s;
}

void TstRules::ruleName()
{
    QFETCH(QString, cmd);
    QFETCH(QString, output);
    QFETCH(QString, panel3);
    RipModel *m = RipModel::instance();
    // A stale panel 1 shows that every run clears it.
    m->SetStatus(1, u"stale"_s);
    // The fourth argument sets the starting output; a failing run leaves the output empty instead
    // of keeping "old".
    const QString got = RunRule(cmd, kPage, u"<TITLE>A</TITLE><title>B</title>"_s, u"old\r\n"_s);
    QCOMPARE(got, output);
    QCOMPARE(m->txAfter(), output);
    QCOMPARE(m->panel(1), QString());
    // Panel 2 holds the line count that Lib_string::LineCount gives for the result.
    QCOMPARE(m->panel(2), QString::number(Lib_string::LineCount(output)));
    QCOMPARE(m->panel(3), panel3);
}

void TstRules::linkRules_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // Only the first title is kept, found in either letter case, with no line end added.
    QTest::newRow("title: first one, no line end")
        << u"[title]"_s << kPage << u"<TITLE>A</TITLE>\r\n<title>B</title>"_s << u"A"_s;
    // Only the first line of a title that spans lines is kept.
    QTest::newRow("title spanning lines gives its first line")
        << u"[title]"_s << kPage << u"<title>one\r\ntwo</title>"_s << u"one"_s;
    QTest::newRow("title missing gives empty") << u"[title]"_s << kPage << u"<p>x</p>"_s << QString();
    // The attribute is found in upper case, and the "#top" fragment is removed.
    QTest::newRow("href URLa: upper-case HREF, fragment cut")
        << u"[href URLa]"_s << kPage << u"<A HREF=\"http://h/a.html#top\">a</A>"_s << Lines({u"http://h/a.html"_s});
    // Only absolute http and https values are kept.
    QTest::newRow("href URLa keeps https, drops ftp, mailto and relative")
        << u"[href URLa]"_s << kPage
        << u"<a href=\"ftp://h/f.zip\"><a href=\"https://h/s.html\"><a href=\"mailto:u@h.jp\"><a href=\"r.html\">"_s
        << Lines({u"https://h/s.html"_s});
    // "../a.html" from folder "/d/" climbs to the root, and "/b.html" is resolved from the root.
    QTest::newRow("href URLr: up and root")
        << u"[href URLr]"_s << u"http://h/d/p.html"_s << u"<a href=\"../a.html\"><a href=\"/b.html\">"_s
        << Lines({u"http://h/a.html"_s, u"http://h/b.html"_s});
    // Any value carrying a scheme counts as not relative, whatever that scheme is.
    QTest::newRow("href URLr drops every scheme")
        << u"[href URLr]"_s << u"http://h/d/p.html"_s
        << u"<a href=\"ftp://h/f.zip\"><a href=\"https://h/s.html\"><a href=\"mailto:u@h.jp\">"_s << QString();
    // Resolved links take the page's own scheme.
    QTest::newRow("href URLr on an https page")
        << u"[href URLr]"_s << u"https://h/d/p.html"_s << u"<a href=\"../a.html\"><a href=\"/b.html\">"_s
        << Lines({u"https://h/a.html"_s, u"https://h/b.html"_s});
    // Repeats are not removed.
    QTest::newRow("the same link twice gives two lines")
        << u"[href URLr]"_s << u"http://h/"_s << u"<a href=\"x.html\">1</a><a href=\"x.html\">2</a>"_s
        << Lines({u"http://h/x.html"_s, u"http://h/x.html"_s});
    // Only the exact form href=" with a double quote and no spaces is found.
    QTest::newRow("only the double-quoted form is found")
        << u"[href URLr]"_s << u"http://h/"_s
        << u"<a href='a.html'><a href=b.html><a href = \"c.html\"><a href=\"d.html\">"_s
        << Lines({u"http://h/d.html"_s});
    // "link" is searched for in the raw value, in any letter case, before resolution:
    // "Link/x.html" and "../LINKS.html" pass, while "y.html" is dropped.
    QTest::newRow("href URLr link tests the raw value, any case")
        << u"[href URLr link]"_s << u"http://h/d/p.html"_s
        << u"<a HREF=\"Link/x.html\"><a href=\"y.html\"><a href=\"../LINKS.html\">"_s
        << Lines({u"http://h/d/Link/x.html"_s, u"http://h/LINKS.html"_s});
    // Absolute sources come first, whatever their order on the page.
    QTest::newRow("frame src: absolute first")
        << u"[frame src]"_s << u"http://h/"_s
        << u"<FRAMESET rows=\"*\"><frame src=\"top.html\"><FRAME SRC=\"http://h/x.html\"></frameset>"_s
        << Lines({u"http://h/x.html"_s, u"http://h/top.html"_s});
    // A frameset tag that holds a src counts as a frame too.
    QTest::newRow("frameset holding a src adds it")
        << u"[frame src]"_s << u"http://h/"_s << u"<frameset src=\"fs.html\"><frame src=\"f.html\">"_s
        << Lines({u"http://h/fs.html"_s, u"http://h/f.html"_s});
    // src is found even after other attributes, and absolute sources still come first.
    QTest::newRow("img src: absolute first, then relative")
        << u"[img src]"_s << u"http://h/d/"_s
        << u"<img src=\"a.jpg\"><IMG SRC=\"http://i.h/b.gif\"><img alt=\"x\" src=\"../c.png\">"_s
        << Lines({u"http://i.h/b.gif"_s, u"http://h/d/a.jpg"_s, u"http://h/c.png"_s});
    QTest::newRow("OnClick: the quoted address")
        << u"[OnClick]"_s << u"http://h/d/"_s << u"<a onclick=\"window.open('w.html')\">"_s
        << Lines({u"http://h/d/w.html"_s});
    // The text between two handlers is a piece too; this one holds a "." and no ":".
    QTest::newRow("OnClick: absolute first, and the text between handlers")
        << u"[OnClick]"_s << u"http://h/d/"_s
        << u"<input ONCLICK=\"go('r.html')\"><input onclick=\"location.href='http://x.h/a.html'\">"_s
        << Lines({u"http://x.h/a.html"_s, u"http://h/d/r.html"_s, u"http://h/d/\"location.href="_s});
    // The HTML parse follows base href into "/b/", reads unquoted and single-quoted values, srcset
    // candidates and iframe, and drops the second x.html and the mailto link. It decodes &amp;,
    // keeps the non-ASCII query as it is and percent-encodes the emoji path as UTF-8.
    QTest::newRow("page links: every idiom, resolved, each once")
        << u"[page links] ページ全体のURL（HTML解析）"_s << u"http://h/d/p.html"_s
        << u"<base href=\"/b/\"><A HREF=x.html>1</A><a href='../y.html#top'>2</a><img srcset=\"i.jpg 1x, j.jpg 2x\">"
           u"<iframe src=\"f.html\"></iframe><a href=\"x.html\">3</a><a href=\"mailto:u@h.jp\">4</a>"
           u"<a href=\"q.cgi?a=1&amp;b=漢字\">5</a><img src=\"😀.png\">"_s
        << Lines({u"http://h/b/x.html"_s, u"http://h/y.html"_s, u"http://h/b/i.jpg"_s, u"http://h/b/j.jpg"_s,
                  u"http://h/b/f.html"_s, u"http://h/b/q.cgi?a=1&b=漢字"_s, u"http://h/b/%F0%9F%98%80.png"_s});
    // Every link rule gives an empty result on empty input.
    for (const QString &rule : {u"[title]"_s, u"[href URLa]"_s, u"[href URLr]"_s, u"[frame src]"_s,
                                u"[img src]"_s, u"[OnClick]"_s, u"[href URLr link]"_s, u"[page links]"_s}) {
        QTest::addRow("%s on empty input", qPrintable(rule)) << rule << kPage << QString() << QString();
    }
}

void TstRules::linkRules()
{
    QFETCH(QString, rule);
    QFETCH(QString, page);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // The starting output "previous" must not leak into the result.
    const QString got = RunRule(rule, page, input, u"previous\r\n"_s);
    QCOMPARE(got, expected);
    RipModel *m = RipModel::instance();
    QCOMPARE(m->panel(2), QString::number(Lib_string::LineCount(expected)));
    // [OnClick] leaves panel 3 empty; every other rule ends with "complete".
    QCOMPARE(m->panel(3), rule == u"[OnClick]"_s ? QString() : u"complete"_s);
}

void TstRules::stagesPassThroughTheOutputBox_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("panels");
    QTest::addColumn<QStringList>("outputs");
    // Two relative values, one of them containing "Link", and one absolute value.
    const QString anchors = u"<a HREF=\"Link/x.html\"><a href=\"y.html\"><a href=\"http://h/link.html\">"_s;
    // The first output is the box before the run begins; "<title>...</title>" collects every
    // title, then "one of" keeps the first.
    QTest::newRow("title")
        << u"[title]"_s << kPage << u"<title>T</title><title>U</title>"_s
        << QStringList{QString(), u"<title>...</title>"_s, u"one of"_s, u"complete"_s}
        << QStringList{u"previous\r\n"_s, Lines({u"T"_s, u"U"_s}), u"T"_s, u"T"_s};
    QTest::newRow("href URLa")
        << u"[href URLa]"_s << kPage << anchors
        << QStringList{QString(), u"href=\"...\""_s, u"http://...\""_s, u"complete"_s}
        << QStringList{u"previous\r\n"_s, Lines({u"Link/x.html"_s, u"y.html"_s, u"http://h/link.html"_s}),
                       Lines({u"http://h/link.html"_s}), Lines({u"http://h/link.html"_s})};
    // The URLrel stage drops the absolute value and resolves the other two against "/d/".
    QTest::newRow("href URLr")
        << u"[href URLr]"_s << u"http://h/d/p.html"_s << anchors
        << QStringList{QString(), u"href=\"...\""_s, u"URLrel"_s, u"complete"_s}
        << QStringList{u"previous\r\n"_s, Lines({u"Link/x.html"_s, u"y.html"_s, u"http://h/link.html"_s}),
                       Lines({u"http://h/d/Link/x.html"_s, u"http://h/d/y.html"_s}),
                       Lines({u"http://h/d/Link/x.html"_s, u"http://h/d/y.html"_s})};
    // The "link" filter runs before resolution, so the absolute link survives it but is then
    // dropped at URLrel.
    QTest::newRow("href URLr link")
        << u"[href URLr link]"_s << u"http://h/d/p.html"_s << anchors
        << QStringList{QString(), u"href=\"...\""_s, u"include \"link\""_s, u"URLrel"_s, u"complete"_s}
        << QStringList{u"previous\r\n"_s, Lines({u"Link/x.html"_s, u"y.html"_s, u"http://h/link.html"_s}),
                       Lines({u"Link/x.html"_s, u"http://h/link.html"_s}), Lines({u"http://h/d/Link/x.html"_s}),
                       Lines({u"http://h/d/Link/x.html"_s})};
    // The two filters of the source rules keep their results aside; the box shows the
    // source list until both are joined.
    const QString frames = u"<frame name=\"a\" src=\"top.html\"><frame src=\"http://h/x.html\">"_s;
    // The "<frame...>" stage keeps the attribute text after the tag name, leading space included.
    QTest::newRow("frame src")
        << u"[frame src]"_s << u"http://h/"_s << frames
        << QStringList{QString(), u"<frame...>"_s, u"src=\"...\""_s, u"http://...\""_s, u"URLrel"_s, u"complete"_s}
        << QStringList{u"previous\r\n"_s,
                       Lines({u" name=\"a\" src=\"top.html\""_s, u" src=\"http://h/x.html\""_s}),
                       Lines({u"top.html"_s, u"http://h/x.html"_s}),
                       Lines({u"top.html"_s, u"http://h/x.html"_s}),
                       Lines({u"http://h/x.html"_s, u"http://h/top.html"_s}),
                       Lines({u"http://h/x.html"_s, u"http://h/top.html"_s})};
    // The same stages as frame src, here with a single image.
    QTest::newRow("img src")
        << u"[img src]"_s << u"http://h/"_s << u"<img src=\"a.gif\">"_s
        << QStringList{QString(), u"<img...>"_s, u"src=\"...\""_s, u"http://...\""_s, u"URLrel"_s, u"complete"_s}
        << QStringList{u"previous\r\n"_s, Lines({u" src=\"a.gif\""_s}), Lines({u"a.gif"_s}), Lines({u"a.gif"_s}),
                       Lines({u"http://h/a.gif"_s}), Lines({u"http://h/a.gif"_s})};
    // page links runs as a single HTML5 stage that produces the final list at once.
    QTest::newRow("page links")
        << u"[page links]"_s << u"http://h/d/"_s << anchors
        << QStringList{QString(), u"HTML5"_s, u"complete"_s}
        << QStringList{u"previous\r\n"_s,
                       Lines({u"http://h/d/Link/x.html"_s, u"http://h/d/y.html"_s, u"http://h/link.html"_s}),
                       Lines({u"http://h/d/Link/x.html"_s, u"http://h/d/y.html"_s, u"http://h/link.html"_s})};
}

void TstRules::stagesPassThroughTheOutputBox()
{
    QFETCH(QString, rule);
    QFETCH(QString, page);
    QFETCH(QString, input);
    QFETCH(QStringList, panels);
    QFETCH(QStringList, outputs);
    RipModel *m = RipModel::instance();
    // The fields are set directly, then the button is clicked, as the window does.
    m->setCmd1(rule);
    m->setURL1(page);
    m->setTxBefore(input);
    m->setTxAfter(u"previous\r\n"_s);
    // Created after the fields are set, so only changes made during the run are recorded.
    Recorder rec(m);
    m->ripButton_Click();
    const QList<Snapshot> stages = rec.stages();
    QStringList gotPanels;
    QStringList gotOutputs;
    for (const Snapshot &s : stages) {
        gotPanels << s.panel3;
        gotOutputs << s.after;
    }
    QCOMPARE(gotPanels, panels);
    QCOMPARE(gotOutputs, outputs);
}

void TstRules::onClickWritesNoStage()
{
    RipModel *m = RipModel::instance();
    // A stale panel 3 lets the loop below see the moment the run clears it.
    m->SetStatus(3, u"stale"_s);
    m->setTxAfter(u"previous\r\n"_s);
    Recorder rec(m);
    // With only three arguments the output box keeps "previous" as its starting value.
    const QString got = RunRule(u"[OnClick]"_s, u"http://h/d/"_s, u"<a onclick=\"window.open('w.html')\">x"_s);
    QCOMPARE(got, Lines({u"http://h/d/w.html"_s}));
    // Once the run has cleared panel 3, nothing writes into it.
    bool cleared = false;
    // Once an empty panel 3 has been seen, every later snapshot must be empty too.
    for (const Snapshot &s : rec.snapshots) {
        cleared = cleared || s.panel3.isEmpty();
        if (cleared)
            QCOMPARE(s.panel3, QString());
    }
    QVERIFY(cleared);
    // Stage 2 cuts at every apostrophe: the quoted name and the rest of the handler.
    QCOMPARE(rec.outputs(), (QStringList{u"previous\r\n"_s, Lines({u"\"window.open('w.html')\""_s}),
                                         Lines({u"w.html"_s, u")\"\r\n"_s}), Lines({u"http://h/d/w.html"_s})}));
}

void TstRules::remainingRules_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("expected");
    const QString none;
    // The rule keeps the text from a lower-case href=" marker up to the next quote, marker
    // included.
    QTest::newRow("split: lower-case marker")
        << u"[split]"_s << kPage << u"<a href=\"x.html\">x</a>"_s << none << Lines({u"href=\"x.html"_s});
    QTest::newRow("split: upper-case marker is not found")
        << u"[split]"_s << kPage << u"<a HREF=\"x.html\">x</a>"_s << none << QString();
    // An empty value gives the bare marker, and the last value runs to the end of the text.
    QTest::newRow("split: every value, last one to its quote or the end")
        << u"[split]"_s << kPage << u"href=\"a\" href=\"\" href=\"b"_s << none
        << Lines({u"href=\"a"_s, u"href=\""_s, u"href=\"b"_s});
    // Only mailto inside an href is read, and anything from "?" on is cut.
    QTest::newRow("mail: query cut")
        << u"[mail]"_s << kPage << u"<a href=\"mailto:user@example.com?subject=x\">m</a>"_s << none
        << Lines({u"user@example.com"_s});
    QTest::newRow("mail: short address dropped")
        << u"[mail]"_s << kPage << u"<a href=\"mailto:a@b.c\">m</a>"_s << none << QString();
    // mailto is matched in any letter case, but only inside a double-quoted href; bare text and
    // the single-quoted form are ignored.
    QTest::newRow("mail: any case of mailto, outside href not found")
        << u"[mail]"_s << kPage
        << u"mailto:plain@example.jp <a href=\"MailTo:one@example.jp\"><a href='mailto:two@example.jp'>"_s << none
        << Lines({u"one@example.jp"_s});
    // The value after DEST= is taken in either letter case, with its fragment cut.
    QTest::newRow("search Goo: the destination")
        << u"[search Goo]"_s << kPage
        << u"<a href=\"http://s.example.jp/j.cgi?DEST=http://www.example.jp/r.html\">"
           "<a href=\"/j?dest=http://x.example.jp/q.html#a\">"_s << none
        << Lines({u"http://www.example.jp/r.html"_s, u"http://x.example.jp/q.html"_s});
    // The destination must start with a literal scheme; an encoded one is not decoded.
    QTest::newRow("search Goo: encoded scheme is dropped")
        << u"[search Goo]"_s << kPage << u"<a href=\"/j?DEST=http%3A%2F%2Fw.example.jp%2F\">"_s << none << QString();
    // The URL rules read only the page field; base cuts everything after the last slash, and a
    // value with no slash gives empty.
    QTest::newRow("URL base") << u"[URL base]"_s << u"http://h/a/p.html"_s << none << none << u"http://h/a/"_s;
    QTest::newRow("URL base without slash") << u"[URL base]"_s << u"page"_s << none << none << QString();
    QTest::newRow("URL up of a directory") << u"[URL up]"_s << u"http://h/a/b/"_s << none << none << u"http://h/a/"_s;
    // A page's "up" is its own folder, so here it equals URL base.
    QTest::newRow("URL up of a page") << u"[URL up]"_s << u"http://h/a/p.html"_s << none << none << u"http://h/a/"_s;
    QTest::newRow("URL up of empty") << u"[URL up]"_s << QString() << none << none << QString();
    // upup climbs two folders, from "/a/b/" to the root.
    QTest::newRow("URL upup") << u"[URL upup]"_s << u"http://h/a/b/"_s << none << none << u"http://h/"_s;
    QTest::newRow("URL upup without slash") << u"[URL upup]"_s << u"page"_s << none << none << QString();
    // domain keeps the scheme and host, with no trailing slash.
    QTest::newRow("URL domain") << u"[URL domain]"_s << u"http://h/a/p.html"_s << none << none << u"http://h"_s;
    QTest::newRow("URL domain https") << u"[URL domain]"_s << u"https://h/a/p.html"_s << none << none << u"https://h"_s;
    QTest::newRow("URL domain without slash") << u"[URL domain]"_s << u"page"_s << none << none << QString();
    const QString ab = Lines({u"a"_s, u"b"_s});
    // The page field holds a 1-based line number into the starting output: "2" over a and b gives
    // b.
    QTest::newRow("OneOfLst: second line") << u"[OneOfLst]"_s << u"2"_s << none << ab << u"b"_s;
    QTest::newRow("OneOfLst: past the end") << u"[OneOfLst]"_s << u"3"_s << none << ab << QString();
    // Blanks around the number are trimmed; zero, negative, non-numeric, empty and huge values all
    // give empty.
    QTest::newRow("OneOfLst: blanks around the number") << u"[OneOfLst]"_s << u" 1 "_s << none << ab << u"a"_s;
    QTest::newRow("OneOfLst: zero names no line") << u"[OneOfLst]"_s << u"0"_s << none << ab << QString();
    QTest::newRow("OneOfLst: negative names no line") << u"[OneOfLst]"_s << u"-1"_s << none << ab << QString();
    QTest::newRow("OneOfLst: not a number") << u"[OneOfLst]"_s << u"http://h/"_s << none << ab << QString();
    QTest::newRow("OneOfLst: empty") << u"[OneOfLst]"_s << QString() << none << ab << QString();
    QTest::newRow("OneOfLst: huge") << u"[OneOfLst]"_s << u"1e30"_s << none << ab << QString();
    // Links containing "bbs" in any letter case come first, then links containing "board", so a
    // link holding both appears twice.
    QTest::newRow("BBS URLa: bbs first, then board")
        << u"[BBS URLa]"_s << kPage
        << u"<a href=\"http://h/bbs/board.html\"><a href=\"http://h/board/i.html\"><a href=\"http://h/board/\">"
           "<a href=\"http://h/BBS.html\">"_s
        << none
        << Lines({u"http://h/bbs/board.html"_s, u"http://h/BBS.html"_s, u"http://h/bbs/board.html"_s,
                  u"http://h/board/i.html"_s});
}

void TstRules::remainingRules()
{
    QFETCH(QString, rule);
    QFETCH(QString, page);
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QString, expected);
    RipModel *m = RipModel::instance();
    // These rules clear panel 3 and never write "complete".
    m->SetStatus(3, u"stale"_s);
    const QString got = RunRule(rule, page, input, output);
    QCOMPARE(got, expected);
    QCOMPARE(m->panel(1), QString());
    QCOMPARE(m->panel(2), QString::number(Lib_string::LineCount(expected)));
    QCOMPARE(m->panel(3), QString());
}

void TstRules::wordsOrSelectsTheWordFound_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("panel1");
    QTest::addColumn<QString>("selected");
    // The starting output is the word list, one word per CR LF line. The first word in list order
    // that occurs in the input is requested through findRequested, and panel 1 reports True.
    QTest::newRow("first word in list order") << u"cat dog"_s << Lines({u"dog"_s, u"cat"_s}) << u"True"_s << u"dog"_s;
    QTest::newRow("case counts") << u"cat dog"_s << Lines({u"Dog"_s}) << u"False"_s << QString();
    QTest::newRow("empty list") << u"cat dog"_s << QString() << u"False"_s << QString();
    // A final word without a line end is not read.
    QTest::newRow("word without line end is no word") << u"cat dog"_s << u"dog"_s << u"False"_s << QString();
    // An empty line ends the list before "dog" is reached.
    QTest::newRow("empty line ahead of a word stops the search")
        << u"cat dog"_s << Lines({QString(), u"dog"_s}) << u"False"_s << QString();
    QTest::newRow("Japanese words") << u"ルール見本ページ"_s << Lines({u"犬"_s, u"見本"_s}) << u"True"_s << u"見本"_s;
}

void TstRules::wordsOrSelectsTheWordFound()
{
    QFETCH(QString, input);
    QFETCH(QString, words);
    QFETCH(QString, panel1);
    QFETCH(QString, selected);
    RipModel *m = RipModel::instance();
    // The spy records each findRequested signal; its first argument is the word to select.
    QSignalSpy spy(m, &RipModel::findRequested);
    const QString got = RunRule(u"[WordsOr]"_s, std::nullopt, input, words);
    // The word list comes back unchanged as the output.
    QCOMPARE(got, words);
    QCOMPARE(m->panel(1), panel1);
    QCOMPARE(m->panel(2), QString::number(Lib_string::LineCount(words)));
    QCOMPARE(m->panel(3), QString());
    if (selected.isEmpty()) {
        QCOMPARE(spy.count(), 0);
    } else {
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), selected);
    }
}

void TstRules::wordsAnd_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("panel1");
    // True only when every listed word occurs in the text.
    QTest::newRow("one missing") << u"cat dog"_s << Lines({u"cat"_s, u"cow"_s}) << u"False"_s;
    QTest::newRow("all present") << u"cat dog"_s << Lines({u"cat"_s, u"dog"_s}) << u"True"_s;
    QTest::newRow("empty list") << u"cat dog"_s << QString() << u"True"_s;
    // An unterminated word is not read, so the list is empty and counts as all found.
    QTest::newRow("no line end") << u"cat dog"_s << u"cow"_s << u"True"_s;
    QTest::newRow("empty line counts as found") << u"cat dog"_s << Lines({QString(), u"cat"_s}) << u"True"_s;
    // Empty text gives False even for a one-word list.
    QTest::newRow("empty text") << QString() << Lines({u"a"_s}) << u"False"_s;
}

void TstRules::wordsAnd()
{
    QFETCH(QString, input);
    QFETCH(QString, words);
    QFETCH(QString, panel1);
    RipModel *m = RipModel::instance();
    QSignalSpy spy(m, &RipModel::findRequested);
    QCOMPARE(RunRule(u"[WordsAnd]"_s, std::nullopt, input, words), words);
    QCOMPARE(m->panel(1), panel1);
    QCOMPARE(m->panel(2), QString::number(Lib_string::LineCount(words)));
    // [WordsAnd] never requests a selection.
    QCOMPARE(spy.count(), 0);
}

void TstRules::ripXurlDropsExcludedLines()
{
    // lst/xURL.lst holds excluding substrings, one per line.
    QVERIFY(QDir().mkpath(u"lst"_s));
    QFile x(u"lst/xURL.lst"_s);
    QVERIFY(x.open(QIODevice::WriteOnly));
    // "ads." matches by substring; "/CGI-BIN/" still matches the lower-case resolved
    // "/cgi-bin/x.cgi", so the match ignores letter case.
    x.write("ads.\r\n/CGI-BIN/\r\n");
    x.close();
    // The crawl's use: frame sources first, then the filter over what they left.
    RunRule(u"[frame src]"_s, u"http://h/"_s,
            u"<frame src=\"http://ads.example.jp/a.html\"><frame src=\"m.html\"><frame src=\"cgi-bin/x.cgi\">"_s);
    // Given only the rule, RunRule filters the output the frame run left behind.
    const QString got = RunRule(u"[RIP xURL]"_s);
    QCOMPARE(got, Lines({u"http://h/m.html"_s}));
    QCOMPARE(RipModel::instance()->panel(2), u"1"_s);
    QCOMPARE(RipModel::instance()->panel(3), QString());

    // Nothing excluded: unchanged, except a final line without CR LF.
    const QString list = Lines({u"http://h/a.html"_s, u"http://h/b.html"_s});
    // A final line without CR LF is dropped.
    QCOMPARE(RunRule(u"[RIP xURL]"_s, std::nullopt, std::nullopt, list + u"http://h/c.html"_s), list);
}

void TstRules::samplePage_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("expected");
    QTest::newRow("title") << u"[title]"_s << kPage << u"ルール見本ページ"_s;
    QTest::newRow("href URLa") << u"[href URLa]"_s << kPage
        << Lines({u"http://www.example.jp/index.html"_s, u"http://www.example.jp/cgi/find.cgi?q="_s,
                  u"https://secure.example.jp/login.html"_s, u"http://bbs.example.jp/board/index.html"_s,
                  u"http://www.example.jp/board/list.html"_s,
                  u"http://search.example.jp/jump.cgi?DEST=http://www.example.co.jp/result.html"_s});
    // From folder "/a/b/", "../../" reaches the root and "../" reaches "/a/".
    QTest::newRow("href URLr at depth two") << u"[href URLr]"_s << kPage
        << Lines({u"http://www.example.jp/a4.html"_s, u"http://www.example.jp/a/a3.html"_s,
                  u"http://www.example.jp/a/b/a2.html"_s, u"http://www.example.jp/a1.html"_s,
                  u"http://www.example.jp/a/b/a0.html"_s, u"http://www.example.jp/a/b/link/links.html"_s});
    // An address with no path counts as the root, so "../../a4.html" stops at the root.
    QTest::newRow("href URLr at the root") << u"[href URLr]"_s << u"http://www.example.jp"_s
        << Lines({u"http://www.example.jp/a4.html"_s, u"http://www.example.jp/a3.html"_s,
                  u"http://www.example.jp/a2.html"_s, u"http://www.example.jp/a1.html"_s,
                  u"http://www.example.jp/a0.html"_s, u"http://www.example.jp/link/links.html"_s});
    QTest::newRow("href URLr link") << u"[href URLr link]"_s << kPage
        << Lines({u"http://www.example.jp/a/b/link/links.html"_s});
    QTest::newRow("frame src") << u"[frame src]"_s << kPage
        << Lines({u"http://www.example.jp/a/b/menu.html"_s, u"http://www.example.jp/a/b/top.html"_s});
    QTest::newRow("img src") << u"[img src]"_s << kPage
        << Lines({u"http://img.example.jp/image.gif"_s, u"http://www.example.jp/a/b/image.jpg"_s});
    QTest::newRow("OnClick") << u"[OnClick]"_s << kPage << Lines({u"http://www.example.jp/jump.html"_s});
    QTest::newRow("split") << u"[split]"_s << kPage
        << Lines({u"href=\"../../a4.html"_s, u"href=\"../a3.html"_s, u"href=\"./a2.html"_s, u"href=\"/a1.html"_s,
                  u"href=\"a0.html"_s, u"href=\"link/links.html"_s, u"href=\"http://www.example.jp/index.html#top"_s,
                  u"href=\"http://www.example.jp/cgi/find.cgi?q=%93%fa%96%7b"_s,
                  u"href=\"https://secure.example.jp/login.html"_s, u"href=\"ftp://ftp.example.jp/pub/file.zip"_s,
                  u"href=\"http://www.example.jp/board/list.html"_s,
                  u"href=\"http://search.example.jp/jump.cgi?DEST=http://www.example.co.jp/result.html"_s,
                  u"href=\"mailto:info@example.jp"_s, u"href=\"mailto:webmaster@example.jp?subject=rip"_s,
                  u"href=\"mailto:sales@example.jp,support@example.jp"_s, u"href=\"MAILTO:user@mail.example.jp"_s,
                  u"href=\"mailto:a@b.jp"_s, u"href=\"mailto:"_s});
    QTest::newRow("mail") << u"[mail]"_s << kPage
        << Lines({u"info@example.jp"_s, u"webmaster@example.jp"_s, u"sales@example.jp"_s,
                  u"user@mail.example.jp"_s});
    QTest::newRow("search Goo") << u"[search Goo]"_s << kPage << Lines({u"http://www.example.co.jp/result.html"_s});
    QTest::newRow("BBS URLa") << u"[BBS URLa]"_s << kPage
        << Lines({u"http://bbs.example.jp/board/index.html"_s, u"http://bbs.example.jp/board/index.html"_s,
                  u"http://www.example.jp/board/list.html"_s});
    QTest::newRow("URL base") << u"[URL base]"_s << kPage << u"http://www.example.jp/a/b/"_s;
    QTest::newRow("URL up") << u"[URL up]"_s << u"http://www.example.jp/a/b/"_s << u"http://www.example.jp/a/"_s;
    QTest::newRow("URL upup") << u"[URL upup]"_s << u"http://www.example.jp/a/b/"_s << u"http://www.example.jp/"_s;
    QTest::newRow("URL domain") << u"[URL domain]"_s << kPage << u"http://www.example.jp"_s;
}

void TstRules::samplePage()
{
    QFETCH(QString, rule);
    QFETCH(QString, page);
    QFETCH(QString, expected);
    // The page as the rule window loads it: from lst/ as written at start-up.
    QVERIFY(RipModel::EnsureSampleFile());
    RipModel *m = RipModel::instance();
    QVERIFY(m->txBefore().contains(u"ルール見本ページ"_s));
    // Passing only the rule and page keeps the loaded sample page as input.
    QCOMPARE(RunRule(rule, page), expected);
    QCOMPARE(m->panel(2), QString::number(Lib_string::LineCount(expected)));
}

void TstRules::runRuleParameters_data()
{
    // An empty optional leaves that field as it is; a value replaces it.
    QTest::addColumn<std::optional<QString>>("rule");
    QTest::addColumn<std::optional<QString>>("page");
    QTest::addColumn<std::optional<QString>>("input");
    QTest::addColumn<std::optional<QString>>("output");
    QTest::addColumn<QString>("expected");
    const std::optional<QString> none;
    // The preset fields are title, "1", a page titled T and output a/b.
    QTest::newRow("no parameter reruns what the fields hold") << none << none << none << none << u"T"_s;
    // [OneOfLst] reads line "1" of the preset output, which is "a".
    QTest::newRow("rule alone") << std::optional(u"[OneOfLst]"_s) << none << none << none << u"a"_s;
    QTest::newRow("rule and page") << std::optional(u"[OneOfLst]"_s) << std::optional(u"2"_s) << none << none << u"b"_s;
    QTest::newRow("rule and output")
        << std::optional(u"[OneOfLst]"_s) << none << none << std::optional(u"x\r\ny\r\n"_s) << u"x"_s;
    QTest::newRow("input alone") << none << none << std::optional(u"<title>U</title>"_s) << none << u"U"_s;
    QTest::newRow("output alone does not matter to title")
        << none << none << none << std::optional(u"zzz\r\n"_s) << u"T"_s;
    QTest::newRow("all four")
        << std::optional(u"[href URLr]"_s) << std::optional(u"http://h/d/p.html"_s)
        << std::optional(u"<a href=\"x.html\">"_s) << std::optional(u"ignored\r\n"_s) << u"http://h/d/x.html\r\n"_s;
    // An empty QString inside the optional still counts as given, so the page field becomes empty
    // and URL base gives empty.
    QTest::newRow("empty texts are given values")
        << std::optional(u"[URL base]"_s) << std::optional(QString()) << none << none << QString();
}

void TstRules::runRuleParameters()
{
    QFETCH(std::optional<QString>, rule);
    QFETCH(std::optional<QString>, page);
    QFETCH(std::optional<QString>, input);
    QFETCH(std::optional<QString>, output);
    QFETCH(QString, expected);
    RipModel *m = RipModel::instance();
    m->setCmd1(u"[title]"_s);
    m->setURL1(u"1"_s);
    m->setTxBefore(u"<title>T</title>"_s);
    m->setTxAfter(u"a\r\nb\r\n"_s);
    QCOMPARE(RunRule(rule, page, input, output), expected);
    // Each field afterwards holds the value given or the preset one, while txAfter holds the
    // result.
    QCOMPARE(m->Cmd1(), rule.value_or(u"[title]"_s));
    QCOMPARE(m->URL1(), page.value_or(u"1"_s));
    QCOMPARE(m->txBefore(), input.value_or(u"<title>T</title>"_s));
    QCOMPARE(m->txAfter(), expected);
}

void TstRules::runRuleLoadsTheModel()
{
    // init's unload leaves no model, so RunRule must load one itself.
    QVERIFY(!RipModel::loaded());
    QCOMPARE(RunRule(u"[URL domain]"_s, u"http://h/a/"_s), u"http://h"_s);
    QVERIFY(RipModel::loaded());
    // The loaded model carries the full catalogue of 22 rules.
    QCOMPARE(RipModel::instance()->cmdList().size(), 22);
    // Unloading forgets the fields: the next use loads the design state again.
    RipModel::unload();
    QVERIFY(!RipModel::loaded());
    // The placeholder texts return, so the earlier fields are gone.
    QCOMPARE(RipModel::instance()->Cmd1(), u"コマンド"_s);
    QCOMPARE(RipModel::instance()->URL1(), u"URL"_s);
    QCOMPARE(RipModel::instance()->txAfter(), QString());
}

void TstRules::runRuleAsTheCrawlDoes()
{
    RipModel *m = RipModel::instance();
    m->setURL1(u"http://h/d/p.html"_s);
    m->setTxBefore(u"<a href=\"r.html\"><a href=\"http://x.h/a.html\">"_s);
    QCOMPARE(RunRule(u"[href URLr]"_s), Lines({u"http://h/d/r.html"_s}));
    QCOMPARE(RunRule(u"[href URLa]"_s), Lines({u"http://x.h/a.html"_s}));
    QCOMPARE(m->panel(3), u"complete"_s);
}

void TstRules::closingDuringARunLetsTheRunFinish()
{
    RipModel *m = RipModel::instance();
    // The QPointer turns null once the model object is deleted.
    QPointer<RipModel> watched = m;
    bool closed = false;
    QObject context;
    // The window closes while the first stage's result is shown.
    connect(m, &RipModel::changed, &context, [&] {
        // closed makes the unload happen only once, and watched avoids touching a model that is
        // already deleted.
        if (!closed && watched && watched->panel(3) == u"href=\"...\""_s) {
            closed = true;
            // The model is unloaded in the middle of the run, from inside its own changed signal.
            RipModel::unload();
        }
    });
    const QString got = RunRule(u"[href URLr]"_s, u"http://h/"_s, u"<a href=\"a.html\">"_s);
    QVERIFY(closed);
    // The run still finishes and returns its full result.
    QCOMPARE(got, Lines({u"http://h/a.html"_s}));
    QVERIFY(!RipModel::loaded());
    // The model disappears only once events are processed, so QTRY_VERIFY keeps the event loop
    // running until then.
    QTRY_VERIFY(watched.isNull());
    // The next use loads afresh.
    QCOMPARE(RipModel::instance()->Cmd1(), u"コマンド"_s);
}

// A QCoreApplication is enough for the signals and deferred deletion used here.
QTEST_GUILESS_MAIN(TstRules)
#include "tst_rules.moc"
