#include "app/why_model.h"

#include "app/crawl.h"

const QStringList &WhyModel::Fates()
{
    static const QStringList fates = {Crawler::FateAdded, Crawler::FateTarget, Crawler::FateListed,
                                      Crawler::FateExcluded, Crawler::FateDepth, Crawler::FateBelowRoot,
                                      Crawler::FateOutsideDomain, Crawler::FateTooLong};
    return fates;
}

bool WhyModel::Load(const QString &logPath, QString *error)
{
    QString why;
    const JobLog::Contents contents = JobLog::Read(logPath, false, &why);
    m_links = contents.links;
    if (!why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    return true;
}

QList<JobLog::Link> WhyModel::Filtered(const QString &fate, const QString &text) const
{
    QList<JobLog::Link> out;
    for (const JobLog::Link &link : m_links) {
        if (!fate.isEmpty() && link.fate != fate)
            continue;
        if (!text.isEmpty() && !link.url.contains(text, Qt::CaseInsensitive)
            && !link.page.contains(text, Qt::CaseInsensitive))
            continue;
        out << link;
    }
    return out;
}

QList<int> WhyModel::Counts() const
{
    QList<int> counts(Fates().size(), 0);
    for (const JobLog::Link &link : m_links) {
        const qsizetype i = Fates().indexOf(link.fate);
        if (i >= 0)
            ++counts[i];
    }
    return counts;
}
