// The view's find must answer exactly as a plain search does, wherever runs of blanks
// meet the text looked for.
#include "util/text_finder.h"

#include <QRandomGenerator>
#include <QTest>

class TstTextFinder : public QObject
{
    Q_OBJECT
private slots:
    void firstOccurrence_data();
    void firstOccurrence();
    void agreesWithAPlainSearch();
};

// Each row pins the index that both the finder and QString::indexOf must return. In the view text,
// line one is "03", three blanks, the 15-character URL and six blanks, so its newline sits at 26.
// The second line starts at 27, and its URL starts at 32.
void TstTextFinder::firstOccurrence_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<int>("expected");
    const QString view = QStringLiteral("03   http://h/a.html      \n03   http://h/a          \n");
    QTest::newRow("a prefix of an earlier line is the first match") << view << QStringLiteral("http://h/a") << 5;
    QTest::newRow("past runs of blanks") << view << QStringLiteral("http://h/a ") << 32;
    QTest::newRow("a needle ending in a blank") << view << QStringLiteral("a.html ") << 14;
    QTest::newRow("a needle of blanks") << view << QStringLiteral("   ") << 2;
    QTest::newRow("a single blank between words") << QStringLiteral("x  a b  a  b") << QStringLiteral("a b") << 3;
    QTest::newRow("a single blank is no run") << QStringLiteral("a  b a b") << QStringLiteral("a b") << 5;
    QTest::newRow("not there") << view << QStringLiteral("http://h/b") << -1;
    // The needle holds a character above U+00FF, so no one-byte form of it can match.
    QTest::newRow("a character no byte holds") << view << QStringLiteral("http://h/\u65e5") << -1;
    QTest::newRow("a text beyond one byte is searched as it is")
        << QStringLiteral("0   http://\u65e5/x    http://h/x") << QStringLiteral("http://h/x") << 18;
    QTest::newRow("the empty needle") << view << QString() << 0;
    // The \x01 byte takes index 1, so after the blanks at 2–3 and 5–6 the "c" falls at 7.
    QTest::newRow("a mark byte in the text") << QStringLiteral("a\x01  b  c") << QStringLiteral("c") << 7;
}

void TstTextFinder::firstOccurrence()
{
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(int, expected);
    TextFinder finder;
    finder.setText(text);
    // Both the finder and the plain search are held to the row, so a wrong expected value fails as
    // well.
    QCOMPARE(finder.indexOf(needle), qsizetype(expected));
    QCOMPARE(text.indexOf(needle), qsizetype(expected));
}

// Texts of few letters and many blanks, with needles cut from them: every way a needle can
// meet a run of blanks.
void TstTextFinder::agreesWithAPlainSearch()
{
    // A fixed seed draws the same texts on every run, so any failure repeats.
    QRandomGenerator random(20261212);
    // With only two letters beside the blank, runs of blanks and needles that start or end inside
    // them come up often.
    const QString alphabet = QStringLiteral("ab ");
    for (int round = 0; round < 2000; ++round) {
        QString text;
        // The upper bound is exclusive, so texts are 1 to 59 characters long.
        const int length = random.bounded(1, 60);
        for (int i = 0; i < length; ++i)
            text += alphabet.at(random.bounded(alphabet.size()));
        TextFinder finder;
        finder.setText(text);
        for (int k = 0; k < 10; ++k) {
            const int from = random.bounded(text.size());
            // The start is below size() and at least one character is asked for, so the needle is
            // never empty. mid() cuts it short at the end of the text, so it may be shorter than
            // drawn.
            const QString needle = text.mid(from, random.bounded(1, 8));
            QVERIFY2(finder.indexOf(needle) == text.indexOf(needle),
                     qPrintable(QStringLiteral("[%1] in [%2]").arg(needle, text)));
            // One more drawn character makes a needle that may not occur at all, so misses are
            // compared as well as hits.
            const QString other = needle + alphabet.at(random.bounded(alphabet.size()));
            QVERIFY2(finder.indexOf(other) == text.indexOf(other),
                     qPrintable(QStringLiteral("[%1] in [%2]").arg(other, text)));
        }
    }
}

// The test needs no widgets, so a core application is enough.
QTEST_GUILESS_MAIN(TstTextFinder)
#include "tst_text_finder.moc"
