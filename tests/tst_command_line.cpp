#include <QtTest>

#include <QProcess>

// The program's own options, run as a user would run them.
class TstCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void options_data();
    void options();
    void noWidgetLibraries();
};

void TstCommandLine::options_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0 << QByteArray("Usage: gathro [OPTION]") << QByteArray();
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0 << QByteArray("gathro " GATHRO_VERSION "\n")
                             << QByteArray();
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--frobnicate")} << 2 << QByteArray()
                                    << QByteArray("gathro: unknown option --frobnicate\n");
    QTest::newRow("stray argument") << QStringList{QStringLiteral("http://h/")} << 2 << QByteArray()
                                    << QByteArray("gathro: unexpected argument http://h/\n");
    QTest::newRow("rule without a name") << QStringList{QStringLiteral("--rule")} << 2 << QByteArray()
                                         << QByteArray("gathro: option --rule needs a value\n");
    QTest::newRow("url without a rule") << QStringList{QStringLiteral("--url"), QStringLiteral("http://h/")} << 2
                                        << QByteArray() << QByteArray("gathro: --url and --out belong with --rule\n");
}

void TstCommandLine::options()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QProcess proc;
    proc.start(QStringLiteral(GATHRO_BINARY), args);
    QVERIFY(proc.waitForFinished(30000));
    QCOMPARE(proc.exitCode(), exitCode);
    const QByteArray stdOut = proc.readAllStandardOutput();
    const QByteArray stdErr = proc.readAllStandardError();
    QVERIFY2(stdOut.startsWith(out), stdOut.constData());
    if (exitCode == 2)
        QVERIFY2(stdErr.startsWith(err) && stdErr.contains("Try 'gathro --help'"), stdErr.constData());
    else
        QCOMPARE(stdErr, err);
}

// The command-line program starts without the window libraries: they are the window
// program's alone.
void TstCommandLine::noWidgetLibraries()
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(GATHRO_BINARY)});
    QVERIFY(ldd.waitForFinished(30000));
    const QByteArray libraries = ldd.readAllStandardOutput();
    QVERIFY2(libraries.contains("libQt6Core"), libraries.constData());
    QVERIFY2(!libraries.contains("libQt6Gui") && !libraries.contains("libQt6Widgets"), libraries.constData());
    // libcurl comes at the first fetch, not at start-up.
    QVERIFY2(!libraries.contains("libcurl"), libraries.constData());
}

QTEST_GUILESS_MAIN(TstCommandLine)
#include "tst_command_line.moc"
