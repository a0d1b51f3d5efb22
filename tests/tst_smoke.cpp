/*
 * Runs one QtTest case, which asserts that Lib_string::LineCount gives 1 for a text joined by
 * CRLF.
 */
#include <QtTest>
#include "util/lib_string.h"

class TstSmoke : public QObject
{
    Q_OBJECT
private slots:
    void lineCount() { QCOMPARE(Lib_string::LineCount(QStringLiteral("a\r\nb")), 1); }
};

QTEST_APPLESS_MAIN(TstSmoke)
#include "tst_smoke.moc"
