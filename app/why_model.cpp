/*
 * Holds a reader for one job log and a copy of its links, and answers the why-view's queries from
 * that copy. Load replaces the reader and reads. Refresh asks the same reader for what the log
 * gained and copies its whole link list again. Filtered and Counts use only the copy, so they see
 * nothing new until the next Refresh.
 */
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
    m_reader.emplace(logPath);
    return Refresh(error);
}

bool WhyModel::Refresh(QString *error)
{
    // Before any Load there is no reader: the list is emptied and false returned, with error left
    // untouched.
    if (!m_reader) {
        m_links.clear();
        return false;
    }
    const bool ok = m_reader->Update(error);
    // The links are copied even when Update fails, so whatever the reader holds is still shown.
    m_links = m_reader->contents().links;
    return ok;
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
        // A fate missing from Fates() is counted nowhere. For example, three FateAdded links and
        // one with an unknown fate give 3 in the first slot and 0 elsewhere.
        const qsizetype i = Fates().indexOf(link.fate);
        if (i >= 0)
            ++counts[i];
    }
    return counts;
}
