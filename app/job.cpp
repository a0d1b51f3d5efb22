#include "app/job.h"

#include "fetch/curl_transfer.h"
#include "fetch/inet_model.h"
#include "fetch/page_text.h"
#include "fetch/robots.h"
#include "fetch/transfer.h"
#include "links/def_link.h"
#include "settings/def_opt.h"
#include "util/paths.h"
#include "util/lib_string.h"
#include "util/vbnum.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QHash>
#include <QMap>

#include <atomic>
#include <climits>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kPieceSize = 1024;

class Walker;

} // namespace

struct Job::Private
{
    QMutex mutex;           // guards options, fetch and walker
    JobSettings settings;   // fixed for the run
    Job::Kind kind = Job::Kind::Start;
    Options options;
    FetchSettings fetch;
    Walker *walker = nullptr;
    TransferFactory factory;
    QThread *thread = nullptr;
    std::atomic<bool> running = false;
    std::atomic<bool> stopAsked = false;
    // Called on the job's thread when the walk has ended; reports on the job's own thread.
    std::function<void(const Crawler::Result &)> ended;

    Options currentOptions()
    {
        const QMutexLocker lock(&mutex);
        return options;
    }
    FetchSettings currentFetch()
    {
        const QMutexLocker lock(&mutex);
        return fetch;
    }
};

namespace {

qint64 NowMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

// scheme://host:port of an absolute URL: what connections, politeness and robots.txt
// go by.
QString HostKey(const QString &url)
{
    const QUrl u(url);
    return u.scheme().toLower() + QStringLiteral("://") + u.host().toLower() + QLatin1Char(':')
           + QString::number(u.port(u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80));
}

// The request target of an absolute URL, as robots.txt rules are written against it.
QByteArray PathAndQuery(const QString &url)
{
    const QUrl u(url);
    QByteArray path = u.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!path.startsWith('/'))
        path.prepend('/');
    return path;
}

// The walk itself, living on the job's thread. Records are processed one at a time in
// table order, each page's steps in one go, so that a stop never falls inside them; the
// pages the next records will need are fetched ahead meanwhile, within the limits of
// the job's settings (pages in flight, connections and delay per host, robots.txt).
class Walker : public QObject
{
public:
    Walker(Job *job, Job::Private *d, Transfer *transfer)
        : m_job(job), m_d(d), m_transfer(transfer)
    {
        m_transfer->setParent(this);
        m_settings = d->settings;
        connect(m_transfer, &Transfer::Finished, this, &Walker::onFetched);
        connect(m_transfer, &Transfer::StateChanged, this, [this](quint64 id, int state) {
            const auto it = m_pending.constFind(m_current);
            if (it != m_pending.cend() && it->id == id)
                emit m_job->fetchStatus(3, InetModel::StateText(state));
        });
        m_wake.setSingleShot(true);
        connect(&m_wake, &QTimer::timeout, this, [this] { fill(); });
    }

    void begin()
    {
        m_options = m_d->currentOptions();
        QString error;
        // A log that cannot be moved aside is only a larger log: the job goes on.
        if (m_d->kind == Job::Kind::Start)
            JobLog::KeepBounded(Paths::JobLog());
        if (!JobLog::AppendJob(Paths::JobLog(), m_d->kind == Job::Kind::Start ? u"start"_s : u"resume"_s,
                               Lib_string::TrimBlanks(m_options.URLroot), &error)) {
            finish(Crawler::Outcome::Stopped, error);
            return;
        }
        scheduleNext();
    }

    void stop()
    {
        if (m_done)
            return;
        // A stop asked while a page is awaited ends the walk now; otherwise it takes
        // effect before the next record.
        if (m_current)
            finish(Crawler::Outcome::Ended);
    }

    void skip()
    {
        const auto it = m_pending.find(m_current);
        if (it == m_pending.end() || !it->id)
            return;
        dropFetch(*it);
        emit m_job->fetchStatus(3, InetModel::StateText(11));
        fill();
    }

private:
    struct Pending
    {
        QString url;
        QString host;
        int attempt = 0;       // attempts started
        quint64 id = 0;        // the request in flight, 0 when none
        bool done = false;     // result holds the last attempt, or no attempt was made
        bool robotsRefused = false;
        int pieces = 1;        // of 1024 bytes, as the attempt was limited
        Fetch::Result result;
    };

    struct Host
    {
        int inFlight = 0;
        qint64 lastStart = -1;
        qint64 blockedUntil = 0;
        enum class RobotsState { Unknown, Fetching, Known } robots = RobotsState::Unknown;
        quint64 robotsId = 0;
        Robots::Rules rules;
    };

