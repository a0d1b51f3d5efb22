#include "app/crawl.h"

#include "fetch/inet_model.h"
#include "links/def_link.h"
#include "rules/lib_riphtml.h"
#include "rules/rip_model.h"
#include "settings/def_opt.h"
#include "util/lib_string.h"
#include "util/pump.h"
#include "util/urltext.h"
#include "util/vbnum.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <optional>

namespace Crawler {

namespace {
bool running = false;
ProgressFn progress = nullptr;

struct RunningGuard
{
    RunningGuard() { running = true; }
    ~RunningGuard() { running = false; }
};

// A link-table operation that failed: the walk cannot go on without its work list, and
// going on would repeat or lose links.
bool TableFailed(Result &result)
{
    const QString error = Def_Link::LastError();
    if (error.isEmpty())
        return false;
    result.outcome = Outcome::Stopped;
    result.error = QStringLiteral("巡回ﾌｧｲﾙのｴﾗｰ: %1").arg(error);
    return true;
}

std::optional<double> Level(QString *error)
{
    const QString text = Opt().ck_level;
    const std::optional<double> level = VbNum::ToNumber(text);
    if (!level && error)
        *error = QStringLiteral("ck_level (抽出、巡回する階層ﾚﾍﾞﾙ) is not a number: \"%1\"").arg(text);
    return level;
}
} // namespace

bool Running()
{
    return running;
}

void SetProgressReporter(ProgressFn fn)
{
    progress = fn;
}

void ShowList(const QString &list)
{
    RipModel::instance()->setTxAfter(list);
}

QString FetchPage(const QString &url)
{
    if (url.isEmpty())
        return QString();
    InetModel *inet = InetModel::instance();
    if (inet->fetching())
        return inet->HTML;
    inet->setURL(url);
    QEventLoop wait;
    QObject::connect(inet, &InetModel::fetchEnded, &wait, &QEventLoop::quit);
    inet->Get_Click();
    if (inet->fetching())
        wait.exec();
    return inet->HTML;
}

namespace {
// The lines of list that pass keep, in order.
template<typename Keep>
QString KeptLines(const QString &list, Keep keep)
{
    QString out;
    qsizetype start = 0;
    for (int n = 1;; ++n) {
        if ((n & 63) == 0)
            YieldToUi();
        const qsizetype end = Lib_string::FindCrLf(list, start);
        if (end < 0)
            return out;
        const QStringView line = QStringView(list).mid(start, end - start);
        if (keep(line)) {
            out += line;
            out += Lib_string::CRLF;
        }
        start = end + 2;
    }
}
} // namespace

QString FilterTargets(const QString &given)
{
    const Options &o = Opt();
    const QString list = o.ck_jp == 1
        ? KeptLines(given, [](QStringView url) { return !Lib_ripHTML::HostInJp(url); })
        : given;
    const struct { int on; const char16_t *text; } checks[] = {
        {o.ck_jpg, u".jpg"}, {o.ck_gif, u".gif"}, {o.ck_html, u".html"}, {o.ck_htm, u".htm"},
        {o.ck_mp3, u".mp3"}, {o.ck_wav, u".wav"}, {o.ck_mid, u".mid"}, {o.ck_log, u".log"},
        {o.ck_lzh, u".lzh"}, {o.ck_zip, u".zip"}, {o.ck_rar, u".rar"}, {o.ck_mpg, u".mpg"},
        {o.ck_avi, u".avi"}, {o.ck_ram, u".ram"},
    };
    QString result;
    for (const auto &check : checks) {
        if (check.on == 1)
            result += Lib_ripHTML::LinesContaining(list, QString::fromUtf16(check.text));
    }
    for (const QString *text : {&o.ck_x1, &o.ck_x2, &o.ck_x3, &o.ck_x4}) {
        const QString word = Lib_string::TrimBlanks(*text);
        if (!word.isEmpty())
            result += Lib_ripHTML::LinesContaining(list, word);
    }
    if (o.ck_rxx == 1)
        result += KeptLines(list, [](QStringView url) { return Lib_ripHTML::HoldsSplitPart(url); });
    return result;
}

Result Crawl(CrawlHost &host)
{
    RunningGuard guard;
    Result result;
    QElapsedTimer sinceReport; // invalid until the first report, so the first record is reported
    int total = 0;

    for (;;) {
        YieldToUiNow();
        if (host.Ending()) {
            result.outcome = Outcome::Ended;
            break;
        }
        const int level = Def_Link::NextLinkLevel();
        const QString url = Lib_string::TrimBlanks(Def_Link::PeekNextLink());
        // An unreadable table must not pass for the end of the walk.
        if (TableFailed(result))
            break;
        if (url.isEmpty())
            break;

        if (!host.FindInView(url))
            host.ReloadView();
        const int index = Def_Link::NextLinkIndex();
        const int count = Def_Link::LinkCount();
        host.SetStatus(2, QStringLiteral("%1/%2").arg(index).arg(count));
        if (progress && (!sinceReport.isValid() || sinceReport.elapsed() >= 1000)) {
            progress(index, count, total, url);
            sinceReport.start();
        }

        std::optional<double> limit = Level(&result.error);
        if (!limit) {
            result.outcome = Outcome::Stopped;
            break;
        }
        if (*limit + 1 > level) {
            host.SetStatus(3, QStringLiteral("ｲﾝﾀｰﾈｯﾄｱｸｾｽ中"));
            const QString html = FetchPage(url);
            if (host.Ending()) {
                result.outcome = Outcome::Ended;
                break;
            }
            RipModel *rip = RipModel::instance();
            rip->setURL1(url);
            rip->setTxBefore(html);

            const QString rootBase = Lib_ripHTML::BaseURL(Opt().URLroot);
            const QString rootDomain = Lib_ripHTML::DomainURL(rootBase);

            QString links;
            host.SetStatus(3, QStringLiteral("相対ﾊﾟｽのURLを抽出、巡回"));
            if (Opt().ck_rel == 1)
                links += Lib_ripHTML::RunRule(QStringLiteral("[href URLr]"));
            host.SetStatus(3, QStringLiteral("絶対ﾊﾟｽのURLを抽出、巡回"));
            if (Opt().ck_abs == 1)
                links += Lib_ripHTML::RunRule(QStringLiteral("[href URLa]"));
            if (Opt().ck_Java == 1) {
                host.SetStatus(3, QStringLiteral("JavaのPopUpｳｲﾝﾄﾞｳのURLを抽出、巡回"));
                links += Lib_ripHTML::PopUpAddresses(Lib_ripHTML::RunRule(QStringLiteral("[OnClick]")));
            }
            links = UrlText::CleanLinks(links);
            if (Opt().ck_xlinkt == 1) {
                host.SetStatus(3, QStringLiteral("ﾊｲﾊﾟｰﾘﾝｸになっていない絶対ﾊﾟｽのURLを抽出、巡回"));
                links += Lib_ripHTML::TextLinks(html, links);
            }
            host.SetStatus(3, QStringLiteral("下位の階層のみ抽出、巡回"));
            if (Opt().ck_low1)
                links = Lib_ripHTML::LinesContaining(links, rootBase);
            host.SetStatus(3, QStringLiteral("同じﾄﾞﾒｲﾝｻｰﾊﾞｰ内のみ抽出、巡回"));
            if (Opt().ck_low2)
                links = Lib_ripHTML::LinesContaining(links, rootDomain);
            ShowList(links);

            host.SetStatus(3, QStringLiteral("巡回ﾌｧｲﾙに追加"));
            limit = Level(&result.error);
            if (!limit) {
                result.outcome = Outcome::Stopped;
                break;
            }
            if (*limit >= level + 1) {
                Def_Link::AddLinks(links, level + 1);
                if (TableFailed(result))
                    break;
            }
            if (host.Ending()) {
                result.outcome = Outcome::Ended;
                break;
            }
            ShowList(links);

            // Image sources are target candidates only: never in the table, never fetched.
            QString candidates = links;
            if (Opt().ck_xlink == 1) {
                host.SetStatus(3, QStringLiteral("ﾊｲﾊﾟｰﾘﾝｸになっていないﾀｰｹﾞｯﾄを抽出"));
                QString images = UrlText::CleanLinks(Lib_ripHTML::RunRule(QStringLiteral("[img src]")));
                if (Opt().ck_low1)
                    images = Lib_ripHTML::LinesContaining(images, rootBase);
                if (Opt().ck_low2)
                    images = Lib_ripHTML::LinesContaining(images, rootDomain);
                candidates += Lib_ripHTML::UnseenLines(images, links);
            }
            host.SetStatus(3, QStringLiteral("ReGetﾌｧｲﾙに追加する"));
            const QString targets = FilterTargets(candidates);
            total += Lib_string::LineCount(targets);
            QString error;
            if (!Def_Opt::AppendQueueEntries(targets, url, &error)) {
                result.outcome = Outcome::Stopped;
                result.error = error;
                break;
            }
            ShowList(targets);
            host.SetStatus(1, QString::number(total));
            host.SetStatus(3, QStringLiteral("complete"));

            QString frames = Lib_ripHTML::RunRule(QStringLiteral("[frame src]"));
            frames = Lib_ripHTML::RunRule(QStringLiteral("[RIP xURL]"));
            frames = UrlText::CleanLinks(frames);
            if (Lib_string::LineCount(frames) > 0) {
                if (Opt().ck_low1)
                    frames = Lib_ripHTML::LinesContaining(frames, rootBase);
                if (Opt().ck_low2)
                    frames = Lib_ripHTML::LinesContaining(frames, rootDomain);
                if (!Def_Opt::AppendQueueEntries(FilterTargets(frames), url, &error)) {
                    result.outcome = Outcome::Stopped;
                    result.error = error;
                    break;
                }
                Def_Link::AddLinks(frames, level);
                if (TableFailed(result))
                    break;
                if (host.Ending()) {
                    result.outcome = Outcome::Ended;
                    break;
                }
            }
        }
        Def_Link::TakeNextLink();
        // A record that cannot be marked visited would be walked again and again.
        if (TableFailed(result))
            break;
    }
    result.targets = total;
    if (result.outcome == Outcome::Finished)
        host.SetStatus(3, QStringLiteral("終了"));
    return result;
}

} // namespace Crawler
