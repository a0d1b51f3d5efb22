/*
 * Runs the built gathro binary as a child process and checks its command line: option parsing with
 * its exit codes and messages, the shared libraries it links, where --folder and --default-folder
 * put the lst/ files, and that a file named with --out is found from the starting directory. Each
 * case starts its own QProcess. workFolder gives the child a temporary HOME and working directory,
 * so the real home folder is never touched.
 */
#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>

// The program's own options, run as a user would run them.
class TstCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void options_data();
    void options();
    void noWidgetLibraries();
    void workFolder_data();
    void workFolder();
    void fileNamedOnTheCommandLineStaysWhereNamed();
};

void TstCommandLine::options_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    // Each row gives the exit code and the expected start of stdout and of stderr; code 2 marks a
    // usage error.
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
    // Usage errors must also point at --help. For other codes stderr must equal err exactly, and
    // it is empty for help and version.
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
    // ldd lists the libraries the dynamic loader maps at start, so a library the program loads
    // later does not appear.
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(GATHRO_BINARY)});
    QVERIFY(ldd.waitForFinished(30000));
    const QByteArray libraries = ldd.readAllStandardOutput();
    QVERIFY2(libraries.contains("libQt6Core"), libraries.constData());
    QVERIFY2(!libraries.contains("libQt6Gui") && !libraries.contains("libQt6Widgets"), libraries.constData());
    // libcurl comes at the first fetch, not at start-up.
    QVERIFY2(!libraries.contains("libcurl"), libraries.constData());
}

void TstCommandLine::workFolder_data()
{
    QTest::addColumn<QStringList>("args");   // "HOME" stands for the test's home folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("lstIn");      // where lst/ must appear, under the test folder; empty: nowhere
    QTest::addColumn<QByteArray>("err");
    // A root that refuses at once: the job fails its root page (exit 3) but writes its lists.
    const QString refused = QStringLiteral("http://127.0.0.1:1/index.html");
    QTest::newRow("--folder makes the folder and works there")
        << QStringList{QStringLiteral("--folder"), QStringLiteral("jobs/new"), QStringLiteral("--start"), refused} << 3
        << QStringLiteral("jobs/new") << QByteArray();
    QTest::newRow("--folder=DIR")
        << QStringList{QStringLiteral("--folder=jobs/eq"), QStringLiteral("--start"), refused} << 3
        << QStringLiteral("jobs/eq") << QByteArray();
    QTest::newRow("--default-folder is the documents folder's gathro")
        << QStringList{QStringLiteral("--default-folder"), QStringLiteral("--start"), refused} << 3
        << QStringLiteral("HOME/Documents/gathro") << QByteArray();
    // workFolder creates afile as an empty regular file, so --folder afile must fail with exit 1.
    QTest::newRow("a file is no folder")
        << QStringList{QStringLiteral("--folder"), QStringLiteral("afile"), QStringLiteral("--start"), refused} << 1
        << QString() << QByteArray("afile: is not a folder");
    QTest::newRow("two folders")
        << QStringList{QStringLiteral("--folder"), QStringLiteral("a"), QStringLiteral("--default-folder")} << 2
        << QString() << QByteArray("one folder at a time");
    // --folder is the last argument, so it has no value to take.
    QTest::newRow("--folder needs its DIR")
        << QStringList{QStringLiteral("--start"), refused, QStringLiteral("--folder")} << 2 << QString()
        << QByteArray("option --folder needs a value");
}

// Where a job writes its lists: the folder asked for, never the directory it was started in.
void TstCommandLine::workFolder()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, lstIn);
    QFETCH(QByteArray, err);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The home folder lies inside the temporary directory and serves as both HOME and the parent
    // of XDG_CONFIG_HOME. XDG_DOCUMENTS_DIR is removed, and the row expects --default-folder to
    // land in home/Documents/gathro.
    const QString home = dir.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    QFile file(dir.filePath(QStringLiteral("afile")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
    proc.setProcessEnvironment(env);
    proc.setWorkingDirectory(dir.path());
    proc.start(QStringLiteral(GATHRO_BINARY), args);
    QVERIFY(proc.waitForFinished(30000));
    const QByteArray stdErr = proc.readAllStandardError();
    QCOMPARE(proc.exitCode(), exitCode);
    QVERIFY2(stdErr.contains(err), stdErr.constData());
    // Checked for every row, the failing ones included.
    QVERIFY2(!QFileInfo::exists(dir.filePath(QStringLiteral("lst"))), "lst/ in the directory gathro started in");
    if (!lstIn.isEmpty()) {
        // "HOME" in the row becomes the folder made above, so HOME/Documents/gathro gives
        // home/Documents/gathro/lst.
        const QString lst = QString(lstIn).replace(QStringLiteral("HOME"), QStringLiteral("home")) + QStringLiteral("/lst");
        // log.lst and opt.lst both exist, so the job wrote its lists there even though its root
        // was refused.
        QVERIFY2(QFileInfo(dir.filePath(lst + QStringLiteral("/log.lst"))).isFile(), qPrintable(lst));
        QVERIFY(QFileInfo(dir.filePath(lst + QStringLiteral("/opt.lst"))).isFile());
    }
}

// A file named on the command line is named from where gathro was started, not from the
// folder it works in: the rule's output box comes from out.txt beside the caller.
void TstCommandLine::fileNamedOnTheCommandLineStaysWhereNamed()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile box(dir.filePath(QStringLiteral("out.txt")));
    QVERIFY(box.open(QIODevice::WriteOnly));
    box.write("http://h/a.html\n");
    box.close();
    QProcess proc;
    proc.setWorkingDirectory(dir.path());
    // out.txt exists only in the starting directory and not under work, so exit 0 shows it was
    // found there.
    proc.start(QStringLiteral(GATHRO_BINARY), {QStringLiteral("--folder"), QStringLiteral("work"), QStringLiteral("--rule"),
                                               QStringLiteral("[title]"), QStringLiteral("--out"), QStringLiteral("out.txt")});
    QVERIFY(proc.waitForStarted());
    proc.write("<title>t</title>");
    // Closing stdin ends the input, so the program can finish reading the page written above.
    proc.closeWriteChannel();
    QVERIFY(proc.waitForFinished(30000));
    QVERIFY2(proc.exitCode() == 0, proc.readAllStandardError().constData());
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("work"))).isDir());
}

QTEST_GUILESS_MAIN(TstCommandLine)
#include "tst_command_line.moc"
