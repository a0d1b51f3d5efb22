#pragma once
#include <QString>
#include <QStringList>

// The settings beyond the 35 lines of lst/opt.lst (which other programs read as they
// are): lst/gathro.ini, section [job], UTF-8. A missing file or key is the default; a
// value that does not fit is reported and the default taken.
struct JobSettings
{
    enum class Harvest { Rules, Html };

    int fetch_ahead = 8;        // pages in flight at most, 1 to 64
    int per_host = 4;           // connections to one host at most, 1 to 16
    bool robots = false;        // honour robots.txt
    int delay_ms = 0;           // between two requests to the same host, 0 to 60000
    QString proxy;              // empty: the environment's http_proxy, https_proxy, no_proxy
    Harvest harvest = Harvest::Rules;
    bool keep_window_open = false;

    bool operator==(const JobSettings &) const = default;
};

namespace JobSettingsStore {

struct Loaded
{
    JobSettings settings;
    QStringList warnings;   // one per value that was not taken, naming the file and key
};

Loaded Load(const QString &path);
// Writes every key; false with a message naming the file when it cannot be written.
bool Save(const QString &path, const JobSettings &settings, QString *error = nullptr);

QString HarvestName(JobSettings::Harvest harvest);   // "rules" or "html"

} // namespace JobSettingsStore