    void scheduleNext()
    {
        // Through the event loop: a stop, a skip or an edit of the options gets in
        // between two records.
        QMetaObject::invokeMethod(this, &Walker::next, Qt::QueuedConnection);
    }

    void finish(Crawler::Outcome outcome, const QString &error = QString())
    {
        if (m_done)
            return;
        m_done = true;
        for (Pending &p : m_pending)
            dropFetch(p);
        for (Host &h : m_hosts) {
            if (h.robotsId)
                m_transfer->Cancel(h.robotsId);
        }
        m_pending.clear();
        m_wake.stop();
        m_result.outcome = outcome;
        m_result.error = error;
        JobLog::Summary &summary = m_result.summary;
        summary.outcome = outcome == Crawler::Outcome::Finished ? u"finished"_s
                          : outcome == Crawler::Outcome::Ended ? u"ended"_s
                                                                : u"stopped"_s;
        summary.targets = m_result.targets;
        QString ignored;
        summary.links = Def_Link::LinkCount(&ignored);
        summary.queueFile = Def_Opt::QueueFilePath(m_options, &ignored);
        QString logError;
        if (!JobLog::AppendEnd(Paths::JobLog(), summary, &logError) && m_result.error.isEmpty())
            m_result.error = logError;
        if (outcome == Crawler::Outcome::Finished)
            emit m_job->status(3, u"終了"_s);
        m_d->ended(m_result);
        QThread::currentThread()->quit();
    }

    bool tableFailed(const QString &error)
    {
        if (error.isEmpty())
            return false;
        // An unreadable table must not pass for the end of the walk.
        finish(Crawler::Outcome::Stopped, u"巡回ﾌｧｲﾙのｴﾗｰ: %1"_s.arg(error));
        return true;
    }

    void markVisited()
    {
        QString error;
        Def_Link::TakeNextLink(&error);
        // A record that cannot be marked visited would be walked again and again.
        if (!tableFailed(error))
            scheduleNext();
    }

    // Whether the walk will fetch a record at level with these options.
    bool WillFetch(const QString &url, int level, double limit) const
    {
        return limit + 1 > level && !Crawler::IsBinaryLink(m_options, url);
    }

    void next()
    {
        if (m_done)
            return;
        m_current = 0;
        if (m_d->stopAsked) {
            finish(Crawler::Outcome::Ended);
            return;
        }
        QString error;
        const Def_Link::NextLink record = Def_Link::PeekNext(&error);
        if (tableFailed(error))
            return;
        const QString url = Lib_string::TrimBlanks(record.url);
        if (record.index == 0) {
            finish(Crawler::Outcome::Finished);
            return;
        }
        const int count = Def_Link::LinkCount(&error);
        if (tableFailed(error))
            return;
        emit m_job->recordReached(record.index, count, url);
        emit m_job->status(2, u"%1/%2"_s.arg(record.index).arg(count));
        if (!m_sinceReport.isValid() || m_sinceReport.elapsed() >= 1000) {
            emit m_job->progress(record.index, count, m_result.targets, url);
            m_sinceReport.start();
        }

        m_options = m_d->currentOptions();
        const std::optional<double> limit = Crawler::LevelLimit(m_options, &error);
        if (!limit) {
            finish(Crawler::Outcome::Stopped, error);
            return;
        }
        // Pages fetched ahead for records before this one are of no use any more.
        for (auto it = m_pending.begin(); it != m_pending.end() && it.key() < record.index;) {
            dropFetch(*it);
            it = m_pending.erase(it);
        }
        auto ahead = m_pending.find(record.index);
        if (ahead != m_pending.end() && ahead->url != url) {
            dropFetch(*ahead);
            m_pending.erase(ahead);
        }
        if (!WillFetch(url, record.level, *limit)) {
            // A page fetched ahead for a record the walk no longer fetches is dropped unused.
            if (auto it = m_pending.find(record.index); it != m_pending.end()) {
                dropFetch(*it);
                m_pending.erase(it);
            }
            markVisited();
            return;
        }
        m_current = record.index;
        m_level = record.level;
        emit m_job->status(3, u"ｲﾝﾀｰﾈｯﾄｱｸｾｽ中"_s);
        emit m_job->pageFetched(url, QString());
        for (int panel = 1; panel <= 3; ++panel)
            emit m_job->fetchStatus(panel, QString());
        Pending &page = m_pending[record.index];
        if (page.url.isEmpty()) {
            page.url = url;
            page.host = HostKey(url);
        }
        if (page.attempt > 0)
            emit m_job->fetchStatus(2, u"%1/Try"_s.arg(page.attempt));
        fill(*limit);
        if (!m_done && page.done)
            process();
    }

