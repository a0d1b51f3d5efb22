/*
 * Tests the application's English translation of its Japanese interface. ReadTs parses
 * translations/gathro_en.ts from the source tree, so every message can be checked for a finished
 * English text with the same placeholders. The Japanese windows' texts can then be matched against
 * the .ts sources. WantsEnglish is fed a fake environment to pin how the locale variables rank.
 * MakeWindow builds four windows, and ShownTexts gathers what they display, both with the English
 * translation installed and without it. init and cleanup enter and leave a per-test directory,
 * close all windows and remove the translation, so each test starts in Japanese.
 */
#include <QtTest>

#include "support/window_workdir.h"

#include "app/win_gathro.h"
#include "app/win_status_texts.h"
#include "fetch/win_inet.h"
#include "rules/rip_model.h"
#include "rules/win_rip.h"
#include "settings/win_opt.h"
#include "util/translation.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QXmlStreamReader>
#include <memory>

namespace {

// Scans UTF-16 code units for Japanese ranges. A character outside the BMP arrives as surrogates,
// which lie in none of the ranges, so it is not counted. Half-width katakana fall into the last
// range.
bool HasJapanese(const QString &text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3000 && u <= 0x30FF)       // punctuation, hiragana, katakana
            || (u >= 0x4E00 && u <= 0x9FFF)    // kanji
            || (u >= 0xFF01 && u <= 0xFF9F))   // full-width forms and half-width katakana
            return true;
    }
    return false;
}

// Holds one message of the .ts file, together with the name of the context it sits in.
struct Message
{
    QString context;
    QString source;
    QString translation;
    QString type;   // "unfinished", "vanished", "obsolete" or empty
};

// Walks the start elements in document order. "name" sets the current context, "message" starts a
// fresh entry, "source" fills it, and "translation" completes it and appends it. A message without
// a translation element is never appended. If the file cannot be opened, the list comes back empty
// with *error set. On a parse error, *error is set but the messages read so far are kept. error
// must not be null.
QList<Message> ReadTs(QString *error)
{
    QList<Message> out;
    // The source directory is a string literal joined at compile time, so the test reads the .ts
    // text rather than a compiled catalogue.
    QFile file(QStringLiteral(GATHRO_SOURCE_DIR "/translations/gathro_en.ts"));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.fileName() + QStringLiteral(": ") + file.errorString();
        return out;
    }
    QXmlStreamReader xml(&file);
    QString context;
    Message m;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            // Resetting drops the previous message's source and translation, so none carries over
            // into this one.
            m = Message{context, {}, {}, {}};
        } else if (xml.name() == QLatin1String("source")) {
            m.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // An empty type means a finished translation.
            m.type = xml.attributes().value(QLatin1String("type")).toString();
            m.translation = xml.readElementText();
            out << m;
        }
    }
    if (xml.hasError())
        *error = xml.errorString();
    return out;
}

// Every text a user reads on a window without typing: captions, labels, tooltips, titles,
// tab texts and frame titles.
QStringList ShownTexts(QWidget *window)
{
    QStringList texts;
    // findChildren searches the whole tree. Putting the window first also reads its own tooltip.
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    texts << window->windowTitle();
    for (QWidget *w : widgets) {
        texts << w->toolTip();
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            texts << b->text();
        if (auto *l = qobject_cast<QLabel *>(w))
            texts << l->text();
        if (auto *g = qobject_cast<QGroupBox *>(w))
            texts << g->title();
        if (auto *e = qobject_cast<QLineEdit *>(w))
            texts << e->placeholderText();
        if (auto *t = qobject_cast<QTabBar *>(w)) {
            for (int i = 0; i < t->count(); ++i)
                texts << t->tabText(i) << t->tabToolTip(i);
        }
    }
    // Unset texts come back as null strings. Removing them leaves only texts a user could see,
    // duplicates included.
    texts.removeAll(QString());
    return texts;
}

} // namespace

