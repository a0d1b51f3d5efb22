#include "fetch/inet_model.h"
#include "fetch/lib_sjis.h"
#include "fetch/transfer.h"
#include "util/codepage.h"
#include "util/lib_string.h"
#include "util/pump.h"
#include "util/vbnum.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QScopeGuard>

#include <cstdio>

#include <climits>
#include <cmath>
#include <optional>

namespace {

const QString kFailed = QStringLiteral("11:通信エラーが発生しました");
const QString kDone = QStringLiteral("完了");
constexpr int kStoreChunks = 513;
constexpr int kPieceSize = 1024;

QString StateText(int state)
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

} // namespace

struct InetModel::Private
{
    enum class Outcome { Pending, Done, Failed };

    QString panels[3];
    InetTransfer *transfer = nullptr;
    bool fetching = false;
    bool reading = false;
    Outcome outcome = Outcome::Pending;
    QPointer<QEventLoop> loop;

    void settle(Outcome o)
    {
        outcome = o;
        if (loop)
            loop->quit();
    }
};

InetModel *InetModel::instance()
{
    static InetModel *model = new InetModel(QCoreApplication::instance());
    return model;
}

InetModel::InetModel(QObject *parent) : QObject(parent), d(new Private)
{
    URL = SampleAddresses().at(1);
    d->transfer = new InetTransfer(this);
    connect(d->transfer, &InetTransfer::StateChanged, this, &InetModel::Inet1_StateChanged);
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

InetTransfer *InetModel::Inet1() const
{
    return d->transfer;
}

int InetModel::PiecesFor(const QString &dataMax)
{
    const std::optional<double> v = VbNum::ToNumber(dataMax);
    double chunks = (v && std::isfinite(*v)) ? VbNum::RoundHalfEven(*v / kPieceSize) : 0;
    chunks = qBound(-1.0, chunks, double(kStoreChunks - 1));
    return qMax(1, int(chunks) + 1);
}

void InetModel::Get_Click()
{
    if (d->fetching)
        return;
    d->fetching = true;
    // Whatever ends the fetch, no request outlives it: a late answer would overwrite HTML
    // after the caller has taken it.
    const auto done = qScopeGuard([this] {
        d->transfer->Cancel();
        d->fetching = false;
    });

    setHTML(QString());
    for (int n = 1; n <= 3; ++n)
        setPanel(n, QString());

    const std::optional<int> attempts = WholeNumber(retry);
    if (!attempts)
        return;
    for (int n = 1; n <= *attempts; ++n) {
        setPanel(2, QString::number(n) + QStringLiteral("/Try"));
        const std::optional<int> seconds = WholeNumber(timeout);
        if (!seconds)
            return;
        d->transfer->setRequestTimeout(*seconds);
        d->transfer->Cancel();
        d->transfer->setMaxBytes(qint64(PiecesFor(DataMax)) * kPieceSize);
        // The outcome belongs to this attempt alone: what panel 3 still shows from the
        // previous one does not count.
        d->outcome = Private::Outcome::Pending;
        if (!d->transfer->Execute(URL.trimmed()))
            return;
        if (d->outcome == Private::Outcome::Pending) {
            QEventLoop loop;
            d->loop = &loop;
            loop.exec();
            d->loop = nullptr;
        }
        if (d->outcome == Private::Outcome::Done)
            return;
        if (d->outcome != Private::Outcome::Failed)
            return;   // the event loop was told to end: the program is closing
    }
}

void InetModel::Skip_Click()
{
    setPanel(3, kFailed);
    // A skip during the read of a complete response is overwritten by what follows it.
    if (d->fetching && !d->reading)
        d->settle(Private::Outcome::Failed);
}

void InetModel::Inet1_StateChanged(int state)
{
    if ((state >= 1 && state <= 6) || state == 11)
        setPanel(3, StateText(state));
    if (state == 11 && d->fetching && !d->reading) {
        d->settle(Private::Outcome::Failed);
    } else if (state == 12) {
        setPanel(3, QStringLiteral("12:データが受信されました"));
        d->reading = true;
        ReadResponse();
        d->reading = false;
        setPanel(3, kDone);
        if (d->fetching)
            d->settle(Private::Outcome::Done);
    }
}

void InetModel::ReadResponse()
{
    const int maxPieces = PiecesFor(DataMax);
    QByteArray page;
    page.reserve(qint64(maxPieces) * kPieceSize);
    for (int k = 1;; ++k) {
        YieldToUi();
        const QByteArray piece = d->transfer->GetChunk(kPieceSize);
        // NUL bytes never reach the page: they are dropped, not counted.
        if (!piece.contains('\0')) {
            page.append(piece);
        } else {
            for (const char c : piece) {
                if (c != '\0')
                    page.append(c);
            }
        }
        if (k >= maxPieces || Lib_sjis::ToSjisIsEmpty(piece))
            break;
    }
    setPanel(2, QString::number(page.size()));
    setPanel(3, QStringLiteral("漢字コードJIS,EUC→SJISに変換します"));
    if (page.isEmpty())
        return;
    setPanel(1, Lib_sjis::KanjiCode(page));
    setHTML(Lib_sjis::ToSjis(page));
}

void InetModel::Browser_Click()
{
    const QString dir = Lib_string::GetTempDir();
    const QString path = dir + QStringLiteral("inetsjis.html");
    Lib_string::SaveText(HTML, path);
    Lib_string::ShellOpen(path);
}
