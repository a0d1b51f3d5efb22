/*
 * Holds the rule window's state in one RipModel that is created on first use and runs the chosen
 * rule against it. instance() builds the object and calls Form_Load, which fills the page box from
 * the sample file (or the built-in bytes) and the command list from the catalogue. ripButton_Click
 * hands the fields to RipRules::Run, then replays the returned changes through the setters, each
 * of which emits changed(), and finally writes the line count into panel 2. unload() detaches the
 * object and, while a run is in progress, defers its deletion until the run ends.
 */
#include "rules/rip_model.h"
#include "rules/rip_rules.h"
#include "rules/rip_sample.h"

#include "fetch/lib_sjis.h"
#include "util/codepage.h"
#include "util/lib_string.h"
#include "util/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace {

// Shared by instance, loaded, unload and the destructor; it returns a reference so each of them
// can reset the one pointer.
RipModel *&theInstance()
{
    static RipModel *model = nullptr;
    return model;
}

// Run matches only the text up to the first ']' of an entry, so the Japanese description after it
// never reaches the engine.
const QStringList &Catalogue()
{
    static const QStringList items = {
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
    return items;
}

// One sample site at five depths, deepest first, for trying the URL rules.
const QStringList &SampleAddresses()
{
    static const QStringList items = {
        u"http://www.example.jp/a/b/p.html"_s,
        u"http://www.example.jp/a/b/"_s,
        u"http://www.example.jp/a/"_s,
        u"http://www.example.jp/"_s,
        u"http://www.example.jp"_s,
    };
    return items;
}

// The number of CR LF in the text, as the line count of the output; scans for CR with a
// character search, which the crawl's large outputs repay.
int CountLines(const QString &text)
{
    int lines = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype cr = text.indexOf(u'\r', from);
        // A CR that is the last character ends the count, since no LF can follow it.
        if (cr < 0 || cr + 1 >= text.size())
            return lines;
        // For example, "a\r\r\nb\r\n" gives 2: the first CR has no LF after it, so the search
        // resumes just past it.
        if (text.at(cr + 1) == u'\n') {
            ++lines;
            from = cr + 2;
        } else {
            from = cr + 1;
        }
    }
}

} // namespace

// panels[0..2] hold status panels 1 to 3; unloadPending records that unload() ran while a rule was
// being run.
struct RipModel::Private
{
    QString cmd1;
    QString url1;
    QString before;
    QString after;
    QString panels[3];
    QStringList cmdList;
    bool running = false;     // the stages of a run are being shown
    bool known = true;        // the last run's rule exists
    bool unloadPending = false;
};

RipModel::RipModel()
    : d(new Private)
{
}

RipModel::~RipModel()
{
    // The pointer is cleared only if it still names this object, because unload() has already
    // cleared it before deleting.
    if (theInstance() == this)
        theInstance() = nullptr;
    delete d;
}

RipModel *RipModel::instance()
{
    RipModel *&model = theInstance();
    if (!model) {
        model = new RipModel;
        // Form_Load runs before the pointer is handed out, so no caller sees an unloaded object.
        model->Form_Load();
    }
    return model;
}

bool RipModel::loaded()
{
    return theInstance() != nullptr;
}

void RipModel::unload()
{
    RipModel *model = theInstance();
    if (!model)
        return;
    // Cleared before the signal, so loaded() is false inside unloading() handlers and a later
    // instance() builds a fresh object.
    theInstance() = nullptr;
    emit model->unloading();
    // A handler of a stage may close the window: the run finishes on its own object.
    if (model->d->running)
        model->d->unloadPending = true;
    else
        delete model;
}

QString RipModel::SampleText()
{
    return Codepage::FromCp932(RipSample::Bytes());
}