class TstTranslation : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void everyMessageHasAnEnglishTranslation();
    void languageFromTheEnvironment_data();
    void languageFromTheEnvironment();
    void windowsShowEnglish_data();
    void windowsShowEnglish();
    void japaneseWindowsShowOnlySourceTexts_data();
    void japaneseWindowsShowOnlySourceTexts();
    void statusTextsAreShownTranslatedButKept();
    void removingTheTranslationBringsJapaneseBack();
    void englishTooltipsNameTheShortcuts();

private:
    // Entered in init and left in cleanup, so every test function runs inside its own directory.
    PerTest<WindowWorkDir> m_dir;
    QWidget *MakeWindow(const QString &which);
};

void TstTranslation::init()
{
    QVERIFY(m_dir.enter());
}

void TstTranslation::cleanup()
{
    // Clears what test functions share: open windows and the translator installed on qApp. The
    // next test then starts with none of them.
    Windows::CloseAll();
    Translation::RemoveEnglish(qApp);
    m_dir.leave();
}

// Only "Gathro" makes a new window, which the caller must own. "inet" and "rip" map to
// Windows::Fetch and Windows::Rules. Any other name, "opt" in the tables, gives Windows::Options.
QWidget *TstTranslation::MakeWindow(const QString &which)
{
    if (which == QLatin1String("Gathro"))
        return new Gathro;
    if (which == QLatin1String("inet"))
        return Windows::Fetch(true);
    if (which == QLatin1String("rip"))
        return Windows::Rules(true);
    return Windows::Options(true);
}