    void fill() { fill(Crawler::LevelLimit(m_options, nullptr).value_or(-1)); }

    // Starts what the records from the current one on need, in table order, as far as
    // the limits allow.
    void fill(double limit)
    {
        if (m_done || !m_current)
            return;
        const int ahead = qMax(1, m_settings.fetch_ahead);
        int wanted = 0;
        qint64 wakeAt = -1;
        // Records the depth test or the exclusions pass over do not count, so up to four
        // times as many are looked at; the table is read in growing windows because most
        // of the time the first ones are all wanted, and every read decodes its records.
        qsizetype seen = 0;
        for (int window = ahead; wanted < ahead; window = qMin(window * 2, ahead * 4)) {
            QString error;
            const QList<Def_Link::NextLink> records = Def_Link::PeekUnvisited(m_current, window, &error);
            if (tableFailed(error))
                return;
            for (; seen < records.size() && wanted < ahead; ++seen) {
                const Def_Link::NextLink &record = records.at(seen);
                const QString url = Lib_string::TrimBlanks(record.url);
                if (!WillFetch(url, record.level, limit))
                    continue;
                ++wanted;
                Pending &p = m_pending[record.index];
                if (p.url.isEmpty()) {
                    p.url = url;
                    p.host = HostKey(url);
                }
                if (p.done || p.id)
                    continue;
                const qint64 at = tryStart(record.index, p);
                if (at > 0 && (wakeAt < 0 || at < wakeAt))
                    wakeAt = at;
            }
            if (records.size() < window || window >= ahead * 4)
                break;
        }
        if (wakeAt > 0)
            m_wake.start(int(qMax<qint64>(1, wakeAt - NowMs())));
        emit m_job->inFlight(m_transfer->InFlight());
    }

    int inFlight() const { return m_transfer->InFlight(); }

    // Starts the next attempt for the page if the limits allow it now: 0 when started (or
    // settled without a request), else the time to try again, or -1 to wait for a
    // request to end.
    qint64 tryStart(int index, Pending &p)
    {
        if (inFlight() >= qMax(1, m_settings.fetch_ahead))
            return -1;
        Host &host = m_hosts[p.host];
        const qint64 now = NowMs();
        if (host.blockedUntil > now)
            return host.blockedUntil;
        const QUrl address(p.url);
        if (m_settings.robots && address.isValid() && !address.host().isEmpty()) {
            if (host.robots == Host::RobotsState::Unknown) {
                startRobots(p.host, p.url);
                return -1;
            }
            if (host.robots == Host::RobotsState::Fetching)
                return -1;
            if (!Robots::Allowed(host.rules, PathAndQuery(p.url))) {
                p.done = true;
                p.robotsRefused = true;
                if (index == m_current)
                    QMetaObject::invokeMethod(this, [this] { if (!m_done && m_current) process(); },
                                              Qt::QueuedConnection);
                return 0;
            }
        }
        if (m_settings.delay_ms > 0) {
            // With a delay, one request to a host at a time, each the delay after the last.
            if (host.inFlight > 0)
                return -1;
            if (host.lastStart >= 0 && now < host.lastStart + m_settings.delay_ms)
                return host.lastStart + m_settings.delay_ms;
        } else if (host.inFlight >= qMax(1, m_settings.per_host)) {
            return -1;
        }
        const FetchSettings fetch = m_d->currentFetch();
        const std::optional<int> attempts = VbNum::WholeNumber(fetch.retry);
        const std::optional<int> seconds = VbNum::WholeNumber(fetch.timeout);
        if (!attempts || !seconds || p.attempt >= *attempts) {
            p.done = true;   // no attempt (left): an empty page, as the fetch window gives
            if (p.attempt == 0)
                p.result = Fetch::Result();
            if (index == m_current)
                QMetaObject::invokeMethod(this, [this] { if (!m_done && m_current) process(); },
                                          Qt::QueuedConnection);
            return 0;
        }
        ++p.attempt;
        p.pieces = InetModel::PiecesFor(fetch.DataMax);
        Fetch::Limits limits;
        limits.maxBytes = qint64(p.pieces) * kPieceSize;
        limits.timeoutSeconds = *seconds;
        limits.textOnly = true;
        m_timeoutSeconds = *seconds;
        p.id = m_transfer->Start(p.url, limits);
        ++host.inFlight;
        host.lastStart = now;
        if (index == m_current)
            emit m_job->fetchStatus(2, u"%1/Try"_s.arg(p.attempt));
        return 0;
    }