bool RipModel::EnsureSampleFile(QString *error)
{
    const QString path = Paths::RipSample();
    if (QFileInfo::exists(path))
        return true;
    const QString dir = Paths::LstDir();
    if (!QFileInfo(dir).isDir() && !QDir().mkpath(dir)) {
        if (error)
            *error = u"%1: the folder cannot be created"_s.arg(dir);
        return false;
    }
    // QSaveFile writes to a temporary file and renames it only on commit, so a failed write leaves
    // no partial sample file; an existing file is never rewritten.
    QSaveFile file(path);
    const QByteArray bytes = RipSample::Bytes();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = u"%1: %2"_s.arg(path, file.errorString());
        return false;
    }
    return true;
}

void RipModel::Form_Load()
{
    d->cmd1 = u"コマンド"_s;
    d->url1 = u"URL"_s;
    d->after.clear();
    for (QString &p : d->panels)
        p.clear();
    // The page file is part of the program's data; without it the built-in page serves.
    d->before = SampleText();
    const QString path = Paths::RipSample();
    if (QFileInfo(path).isFile()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            // A read error keeps the built-in text rather than a partly read page.
            if (file.error() == QFileDevice::NoError)
                d->before = Codepage::FromCp932(bytes);
        }
    }
    d->cmdList = Catalogue();
}

QString RipModel::Cmd1() const { return d->cmd1; }
QString RipModel::URL1() const { return d->url1; }
QString RipModel::txBefore() const { return d->before; }
QString RipModel::txAfter() const { return d->after; }
QStringList RipModel::cmdList() const { return d->cmdList; }
QStringList RipModel::urlList() const { return SampleAddresses(); }

QString RipModel::panel(int n) const
{
    // Numbers outside 1 to 3 give a null string rather than indexing past the array.
    if (n < 1 || n > 3)
        return QString();
    return d->panels[n - 1];
}

void RipModel::setCmd1(const QString &text)
{
    d->cmd1 = text;
    emit changed();
}

void RipModel::setURL1(const QString &text)
{
    d->url1 = text;
    emit changed();
}

void RipModel::setTxBefore(const QString &text)
{
    d->before = text;
    emit changed();
}

void RipModel::setTxAfter(const QString &text)
{
    d->after = text;
    emit changed();
}

void RipModel::SetStatus(int panel, const QString &text)
{
    // Out-of-range panels are dropped without emitting changed().
    if (panel < 1 || panel > 3)
        return;
    d->panels[panel - 1] = text;
    emit changed();
}

bool RipModel::lastRuleKnown() const
{
    return d->known;
}

void RipModel::ripButton_Click()
{
    // The window shows the stages as they happen; a click while they are shown is ignored.
    if (d->running)
        return;
    d->running = true;
    // The rule name is the part of Cmd1 before ']' with the bracket put back, e.g. "[href URLa]
    // を複数抽出…" becomes "[href URLa]".
    const QString name = Lib_sjis::LeftOf(d->cmd1, u"]"_s) + u']';
    const RipRules::Output out = RipRules::Run(name, {d->url1, d->before, d->after});
    d->known = out.known;
    // All panels are blanked first, so text left by the previous run cannot be mistaken for this
    // rule's status.
    for (int panel = 1; panel <= 3; ++panel)
        SetStatus(panel, QString());
    // Changes are replayed in stage order, so listeners see each stage as the rule produced it;
    // for an unknown rule the list is empty.
    for (const RipRules::Output::Change &change : out.changes) {
        if (change.panel == 0)
            setTxAfter(change.text);
        else
            SetStatus(change.panel, change.text);
    }
    if (!out.known) {
        // The old output would read as this rule's result.
        setTxAfter(QString());
        SetStatus(3, u"エラー"_s + name);
    }
    // Panel 2 is overwritten after the replay, so it shows the output's line count whatever the
    // rule left there.
    SetStatus(2, QString::number(CountLines(d->after)));
    // Cleared before findRequested, so a click made from a handler is not ignored.
    d->running = false;
    if (!out.found.isEmpty())
        emit findRequested(out.found);
    // unload() ran during this run; deleteLater lets the current call stack unwind before the
    // object goes.
    if (d->unloadPending)
        deleteLater();
}
