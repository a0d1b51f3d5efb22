/*
 * Runs the fetch window's procedure on top of a CurlTransfer. Get_Click clears the outputs and
 * reads the attempt count. startAttempt reads the time-out and size cap, starts a transfer and
 * keeps its id in d->current. onFinished then routes the result to ReadResponse or to
 * attemptFailed, which starts the next attempt or ends the fetch. State changes and results whose
 * id is not d->current are ignored, so a cancelled transfer cannot touch the panels. endFetch is
 * the single exit: it cancels any running transfer and emits fetchEnded, with d->fetching guarding
 * against starting or ending twice.
 */
#include "fetch/inet_model.h"
#include "fetch/curl_transfer.h"
#include "fetch/page_text.h"
#include "util/lib_string.h"
#include "util/vbnum.h"

#include <QCoreApplication>

#include <climits>
#include <cmath>
#include <optional>

namespace {

const QString kFailed = QStringLiteral("11:通信エラーが発生しました");
const QString kDone = QStringLiteral("完了");
// 513 pieces of 1024 bytes make the largest cap, 525312 bytes.
constexpr int kStoreChunks = 513;
constexpr int kPieceSize = 1024;

} // namespace

struct InetModel::Private
{
    // Texts of panels 1 to 3, at index n - 1.
    QString panels[3];
    CurlTransfer *transfer = nullptr;
    bool fetching = false;
    int attempt = 0;        // the attempt running or last run, from 1
    int attempts = 0;
    quint64 current = 0;    // the transfer's id for the running attempt; 0 when none
    Fetch::Result last;
};

InetModel *InetModel::instance()
{
    // Created on the first call and parented to the application object.
    static InetModel *model = new InetModel(QCoreApplication::instance());
    return model;
}

InetModel::InetModel(QObject *parent) : QObject(parent), d(new Private)
{
    // The URL box starts with the second sample address.
    URL = SampleAddresses().at(1);
    d->transfer = new CurlTransfer(CurlOptions(), this);
    connect(d->transfer, &Transfer::StateChanged, this, [this](quint64 id, int state) {
        // State changes from any transfer other than the running attempt's are dropped.
        if (id == d->current)
            Inet1_StateChanged(state);
    });
    connect(d->transfer, &Transfer::Finished, this, &InetModel::onFinished);
}

InetModel::~InetModel()
{
    delete d;
}

QStringList InetModel::SampleAddresses()
{
    const QString kw = QStringLiteral("インターネット");
    const QString s1 = QStringLiteral("http://search.example.jp");
    const QString s1q = s1 + QStringLiteral("/bin/search?p=") + kw + QStringLiteral("&n=100");
    const QString s2 = QStringLiteral("http://www.portal.example.jp");
    const QString s2q = s2 + QStringLiteral("/default.asp?MT=") + kw + QStringLiteral("&DC=100");
    const QString s3 = QStringLiteral("http://www.finder.example.jp");
    const QString s3q = QStringLiteral("http://titles.finder.example.jp/Titles?qt=") + kw + QStringLiteral("&nh=100");
    return {
        s1 + QStringLiteral("/"),
        s1q,
        s1q + QStringLiteral("&b=101"),
        s1q + QStringLiteral("&b=1001"),
        s2 + QStringLiteral("/"),
        s2q,
        s2q + QStringLiteral("&act.next=1"),
        s2q + QStringLiteral("&base=100&act.next=1"),
        s2q + QStringLiteral("&base=200&act.next=1"),
        s3 + QStringLiteral("/"),
        s3q,
        s3q + QStringLiteral("&st=100"),
        s3q + QStringLiteral("&st=200"),
        QStringLiteral("http://news.example.jp/"),
    };
}

QString InetModel::panel(int n) const
{
    return n >= 1 && n <= 3 ? d->panels[n - 1] : QString();
}

void InetModel::setInFlight(int count)
{
    // Unlike the other setters, this one emits changed only when the count differs.
    if (m_inFlight == count)
        return;
    m_inFlight = count;
    emit changed();
}

void InetModel::setPanel(int n, const QString &text)
{
    if (n < 1 || n > 3)
        return;
    d->panels[n - 1] = text;
    emit changed();
}

void InetModel::setDataMax(const QString &text)
{
    DataMax = text;
    emit changed();
}

void InetModel::setRetry(const QString &text)
{
    retry = text;
    emit changed();
}

void InetModel::setTimeout(const QString &text)
{
    timeout = text;
    emit changed();
}

void InetModel::setURL(const QString &text)
{
    URL = text;
    emit changed();
}

void InetModel::setHTML(const QString &text)
{
    HTML = text;
    emit htmlChanged();
    emit changed();
}

bool InetModel::fetching() const
{
    return d->fetching;
}

Transfer *InetModel::Inet1() const
{
    return d->transfer;
}

Fetch::Result InetModel::lastResult() const
{
    return d->last;
}

QString InetModel::StateText(int state)
{
    switch (state) {
    case 1: return QStringLiteral("1:IPアドレスを調べています");
    case 2: return QStringLiteral("2:IPアドレスを見つけました");
    case 3: return QStringLiteral("3:ホストコンピュータとの接続処理を行っています");
    case 4: return QStringLiteral("4:ホストコンピュータと正常に接続しました");
    case 5: return QStringLiteral("5:ホストコンピュータに要求を送信しています");
    case 6: return QStringLiteral("6:要求を正常に送信しました");
    case 11: return kFailed;
    default: return QString();
    }
}