    void startRobots(const QString &key, const QString &pageUrl)
    {
        Host &host = m_hosts[key];
        const QUrl page(pageUrl);
        QUrl robots;
        robots.setScheme(page.scheme());
        robots.setAuthority(page.authority());
        robots.setPath(QStringLiteral("/robots.txt"));
        Fetch::Limits limits;
        limits.maxBytes = 512 * 1024;
        limits.timeoutSeconds = qMax(1, m_timeoutSeconds);
        host.robots = Host::RobotsState::Fetching;
        host.robotsId = m_transfer->Start(robots.toString(), limits);
        ++host.inFlight;
        host.lastStart = NowMs();
    }

    void dropFetch(Pending &p)
    {
        if (!p.id)
            return;
        m_transfer->Cancel(p.id);
        p.id = 0;
        Host &host = m_hosts[p.host];
        --host.inFlight;
    }

    void onFetched(quint64 id, const Fetch::Result &result)
    {
        if (m_done)
            return;
        for (auto h = m_hosts.begin(); h != m_hosts.end(); ++h) {
            if (h->robotsId != id)
                continue;
            h->robotsId = 0;
            --h->inFlight;
            h->robots = Host::RobotsState::Known;
            h->rules = result.delivered() && result.status >= 200 && result.status < 300
                           ? Robots::Parse(result.body, "gathro")
                           : Robots::FromStatus(result.status, result.delivered());
            fill();
            return;
        }
        int index = 0;
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
            if (it->id == id) {
                index = it.key();
                break;
            }
        }
        if (!index)
            return;
        Pending &p = m_pending[index];
        p.id = 0;
        Host &host = m_hosts[p.host];
        --host.inFlight;
        const bool busy = result.delivered() && (result.status == 429 || result.status == 503);
        if (busy && result.retryAfterSeconds >= 0) {
            // The server asked for a pause: the host rests that long (up to the time-out)
            // and this attempt counts as failed.
            const qint64 pause = qint64(qMin(result.retryAfterSeconds, qMax(0, m_timeoutSeconds))) * 1000;
            host.blockedUntil = qMax(host.blockedUntil, NowMs() + pause);
        }
        if (!result.delivered() || (busy && result.retryAfterSeconds >= 0)) {
            if (index == m_current)
                emit m_job->fetchStatus(3, InetModel::StateText(11));
            p.result = result;
            // An address that is none stays none: no further attempt.
            if (result.failure == Fetch::Failure::BadAddress) {
                p.done = true;
                if (index == m_current)
                    process();
                return;
            }
            fill();
            return;
        }
        p.done = true;
        p.result = result;
        if (index == m_current)
            process();
        else
            fill();
    }

    // The current page's steps, whole: a stop asked meanwhile takes effect after them.
    void process()
    {
        const auto it = m_pending.find(m_current);
        if (it == m_pending.end() || !it->done)
            return;
        const Pending page = *it;
        m_pending.erase(it);
        const int index = m_current;
        m_current = 0;
        QString html;
        m_kanjiCode.clear();
        if (page.result.delivered()) {
            emit m_job->fetchStatus(3, u"12:データが受信されました"_s);
            const Fetch::Page text = Fetch::ReadPage(page.result.body, page.pieces);
            m_kanjiCode = text.bytes > 0 ? text.kanjiCode : QString();
            emit m_job->fetchStatus(2, QString::number(text.bytes));
            if (text.bytes > 0)
                emit m_job->fetchStatus(1, text.kanjiCode);
            emit m_job->fetchStatus(3, u"完了"_s);
            html = text.html;
        }
        emit m_job->pageFetched(page.url, html);
        Crawler::PageObserver observer;
        observer.status = [this](int panel, const QString &text) { emit m_job->status(panel, text); };
        observer.list = [this](const QString &list) { emit m_job->listShown(list); };
        observer.targets = [this](int count) {
            m_result.targets += count;
            emit m_job->status(1, QString::number(m_result.targets));
        };
        Crawler::Page input{page.url, html, m_level, page.result.finalUrl, page.result.contentType};
        const Crawler::PageOutcome outcome = Crawler::ProcessPage(
            m_options, input, m_settings.harvest == JobSettings::Harvest::Html, observer);
        if (!outcome.ok) {
            finish(Crawler::Outcome::Stopped, outcome.error);
            return;
        }
        JobLog::Page line;
        line.level = m_level;
        line.url = page.url;
        line.delivered = page.result.delivered();
        line.status = page.result.status;
        if (line.delivered) {
            ++m_result.summary.fetched;
            line.detail = html.isEmpty() && page.result.skippedBody ? u"not text"_s : m_kanjiCode;
        } else {
            line.detail = page.robotsRefused ? u"robots.txt"_s
                          : page.attempt == 0 ? u"no attempt"_s
                                              : Fetch::FailureText(page.result.failure);
            CountFailure(line.detail);
        }
        line.found = outcome.found;
        line.kept = outcome.kept;
        line.targets = outcome.targets;
        if (page.result.delivered() && page.result.finalUrl != page.url)
            line.finalUrl = page.result.finalUrl;
        QList<JobLog::Link> links;
        links.reserve(outcome.notes.size());
        for (const Crawler::LinkNote &note : outcome.notes)
            links.append({page.url, note.url, note.fate, note.detail});
        QString error;
        if (!JobLog::AppendPage(Paths::JobLog(), line, links, &error)) {
            finish(Crawler::Outcome::Stopped, error);
            return;
        }
        if (m_d->kind == Job::Kind::Start && index == 1 && (!line.delivered || line.status >= 400))
            m_result.rootFailed = true;
        emit m_job->pageDone(line);
        markVisited();
    }

    Job *m_job;
    Job::Private *m_d;
    Transfer *m_transfer;
    JobSettings m_settings;
    Options m_options;
    Crawler::Result m_result;
    QElapsedTimer m_sinceReport;   // invalid until the first report, so the first record is reported
    QMap<int, Pending> m_pending;  // by record number
    QHash<QString, Host> m_hosts;
    QTimer m_wake;
    int m_current = 0;             // the record being fetched for processing, 0 between records
    int m_level = 0;
    int m_timeoutSeconds = 60;
    QString m_kanjiCode;
    bool m_done = false;

    void CountFailure(const QString &reason)
    {
        for (auto &counted : m_result.summary.failed) {
            if (counted.first == reason) {
                ++counted.second;
                return;
            }
        }
        m_result.summary.failed.append({reason, 1});
    }
};

} // namespace

