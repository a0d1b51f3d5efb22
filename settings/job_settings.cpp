/*
 * Loads and saves the [job] section of an INI file through QSettings. Load starts from a default
 * JobSettings and returns it unchanged when the path is not a regular file or QSettings reports a
 * status error. Otherwise a Reader pulls each key into its field and appends one warning to the
 * Loaded for each value it rejects. Save writes every key under the same group and checks the
 * status only after sync.
 */
#include "settings/job_settings.h"

#include <QFileInfo>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace JobSettingsStore {

namespace {

class Reader
{
public:
    Reader(QSettings &ini, Loaded &out, const QString &path) : m_ini(ini), m_out(out), m_path(path) {}

    // A missing key leaves the field alone. The value is trimmed and parsed, and kept only inside
    // the inclusive range: per_host "20" with max 16 warns and keeps 4.
    void number(const char *key, int &field, int min, int max)
    {
        const QVariant v = m_ini.value(QLatin1String(key));
        if (!v.isValid())
            return;
        bool ok = false;
        const int n = v.toString().trimmed().toInt(&ok);
        if (ok && n >= min && n <= max)
            field = n;
        else
            warn(key, v.toString(), u"a whole number from %1 to %2"_s.arg(min).arg(max), QString::number(field));
    }

    // Accepts four spellings each way after trimming and lowercasing, so " Yes" gives true; "2"
    // warns and keeps the current value.
    void flag(const char *key, bool &field)
    {
        const QVariant v = m_ini.value(QLatin1String(key));
        if (!v.isValid())
            return;
        const QString text = v.toString().trimmed().toLower();
        if (text == u"true" || text == u"1" || text == u"yes" || text == u"on")
            field = true;
        else if (text == u"false" || text == u"0" || text == u"no" || text == u"off")
            field = false;
        else
            warn(key, v.toString(), u"true or false"_s, field ? u"true"_s : u"false"_s);
    }

    // Any present value is taken trimmed, with no check and no warning.
    void text(const char *key, QString &field)
    {
        const QVariant v = m_ini.value(QLatin1String(key));
        if (v.isValid())
            field = v.toString().trimmed();
    }

    // Case does not matter: "HTML" selects Html; any other word warns.
    void harvest(const char *key, JobSettings::Harvest &field)
    {
        const QVariant v = m_ini.value(QLatin1String(key));
        if (!v.isValid())
            return;
        const QString text = v.toString().trimmed().toLower();
        if (text == u"rules")
            field = JobSettings::Harvest::Rules;
        else if (text == u"html")
            field = JobSettings::Harvest::Html;
        else
            warn(key, v.toString(), u"rules or html"_s, HarvestName(field));
    }

private:
    // Produces, for example: path: [job] delay_ms = "-5" is not a whole number from 0 to 60000; 0
    // is used.
    void warn(const char *key, const QString &value, const QString &wanted, const QString &taken)
    {
        m_out.warnings << u"%1: [job] %2 = \"%3\" is not %4; %5 is used."_s.arg(m_path, QLatin1String(key), value,
                                                                                wanted, taken);
    }

    QSettings &m_ini;
    Loaded &m_out;
    QString m_path;
};

} // namespace

// Any value other than Html maps to "rules".
QString HarvestName(JobSettings::Harvest harvest)
{
    return harvest == JobSettings::Harvest::Html ? u"html"_s : u"rules"_s;
}

Loaded Load(const QString &path)
{
    Loaded out;
    if (!QFileInfo(path).isFile())
        return out;
    // A file that exists but cannot be parsed gives the defaults and one warning.
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        out.warnings << u"%1: the file cannot be read as settings; the defaults are used."_s.arg(path);
        return out;
    }
    // Keys are looked up inside [job], the same group Save writes.
    ini.beginGroup(u"job"_s);
    Reader read(ini, out, path);
    JobSettings &s = out.settings;
    read.number("fetch_ahead", s.fetch_ahead, 1, 64);
    read.number("per_host", s.per_host, 1, 16);
    read.flag("robots", s.robots);
    read.number("delay_ms", s.delay_ms, 0, 60000);
    read.text("proxy", s.proxy);
    read.harvest("harvest", s.harvest);
    read.flag("keep_window_open", s.keep_window_open);
    return out;
}

bool Save(const QString &path, const JobSettings &s, QString *error)
{
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(u"job"_s);
    ini.setValue(u"fetch_ahead"_s, s.fetch_ahead);
    ini.setValue(u"per_host"_s, s.per_host);
    ini.setValue(u"robots"_s, s.robots);
    ini.setValue(u"delay_ms"_s, s.delay_ms);
    ini.setValue(u"proxy"_s, s.proxy);
    ini.setValue(u"harvest"_s, HarvestName(s.harvest));
    ini.setValue(u"keep_window_open"_s, s.keep_window_open);
    ini.endGroup();
    // Write errors show in status() only after sync.
    ini.sync();
    if (ini.status() != QSettings::NoError) {
        if (error)
            *error = u"%1: the settings cannot be written"_s.arg(path);
        return false;
    }
    return true;
}

} // namespace JobSettingsStore