void TstTranslation::everyMessageHasAnEnglishTranslation()
{
    QString error;
    const QList<Message> messages = ReadTs(&error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // More than 50 messages guards against an empty or cut-off file passing with no faults found.
    QVERIFY(messages.size() > 50);
    QStringList faults;
    for (const Message &m : messages) {
        const QString where = m.context + QStringLiteral(": ") + m.source + QStringLiteral(" -> ") + m.translation;
        // A message gets at most one of the four faults below, checked in this order, and
        // placeholder faults are added on top. For example, a source with one %1 and a translation
        // with none counts 1 against 0.
        if (!m.type.isEmpty())
            faults << m.type + QStringLiteral(": ") + where;
        else if (m.translation.isEmpty())
            faults << QStringLiteral("empty: ") + where;
        else if (HasJapanese(m.translation))
            faults << QStringLiteral("Japanese left in the English: ") + where;
        else if (HasJapanese(m.source) && m.translation == m.source)
            faults << QStringLiteral("same as the Japanese: ") + where;
        // A placeholder lost in the English would show "%1" or drop a value.
        for (const QString &p : {QStringLiteral("%1"), QStringLiteral("%2")}) {
            if (m.source.count(p) != m.translation.count(p))
                faults << QStringLiteral("placeholders differ: ") + where;
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TstTranslation::languageFromTheEnvironment_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("lcAll");
    QTest::addColumn<QString>("lcMessages");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<bool>("english");
    // An empty string stands for an unset variable, since the lookup below returns an empty value
    // for it. The rows rank LANGUAGE, then LC_ALL, then LC_MESSAGES, then LANG. Only the first
    // entry of a colon-separated LANGUAGE counts.
    QTest::newRow("nothing set keeps Japanese") << "" << "" << "" << "" << false;
    QTest::newRow("LANG en_US.UTF-8") << "" << "" << "" << "en_US.UTF-8" << true;
    QTest::newRow("LANG ja_JP.UTF-8") << "" << "" << "" << "ja_JP.UTF-8" << false;
    QTest::newRow("LANG C.UTF-8") << "" << "" << "" << "C.UTF-8" << false;
    QTest::newRow("LANG en alone") << "" << "" << "" << "en" << true;
    QTest::newRow("LC_MESSAGES wins over LANG") << "" << "" << "ja_JP.UTF-8" << "en_GB.UTF-8" << false;
    QTest::newRow("LC_ALL wins over LC_MESSAGES") << "" << "en_GB.UTF-8" << "ja_JP.UTF-8" << "ja_JP" << true;
    QTest::newRow("LANGUAGE wins over LC_ALL") << "en" << "ja_JP.UTF-8" << "" << "" << true;
    QTest::newRow("LANGUAGE list: the first counts") << "ja:en" << "en_US.UTF-8" << "" << "" << false;
    QTest::newRow("LANGUAGE list starting with English") << "en_US:ja" << "" << "" << "" << true;
    QTest::newRow("Esperanto is not English") << "" << "" << "" << "eo.UTF-8" << false;
    QTest::newRow("en with a modifier") << "" << "" << "" << "en@quot" << true;
}

void TstTranslation::languageFromTheEnvironment()
{
    QFETCH(QString, language);
    QFETCH(QString, lcAll);
    QFETCH(QString, lcMessages);
    QFETCH(QString, lang);
    QFETCH(bool, english);
    const QHash<QString, QString> env{{QStringLiteral("LANGUAGE"), language},
                                      {QStringLiteral("LC_ALL"), lcAll},
                                      {QStringLiteral("LC_MESSAGES"), lcMessages},
                                      {QStringLiteral("LANG"), lang}};
    // The lookup reads the hash instead of the real environment, so each row is independent of the
    // machine running it.
    QCOMPARE(Translation::WantsEnglish([&env](const char *name) { return env.value(QLatin1String(name)); }), english);
}

void TstTranslation::windowsShowEnglish_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");   // one control whose English is pinned
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("main window") << "Gathro" << "start" << "Start a new job; clears the list files (Ctrl+Return)";
    QTest::newRow("fetch window") << "inet" << "Browser" << "Open in the web browser";
    QTest::newRow("rule window") << "rip" << "ripButton" << "Run the rule";
    QTest::newRow("options window") << "opt" << "c_save" << "Save the options";
}

void TstTranslation::windowsShowEnglish()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QString, toolTip);
    // The translator is installed before the window is built, and cleanup removes it again.
    QVERIFY(Translation::InstallEnglish(qApp));
    std::unique_ptr<QWidget> owned;
    // Only the main window is owned here; the windows from Windows:: are left to CloseAll in
    // cleanup.
    QWidget *w = MakeWindow(window);
    if (window == QLatin1String("Gathro"))
        owned.reset(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QStringList texts = ShownTexts(w);
    // More than three texts guards against a window whose texts were not gathered passing the
    // Japanese check trivially.
    QVERIFY(texts.size() > 3);
    QStringList japanese;
    for (const QString &t : texts) {
        if (HasJapanese(t))
            japanese << t;
    }
    QVERIFY2(japanese.isEmpty(), qPrintable(japanese.join(QLatin1Char('\n'))));
    auto *pinned = w->findChild<QWidget *>(control);
    QVERIFY(pinned);
    QCOMPARE(pinned->toolTip(), toolTip);
    // This check runs only where the window holds a tab bar named tbsOptions. It pins that bar's
    // first four tab texts.
    if (auto *tabs = w->findChild<QTabBar *>(QStringLiteral("tbsOptions"))) {
        QCOMPARE(tabs->tabText(0), QStringLiteral("Targets"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Conditions"));
        QCOMPARE(tabs->tabText(2), QStringLiteral("Files"));
        QCOMPARE(tabs->tabText(3), QStringLiteral("Network"));
    }
}

void TstTranslation::japaneseWindowsShowOnlySourceTexts_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("main window") << "Gathro";
    QTest::newRow("fetch window") << "inet";
    QTest::newRow("rule window") << "rip";
    QTest::newRow("options window") << "opt";
}

// Without the translation the windows show the Japanese sources as they are, and every
// Japanese text shown is one the translation covers: none slips past tr().
void TstTranslation::japaneseWindowsShowOnlySourceTexts()
{
    QFETCH(QString, window);
    QString error;
    QSet<QString> sources;
    // Whole sources and each of their lines are added, because the shown texts below are compared
    // one line at a time. A read error fails the test after the loop.
    for (const Message &m : ReadTs(&error)) {
        sources.insert(m.source);
        for (const QString &line : m.source.split(QLatin1Char('\n')))
            sources.insert(line);
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    std::unique_ptr<QWidget> owned;
    QWidget *w = MakeWindow(window);
    if (window == QLatin1String("Gathro"))
        owned.reset(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QStringList uncovered;
    int japanese = 0;
    // Line by line: a tooltip may add a file's path under its text.
    for (const QString &text : ShownTexts(w)) {
        for (const QString &t : text.split(QLatin1Char('\n'))) {
            if (!HasJapanese(t))
                continue;
            ++japanese;
            if (!sources.contains(t))
                uncovered << t;
        }
    }
    // At least one Japanese line proves no English translation was left installed, so the coverage
    // check was not vacuous.
    QVERIFY(japanese > 0);
    QVERIFY2(uncovered.isEmpty(), qPrintable(uncovered.join(QLatin1Char('\n'))));
}

void TstTranslation::statusTextsAreShownTranslatedButKept()
{
    // Without the translation, Shown returns the text unchanged.
    const QString failed = QStringLiteral("11:通信エラーが発生しました");
    QCOMPARE(StatusTexts::Shown(failed), failed);
    QVERIFY(Translation::InstallEnglish(qApp));
    // With English installed, the number prefix is kept, only the message after it is replaced,
    // and a trailing suffix is carried over.
    QCOMPARE(StatusTexts::Shown(failed), QStringLiteral("11: A network error occurred"));
    QCOMPARE(StatusTexts::Shown(QStringLiteral("終了")), QStringLiteral("Finished"));
    QCOMPARE(StatusTexts::Shown(failed + QStringLiteral(" (time-out)")),
             QStringLiteral("11: A network error occurred (time-out)"));
    // A text the table does not know, such as a count, is shown as it is.
    QCOMPARE(StatusTexts::Shown(QStringLiteral("3/Try")), QStringLiteral("3/Try"));
}

void TstTranslation::removingTheTranslationBringsJapaneseBack()
{
    QVERIFY(Translation::InstallEnglish(qApp));
    QVERIFY(Translation::EnglishInstalled());
    Translation::RemoveEnglish(qApp);
    QVERIFY(!Translation::EnglishInstalled());
    // A window built after removal shows the half-width katakana source again.
    auto *tabs = Windows::Options(true)->findChild<QTabBar *>(QStringLiteral("tbsOptions"));
    QVERIFY(tabs);
    QCOMPARE(tabs->tabText(0), QStringLiteral("ﾀｰｹﾞｯﾄ"));
}

// The Japanese tooltips stay as they always were; the English ones tell the keys.
void TstTranslation::englishTooltipsNameTheShortcuts()
{
    QVERIFY(Translation::InstallEnglish(qApp));
    Gathro w;
    // Each of these buttons must have a shortcut, and its English tooltip must contain that
    // shortcut in native text form.
    for (const char *name : {"optCL", "inetCL", "ripCL"}) {
        auto *button = w.findChild<QAbstractButton *>(QLatin1String(name));
        QVERIFY(button);
        QVERIFY2(!button->shortcut().isEmpty(), name);
        QVERIFY2(button->toolTip().contains(button->shortcut().toString(QKeySequence::NativeText)),
                 qPrintable(button->toolTip()));
    }
    auto *start = w.findChild<QAction *>(QStringLiteral("startAction"));
    QVERIFY(start);
    // The start button's tooltip must name the shortcut of startAction.
    QVERIFY(w.findChild<QAbstractButton *>(QStringLiteral("start"))
                ->toolTip()
                .contains(start->shortcut().toString(QKeySequence::NativeText)));
}

// Shows real windows, so a full QApplication is created.
QTEST_MAIN(TstTranslation)
#include "tst_translation.moc"
