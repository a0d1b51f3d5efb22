#pragma once
#include "app/job_log.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The why-view's data: every link the last job harvested, with its fate, read back from
// the job log, so a finished job's folder shows it as well as a running job's.
class WhyModel
{
public:
    // The fates in the order the view offers them.
    static const QStringList &Fates();

    // Reads the job log; false with a message naming the file when there is none to read.
    bool Load(const QString &logPath, QString *error = nullptr);
    // Reads what a running job added to the log since Load or the last Refresh.
    bool Refresh(QString *error = nullptr);

    // The links whose fate is fate (empty: any) and whose address or page holds text (any
    // letter case), in the order the job met them.
    QList<JobLog::Link> Filtered(const QString &fate, const QString &text) const;
    const QList<JobLog::Link> &links() const { return m_links; }
    // How many links each fate has, in the order of Fates().
    QList<int> Counts() const;

private:
    std::optional<JobLog::Reader> m_reader;
    QList<JobLog::Link> m_links;
};
