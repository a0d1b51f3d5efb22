/*
 * Tests how JobSettingsStore loads and saves job settings. A missing file must give a default
 * JobSettings with no warnings. Each data row writes a one-line [job] section and checks the field
 * that loads back and the number of warnings. A full save must load back equal to what was saved.
 * All files go under one temporary directory that the test object holds for its whole run.
 */
#include <QtTest>

#include "settings/job_settings.h"

#include <QTemporaryDir>

// lst/gathro.ini: defaults for what is missing, a warning and the default for what does
// not fit, and a save that loads back as it was.
class TstJobSettings : public QObject
{
    Q_OBJECT
private slots:
    void missingFileGivesTheDefaults();
    void values_data();
    void values();
    void saveLoadsBack();

private:
    // Every slot shares this directory, so each test has to pick a file name no other test writes.
    QTemporaryDir m_dir;
};

void TstJobSettings::missingFileGivesTheDefaults()
{
    // Nothing ever creates none.ini, so this is the missing-file case.
    const JobSettingsStore::Loaded loaded = JobSettingsStore::Load(m_dir.filePath(QStringLiteral("none.ini")));
    // Equality with a default-constructed JobSettings, plus the literal values below, means a
    // changed default fails here even if operator== and the constructor change together.
    QCOMPARE(loaded.settings, JobSettings());
    QVERIFY(loaded.warnings.isEmpty());
    QCOMPARE(loaded.settings.fetch_ahead, 8);
    QCOMPARE(loaded.settings.per_host, 4);
    QCOMPARE(loaded.settings.robots, false);
    QCOMPARE(loaded.settings.delay_ms, 0);
    QCOMPARE(loaded.settings.harvest, JobSettings::Harvest::Rules);
    QCOMPARE(loaded.settings.keep_window_open, false);
}

// A refused value falls back to the field's default and gives exactly one warning: fetch_ahead=65
// loads as 8, and harvest=everything loads as rules.
void TstJobSettings::values_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");   // the field as text after loading
    QTest::addColumn<bool>("warned");
    QTest::newRow("fetch ahead taken") << QByteArray("fetch_ahead=16") << "fetch_ahead" << "16" << false;
    // Both 0 and 65 fall back to 8, while 16 is taken, so accepted values lie strictly between
    // them.
    QTest::newRow("fetch ahead of 0 is refused") << QByteArray("fetch_ahead=0") << "fetch_ahead" << "8" << true;
    QTest::newRow("fetch ahead of 65 is refused") << QByteArray("fetch_ahead=65") << "fetch_ahead" << "8" << true;
    QTest::newRow("fetch ahead that is no number") << QByteArray("fetch_ahead=many") << "fetch_ahead" << "8" << true;
    QTest::newRow("per host taken") << QByteArray("per_host=1") << "per_host" << "1" << false;
    QTest::newRow("per host of 17 is refused") << QByteArray("per_host=17") << "per_host" << "4" << true;
    QTest::newRow("robots on") << QByteArray("robots=true") << "robots" << "true" << false;
    // A flag accepts 1 as well as true; a word like maybe is refused.
    QTest::newRow("robots as 1") << QByteArray("robots=1") << "robots" << "true" << false;
    QTest::newRow("robots that is no flag") << QByteArray("robots=maybe") << "robots" << "false" << true;
    QTest::newRow("delay taken") << QByteArray("delay_ms=250") << "delay_ms" << "250" << false;
    QTest::newRow("negative delay is refused") << QByteArray("delay_ms=-5") << "delay_ms" << "0" << true;
    QTest::newRow("proxy kept") << QByteArray("proxy=http://127.0.0.1:3128") << "proxy" << "http://127.0.0.1:3128" << false;
    QTest::newRow("harvest html") << QByteArray("harvest=html") << "harvest" << "html" << false;
    // The harvest name is matched without regard to case and read back in lower case through
    // HarvestName.
    QTest::newRow("harvest in capitals") << QByteArray("harvest=HTML") << "harvest" << "html" << false;
    QTest::newRow("harvest unknown") << QByteArray("harvest=everything") << "harvest" << "rules" << true;
    QTest::newRow("keep window open") << QByteArray("keep_window_open=true") << "keep_window_open" << "true" << false;
}

void TstJobSettings::values()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    QFETCH(bool, warned);
    // A file of its own per row: settings files are cached by name.
    const QDir rowDir(m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_')));
    QVERIFY(QDir().mkpath(rowDir.path()));
    const QString path = rowDir.filePath(QStringLiteral("gathro.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Writes the section header and then the row's single key=value line.
    file.write("[job]\n" + line + "\n");
    file.close();
    const JobSettingsStore::Loaded loaded = JobSettingsStore::Load(path);
    const JobSettings &s = loaded.settings;
    // Turns the named field into the same text form as the expected column; any name not listed
    // falls through to keep_window_open.
    const QString actual = field == QLatin1String("fetch_ahead") ? QString::number(s.fetch_ahead)
        : field == QLatin1String("per_host")                      ? QString::number(s.per_host)
        : field == QLatin1String("robots")                        ? QString::fromLatin1(s.robots ? "true" : "false")
        : field == QLatin1String("delay_ms")                      ? QString::number(s.delay_ms)
        : field == QLatin1String("proxy")                         ? s.proxy
        : field == QLatin1String("harvest")                       ? JobSettingsStore::HarvestName(s.harvest)
        : QString::fromLatin1(s.keep_window_open ? "true" : "false");
    QCOMPARE(actual, expected);
    QCOMPARE(loaded.warnings.size(), warned ? 1 : 0);
    if (warned) {
        // A warning must name both the file and the field so the user can find the bad line.
        QVERIFY(loaded.warnings.first().contains(QStringLiteral("gathro.ini")));
        QVERIFY(loaded.warnings.first().contains(field));
    }
}

void TstJobSettings::saveLoadsBack()
{
    // Every field is set away from its default, so a field that the save or load drops makes the
    // comparison fail.
    JobSettings s;
    s.fetch_ahead = 3;
    s.per_host = 2;
    s.robots = true;
    s.delay_ms = 120;
    s.proxy = QStringLiteral("http://127.0.0.1:8080");
    s.harvest = JobSettings::Harvest::Html;
    s.keep_window_open = true;
    const QString path = m_dir.filePath(QStringLiteral("saved.ini"));
    QString error;
    // On failure, QVERIFY2 prints the error text that Save filled in.
    QVERIFY2(JobSettingsStore::Save(path, s, &error), qPrintable(error));
    const JobSettingsStore::Loaded loaded = JobSettingsStore::Load(path);
    QCOMPARE(loaded.settings, s);
    QVERIFY(loaded.warnings.isEmpty());
}

QTEST_APPLESS_MAIN(TstJobSettings)
#include "tst_job_settings.moc"