int InetModel::PiecesFor(const QString &dataMax)
{
    const std::optional<double> v = VbNum::ToNumber(dataMax);
    // An unreadable or infinite DataMax counts as 0. "200000" gives 200000 / 1024 = 195.3125,
    // rounded to 195, plus one is 196 pieces, a 200704-byte cap.
    double chunks = (v && std::isfinite(*v)) ? VbNum::RoundHalfEven(*v / kPieceSize) : 0;
    // Clamping to -1..512 keeps the result between 1 and 513 pieces, negative inputs included.
    chunks = qBound(-1.0, chunks, double(kStoreChunks - 1));
    return qMax(1, int(chunks) + 1);
}

void InetModel::Get_Click()
{
    if (d->fetching)
        return;
    // fetching is set first so that the queued endFetch below finds a fetch to end.
    d->fetching = true;
    d->current = 0;
    d->attempt = 0;
    setHTML(QString());
    for (int n = 1; n <= 3; ++n)
        setPanel(n, QString());

    // A retry text that is not a whole number means zero attempts.
    d->attempts = VbNum::WholeNumber(retry).value_or(0);
    if (d->attempts < 1) {
        // Nothing to wait for, but the end still comes from the event loop, as always.
        QMetaObject::invokeMethod(this, &InetModel::endFetch, Qt::QueuedConnection);
        return;
    }
    startAttempt();
}

void InetModel::startAttempt()
{
    ++d->attempt;
    // Panel 2 shows the attempt number, such as "2/Try".
    setPanel(2, QString::number(d->attempt) + QStringLiteral("/Try"));
    const std::optional<int> seconds = VbNum::WholeNumber(timeout);
    // A time-out that is not a whole number ends the whole fetch with no transfer started, queued
    // like the zero-attempt case.
    if (!seconds) {
        QMetaObject::invokeMethod(this, &InetModel::endFetch, Qt::QueuedConnection);
        return;
    }
    Fetch::Limits limits;
    limits.timeoutSeconds = *seconds;
    // The transfer's byte cap uses the same piece count that ReadResponse later reads with, times
    // 1024.
    limits.maxBytes = qint64(PiecesFor(DataMax)) * kPieceSize;
    d->current = d->transfer->Start(URL.trimmed(), limits);
}

void InetModel::onFinished(quint64 id, const Fetch::Result &result)
{
    // Results of cancelled or earlier attempts, or any arriving after the fetch ended, are
    // ignored.
    if (id != d->current || !d->fetching)
        return;
    d->current = 0;
    d->last = result;
    if (result.failure == Fetch::Failure::BadAddress) {
        // An address that is no web address is no attempt at all: it ends the fetch at once,
        // saying why, since no later attempt could fare better.
        setPanel(3, kFailed + QStringLiteral(" (") + Fetch::FailureText(result.failure) + QLatin1Char(')'));
        endFetch();
        return;
    }
    // Delivered includes error statuses that came with a body. Only transport failures lead to
    // another attempt.
    if (!result.delivered()) {
        attemptFailed(result);
        return;
    }
    setPanel(3, QStringLiteral("12:データが受信されました"));
    ReadResponse(result.body);
    setPanel(3, kDone);
    endFetch();
}

void InetModel::attemptFailed(const Fetch::Result &result)
{
    // While attempts remain, the panel shows the failure and the next attempt starts at once, with
    // no delay.
    if (d->attempt < d->attempts) {
        setPanel(3, kFailed);
        startAttempt();
        return;
    }
    setPanel(3, kFailed + QStringLiteral(" (") + Fetch::FailureText(result.failure) + QLatin1Char(')'));
    endFetch();
}

void InetModel::endFetch()
{
    if (!d->fetching)
        return;
    // Any transfer still running is cancelled before the fetch is marked over.
    if (d->current)
        d->transfer->Cancel(d->current);
    d->current = 0;
    d->fetching = false;
    emit fetchEnded();
}

void InetModel::Skip_Click()
{
    // The panel is set and skipRequested emitted even when no attempt runs. Only a running attempt
    // is cancelled.
    setPanel(3, kFailed);
    // A running job fetches on its own: it takes the skip for the page it waits for.
    emit skipRequested();
    if (!d->fetching || !d->current)
        return;
    d->transfer->Cancel(d->current);
    d->current = 0;
    // The skip is recorded as a Cancelled result and counts as a failed attempt, so the next one
    // starts or, after the last, the fetch ends.
    Fetch::Result skipped;
    skipped.failure = Fetch::Failure::Cancelled;
    skipped.detail = QStringLiteral("skipped");
    d->last = skipped;
    attemptFailed(skipped);
}

void InetModel::Inet1_StateChanged(int state)
{
    // State 12 is shown too, with the same text onFinished uses on delivery.
    if ((state >= 1 && state <= 6) || state == 11)
        setPanel(3, StateText(state));
    else if (state == 12)
        setPanel(3, QStringLiteral("12:データが受信されました"));
}

void InetModel::ReadResponse(const QByteArray &body)
{
    // The page is read with the same piece count that capped the transfer.
    const Fetch::Page page = Fetch::ReadPage(body, PiecesFor(DataMax));
    setPanel(2, QString::number(page.bytes));
    setPanel(3, QStringLiteral("漢字コードJIS,EUC→SJISに変換します"));
    // An empty page leaves HTML as Get_Click cleared it and panel 1 unchanged. onFinished then
    // overwrites panel 3 with the completion text.
    if (page.bytes == 0)
        return;
    setPanel(1, page.kanjiCode);
    setHTML(page.html);
}

void InetModel::Browser_Click()
{
    const QString dir = Lib_string::GetTempDir();
    const QString path = dir + QStringLiteral("inetsjis.html");
    Lib_string::SaveText(HTML, path);
    Lib_string::ShellOpen(path);
}
