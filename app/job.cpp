#include "app/job.h"

#include "fetch/curl_transfer.h"
#include "fetch/inet_model.h"
#include "fetch/page_text.h"
#include "fetch/transfer.h"
#include "links/def_link.h"
#include "util/lib_string.h"
#include "util/vbnum.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <climits>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kPieceSize = 1024;

// A number box read as a whole number, or nothing when it holds no number that fits.
std::optional<int> WholeNumber(const QString &text)
{
    const std::optional<double> v = VbNum::ToNumber(text);
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    const double r = VbNum::RoundHalfEven(*v);
    if (r < double(INT_MIN) || r > double(INT_MAX))
        return std::nullopt;
    return int(r);
}

class Walker;

} // namespace

struct Job::Private
{
    QMutex mutex;           // guards options, fetch and walker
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

// The walk itself, living on the job's thread: one record after another, each page
// fetched (with its attempts) and then processed in one go, so that a stop never falls
// inside a page's steps.
class Walker : public QObject
{
public:
    Walker(Job *job, Job::Private *d, Transfer *transfer)
        : m_job(job), m_d(d), m_transfer(transfer)
    {
        m_transfer->setParent(this);
        connect(m_transfer, &Transfer::Finished, this, &Walker::onFetched);
        connect(m_transfer, &Transfer::StateChanged, this, [this](quint64 id, int state) {
            if (id == m_fetchId)
                emit m_job->fetchStatus(3, InetModel::StateText(state));
        });
    }

    void begin() { scheduleNext(); }

    void stop()
    {
        if (m_fetchId) {
            m_transfer->Cancel(m_fetchId);
            m_fetchId = 0;
            finish(Crawler::Outcome::Ended);
        }
    }

    void skip()
    {
        if (!m_fetchId)
            return;
        m_transfer->Cancel(m_fetchId);
        m_fetchId = 0;
        emit m_job->fetchStatus(3, InetModel::StateText(11));
        attemptFailed();
    }

private:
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
        m_result.outcome = outcome;
        m_result.error = error;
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

    void next()
    {
        if (m_done)
            return;
        if (m_d->stopAsked) {
            finish(Crawler::Outcome::Ended);
            return;
        }
        QString error;
        const Def_Link::NextLink record = Def_Link::PeekNext(&error);
        if (tableFailed(error))
            return;
        const QString url = Lib_string::TrimBlanks(record.url);
        if (record.index == 0 || url.isEmpty()) {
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
        if (*limit + 1 <= record.level) {
            markVisited();
            return;
        }
        if (Crawler::IsBinaryLink(m_options, url)) {
            markVisited();
            return;
        }
        m_url = url;
        m_level = record.level;
        m_attempt = 0;
        emit m_job->status(3, u"ｲﾝﾀｰﾈｯﾄｱｸｾｽ中"_s);
        emit m_job->pageFetched(url, QString());
        for (int panel = 1; panel <= 3; ++panel)
            emit m_job->fetchStatus(panel, QString());
        startAttempt();
    }

    void startAttempt()
    {
        const FetchSettings fetch = m_d->currentFetch();
        const std::optional<int> attempts = WholeNumber(fetch.retry);
        ++m_attempt;
        if (!attempts || m_attempt > *attempts) {
            process(QString());
            return;
        }
        emit m_job->fetchStatus(2, u"%1/Try"_s.arg(m_attempt));
        const std::optional<int> seconds = WholeNumber(fetch.timeout);
        if (!seconds) {
            process(QString());
            return;
        }
        m_pieces = InetModel::PiecesFor(fetch.DataMax);
        Fetch::Limits limits;
        limits.maxBytes = qint64(m_pieces) * kPieceSize;
        limits.timeoutSeconds = *seconds;
        limits.textOnly = true;
        m_fetchId = m_transfer->Start(m_url, limits);
    }

    void attemptFailed() { startAttempt(); }

    void onFetched(quint64 id, const Fetch::Result &result)
    {
        if (id != m_fetchId || m_done)
            return;
        m_fetchId = 0;
        if (!result.delivered()) {
            emit m_job->fetchStatus(3, InetModel::StateText(11));
            attemptFailed();
            return;
        }
        emit m_job->fetchStatus(3, u"12:データが受信されました"_s);
        const Fetch::Page page = Fetch::ReadPage(result.body, m_pieces);
        emit m_job->fetchStatus(2, QString::number(page.bytes));
        if (page.bytes > 0)
            emit m_job->fetchStatus(1, page.kanjiCode);
        emit m_job->fetchStatus(3, u"完了"_s);
        process(page.html);
    }

    // The page's steps, whole: a stop asked meanwhile takes effect after them.
    void process(const QString &html)
    {
        emit m_job->pageFetched(m_url, html);
        Crawler::PageObserver observer;
        observer.status = [this](int panel, const QString &text) { emit m_job->status(panel, text); };
        observer.list = [this](const QString &list) { emit m_job->listShown(list); };
        observer.targets = [this](int count) {
            m_result.targets += count;
            emit m_job->status(1, QString::number(m_result.targets));
        };
        const Crawler::PageOutcome page = Crawler::ProcessPage(m_options, m_url, html, m_level, observer);
        if (!page.ok) {
            finish(Crawler::Outcome::Stopped, page.error);
            return;
        }
        markVisited();
    }

    Job *m_job;
    Job::Private *m_d;
    Transfer *m_transfer;
    Options m_options;
    Crawler::Result m_result;
    QElapsedTimer m_sinceReport;   // invalid until the first report, so the first record is reported
    QString m_url;
    int m_level = 0;
    int m_attempt = 0;
    int m_pieces = 1;
    quint64 m_fetchId = 0;
    bool m_done = false;
};

} // namespace

Job::Job(QObject *parent)
    : QObject(parent), d(new Private)
{
    qRegisterMetaType<Crawler::Result>();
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

bool Job::Run(const Options &options, const FetchSettings &fetch)
{
    if (d->running)
        return false;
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
        Transfer *transfer = factory ? factory() : new CurlTransfer(CurlOptions());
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