Job::Job(QObject *parent)
    : QObject(parent), d(new Private)
{
    qRegisterMetaType<Crawler::Result>();
    qRegisterMetaType<JobLog::Page>();
}

Job::~Job()
{
    Stop();
    if (d->thread) {
        d->thread->quit();
        d->thread->wait();
        delete d->thread;
    }
}

void Job::setTransferFactory(TransferFactory factory)
{
    d->factory = std::move(factory);
}

bool Job::running() const
{
    return d->running;
}

void Job::setOptions(const Options &options)
{
    const QMutexLocker lock(&d->mutex);
    d->options = options;
}

void Job::setFetchSettings(const FetchSettings &fetch)
{
    const QMutexLocker lock(&d->mutex);
    d->fetch = fetch;
}

bool Job::Run(const Options &options, const FetchSettings &fetch, const JobSettings &settings, Kind kind)
{
    if (d->running)
        return false;
    d->settings = settings;
    d->kind = kind;
    setOptions(options);
    setFetchSettings(fetch);
    d->running = true;
    d->stopAsked = false;
    d->ended = [this](const Crawler::Result &result) {
        QMetaObject::invokeMethod(this, [this, result] {
            d->thread->wait();
            delete d->thread;
            d->thread = nullptr;
            d->running = false;
            emit finished(result);
        }, Qt::QueuedConnection);
    };
    TransferFactory factory = d->factory;
    Private *p = d.get();
    d->thread = QThread::create([this, p, factory] {
        CurlOptions curl;
        curl.proxy = p->settings.proxy;
        curl.maxHostConnections = p->settings.delay_ms > 0 ? 1 : p->settings.per_host;
        curl.maxTotalConnections = p->settings.fetch_ahead;
        Transfer *transfer = factory ? factory() : new CurlTransfer(curl);
        Walker walker(this, p, transfer);
        {
            const QMutexLocker lock(&p->mutex);
            p->walker = &walker;
        }
        walker.begin();
        QEventLoop loop;   // ends with the thread's quit, when the walk has ended
        loop.exec();
        const QMutexLocker lock(&p->mutex);
        p->walker = nullptr;
    });
    d->thread->setObjectName(u"gathro job"_s);
    d->thread->start();
    return true;
}

void Job::Stop()
{
    d->stopAsked = true;
    const QMutexLocker lock(&d->mutex);
    if (Walker *walker = d->walker)
        QMetaObject::invokeMethod(walker, [walker] { walker->stop(); }, Qt::QueuedConnection);
}

void Job::Skip()
{
    const QMutexLocker lock(&d->mutex);
    if (Walker *walker = d->walker)
        QMetaObject::invokeMethod(walker, [walker] { walker->skip(); }, Qt::QueuedConnection);
}
