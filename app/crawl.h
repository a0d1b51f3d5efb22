#pragma once
#include "app/job_log.h"
#include "settings/options.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

// The steps the walk takes over one fetched page: its links into the link table, its
// targets into the queue file, its frames both ways. Pure of any window: what a window
// would show goes to the page's observer.
namespace Crawler {

enum class Outcome {
    Finished,   // no unvisited link left: "終了" shown
    Ended,      // stopped by the user or the program's end before the walk finished
    Stopped,    // a setting or a file made the walk impossible; error says which
};

struct Result
{
    Outcome outcome = Outcome::Finished;
    QString error;
    int targets = 0;
    bool rootFailed = false;      // a new job whose root page could not be fetched (or was an error page)
    JobLog::Summary summary;
};

// What the page steps show as they go: status panel texts and the lists they make.
struct PageObserver
{
    std::function<void(int panel, const QString &text)> status;
    std::function<void(const QString &list)> list;
    std::function<void(int count)> targets;   // the page's targets are written
};

// What became of one link the page gave, for the job log and the why-view.
struct LinkNote
{
    QString url;
    QString fate;     // one of the Fate* words below
    QString detail;   // the level it was added at, or what made it a target
};

inline const QString FateAdded = QStringLiteral("added");
inline const QString FateBelowRoot = QStringLiteral("below-root");
inline const QString FateOutsideDomain = QStringLiteral("outside-domain");
inline const QString FateExcluded = QStringLiteral("excluded");
inline const QString FateDepth = QStringLiteral("depth");
inline const QString FateListed = QStringLiteral("listed");
inline const QString FateTooLong = QStringLiteral("too-long");
inline const QString FateTarget = QStringLiteral("target");

struct PageOutcome
{
    bool ok = true;
    QString error;       // when !ok: the file that failed, named
    int targets = 0;     // queue entries written for the page (frames' targets not counted)
    int found = 0;       // links the page gave (hyperlinks, pop-ups, plain-text addresses)
    int kept = 0;        // of those, added to the link table
    QList<LinkNote> notes;
};

// A fetched page as the steps take it.
struct Page
{
    QString url;            // the record's address: the queue's referer
    QString html;           // the text (empty when it could not be fetched)
    int level = 0;          // the record's level
    QString finalUrl;       // after redirects; links of the whole-page harvest resolve against it
    QByteArray contentType;
};

// The steps for one page. With wholePage the links come from the HTML5 parser ("[page
// links]") in one step instead of the href rules.
PageOutcome ProcessPage(const Options &options, const Page &page, bool wholePage, const PageObserver &observer);
// The href rules' walk over html at url.
PageOutcome ProcessPage(const Options &options, const QString &url, const QString &html, int level,
                        const PageObserver &observer);

// Why url is a target: the type or word of the first option that takes it ("" when none).
QString TargetReason(const Options &options, const QString &url);

// The lines of list that are targets by the options, grouped by option in the order of
// the options window.
QString FilterTargets(const Options &options, const QString &list);
QString FilterTargets(const QString &list);   // with Opt()

// True when the path of url (not its query) ends in a type that is never a page: the
// target types chosen in the options and the usual image, sound, video and archive types.
// The walk lists such a link without asking for it.
bool IsBinaryLink(const Options &options, const QString &url);

// The depth limit of the options, or nothing with the message when it is no number.
std::optional<double> LevelLimit(const Options &options, QString *error);

} // namespace Crawler
