#pragma once
#include <QString>

// What the walk needs of the main window: its status panels, its view of the link table,
// and its end. The main window implements it; tests use a small fake.
class CrawlHost
{
public:
    virtual ~CrawlHost() = default;
    virtual void SetStatus(int panel, const QString &value) = 0;
    // Finds url in the view from its first character, any letter case, selecting it.
    virtual bool FindInView(const QString &url) = 0;
    virtual void ReloadView() = 0;
    // True once the program is ending (the main window was closed); the walk stops.
    virtual bool Ending() const = 0;
};

namespace Crawler {

enum class Outcome {
    Finished,   // no unvisited link left: "終了" shown
    Ended,      // the program is ending (window closed) before the walk finished
    Stopped,    // a setting made the walk impossible; error() says which
};

struct Result
{
    Outcome outcome = Outcome::Finished;
    QString error;
    int targets = 0;
};

// The walk over the link table from its first unvisited record to the end.
Result Crawl(CrawlHost &host);
bool Running();

QString FetchPage(const QString &url);
QString FilterTargets(const QString &list);
void ShowList(const QString &list);

// Progress for unattended runs: called now and then with record n of N, targets, URL.
using ProgressFn = void (*)(int n, int count, int targets, const QString &url);
void SetProgressReporter(ProgressFn fn);

} // namespace Crawler
