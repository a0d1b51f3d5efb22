/*
 * Runs the crawl steps for one fetched page. Links come either from the href rules or from a
 * single whole-page harvest, and they are narrowed by the root and added to the link table one
 * level deeper. Target candidates are filtered by the options and written to the queue file with
 * the page as referer. Frames go both ways at the page's own level. Each link's fate is collected
 * as a note in the PageOutcome, and what a window would show goes only through the optional
 * PageObserver callbacks.
 */
#include "app/crawl.h"

#include "links/def_link.h"
#include "rules/lib_riphtml.h"
#include "rules/page_links.h"
#include "rules/rip_rules.h"
#include "settings/def_opt.h"
#include "util/lib_string.h"
#include "util/urltext.h"
#include "util/vbnum.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace Crawler {

namespace {
// The lines of list that pass keep, in order.
template<typename Keep>
QString KeptLines(const QString &list, Keep keep)
{
    QString out;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = Lib_string::FindCrLf(list, start);
        // Text after the last CR LF is never returned, so a list whose last line has no line end
        // loses that line.
        if (end < 0)
            return out;
        const QStringView line = QStringView(list).mid(start, end - start);
        if (keep(line)) {
            out += line;
            out += Lib_string::CRLF;
        }
        // Skips the two characters of CR LF.
        start = end + 2;
    }
}

void Show(const PageObserver &observer, int panel, const QString &text)
{
    // Every observer callback is optional: an empty std::function is simply skipped.
    if (observer.status)
        observer.status(panel, text);
}

void ShowList(const PageObserver &observer, const QString &list)
{
    if (observer.list)
        observer.list(list);
}

// Types that are never pages: asking for them costs a download and finds no link.
const QSet<QString> &BinaryTypes()
{
    // Built once on first use; the entries are lower case because IsBinaryLink lowercases the type
    // before the lookup.
    static const QSet<QString> types = {
        // images
        u"jpg"_s, u"jpeg"_s, u"jpe"_s, u"gif"_s, u"png"_s, u"bmp"_s, u"webp"_s, u"tif"_s, u"tiff"_s,
        u"ico"_s, u"avif"_s, u"heic"_s,
        // sound
        u"mp3"_s, u"wav"_s, u"mid"_s, u"midi"_s, u"ogg"_s, u"oga"_s, u"opus"_s, u"flac"_s, u"m4a"_s,
        u"aac"_s, u"wma"_s, u"ram"_s, u"ra"_s, u"rm"_s, u"aif"_s, u"aiff"_s,
        // video
        u"mpg"_s, u"mpeg"_s, u"avi"_s, u"mp4"_s, u"m4v"_s, u"mov"_s, u"wmv"_s, u"asf"_s, u"flv"_s,
        u"webm"_s, u"mkv"_s, u"3gp"_s, u"swf"_s,
        // archives and other files
        u"zip"_s, u"lzh"_s, u"lha"_s, u"rar"_s, u"7z"_s, u"gz"_s, u"tgz"_s, u"bz2"_s, u"xz"_s,
        u"tar"_s, u"cab"_s, u"arj"_s, u"exe"_s, u"msi"_s, u"iso"_s, u"dmg"_s, u"pdf"_s,
    };
    return types;
}

// The path of an absolute URL: after the authority, before the query and the fragment.
QStringView PathOf(QStringView url)
{
    qsizetype start = url.indexOf(u"://");
    start = start < 0 ? 0 : url.indexOf(u'/', start + 3);
    if (start < 0)
        return {};
    qsizetype end = url.size();
    for (qsizetype i = start; i < url.size(); ++i) {
        if (url.at(i) == u'?' || url.at(i) == u'#') {
            end = i;
            break;
        }
    }
    return url.mid(start, end - start);
}
} // namespace

std::optional<double> LevelLimit(const Options &options, QString *error)
{
    const std::optional<double> level = VbNum::ToNumber(options.ck_level);
    // The message is written only when error is non-null; the caller still gets an empty optional
    // either way.
    if (!level && error)
        *error = QStringLiteral("ck_level (抽出、巡回する階層ﾚﾍﾞﾙ) is not a number: \"%1\"").arg(options.ck_level);
    return level;
}

bool IsBinaryLink(const Options &options, const QString &url)
{
    const QStringView path = PathOf(url);
    const qsizetype slash = path.lastIndexOf(u'/');
    // With no slash, lastIndexOf gives -1 and mid(0) keeps the whole path as the name.
    const QStringView name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    // For "/dl/Photo.JPG" the type is "jpg", which is in the set; "/dl/readme" has no dot and is
    // not binary.
    const QString type = name.mid(dot + 1).toString().toLower();
    if (BinaryTypes().contains(type))
        return true;
    // Split-archive parts r00 to r99, for example "part.r07", count only when ck_rxx is 1.
    if (options.ck_rxx == 1 && type.size() == 3 && type.at(0) == u'r' && type.at(1).isDigit()
        && type.at(2).isDigit())
        return true;
    return false;
}

// The lines of a CR LF list, without the text after the last line end.
QStringList Lines(const QString &list)
{
    // Same line rule as KeptLines: a last line without CR LF is left out.
    QStringList out;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = Lib_string::FindCrLf(list, start);
        if (end < 0)
            return out;
        out << list.mid(start, end - start);
        start = end + 2;
    }
}

QString TargetReason(const Options &o, const QString &url)
{
    // The URL is given its CR LF so it has the list form that LinesContaining searches.
    const QString line = url + Lib_string::CRLF;
    // A host that HostInJp takes gives no reason, matching FilterTargets, which drops those lines
    // before any check.
    if (o.ck_jp == 1 && Lib_ripHTML::HostInJp(url))
        return QString();
    const struct { int on; const char16_t *text; } checks[] = {
        {o.ck_jpg, u".jpg"}, {o.ck_gif, u".gif"}, {o.ck_html, u".html"}, {o.ck_htm, u".htm"},
        {o.ck_mp3, u".mp3"}, {o.ck_wav, u".wav"}, {o.ck_mid, u".mid"}, {o.ck_log, u".log"},
        {o.ck_lzh, u".lzh"}, {o.ck_zip, u".zip"}, {o.ck_rar, u".rar"}, {o.ck_mpg, u".mpg"},
        {o.ck_avi, u".avi"}, {o.ck_ram, u".ram"},
    };
    // The first option that takes the URL wins: with both ck_html and ck_htm on, "a.html" gives
    // ".html" because it is checked before ".htm".
    for (const auto &check : checks) {
        const QString type = QString::fromUtf16(check.text);
        if (check.on == 1 && !Lib_ripHTML::LinesContaining(line, type).isEmpty())
            return type;
    }
    // The four free words are trimmed; a word that is blank after trimming is skipped.
    for (const QString *text : {&o.ck_x1, &o.ck_x2, &o.ck_x3, &o.ck_x4}) {
        const QString word = Lib_string::TrimBlanks(*text);
        if (!word.isEmpty() && !Lib_ripHTML::LinesContaining(line, word).isEmpty())
            return word;
    }
    if (o.ck_rxx == 1 && Lib_ripHTML::HoldsSplitPart(url))
        return u".r00-99"_s;
    return QString();
}

QString FilterTargets(const QString &list)
{
    // Uses the options that Opt() returns.
    return FilterTargets(Opt(), list);
}

QString FilterTargets(const Options &o, const QString &given)
{
    // With ck_jp set, lines whose host HostInJp takes are removed before any option looks at them.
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
    // Results are appended option by option, so a URL taken by several options, such as "a.html"
    // under ".html" and ".htm", appears once for each.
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

PageOutcome ProcessPage(const Options &options, const QString &url, const QString &html, int level,
                        const PageObserver &observer)
{
    // The href-rule walk: finalUrl is the page's own address, and there is no content type.
    return ProcessPage(options, Page{url, html, level, url, QByteArray()}, false, observer);
}

namespace {
// The whole-page harvest: hyperlinks (written relatively or absolutely, as the options
// keep them) and frames apart, each address as the table stores it.
struct WholePage
{
    QString links;
    QString frames;
};

WholePage HarvestWholePage(const Options &o, const Page &page)
{
    WholePage out;
    // Relative links resolve against the address after redirects when there is one.
    const QString base = page.finalUrl.isEmpty() ? page.url : page.finalUrl;
    // A stylesheet, known by its address or by a content type holding "css", is parsed as CSS.
    const bool css = PageLinks::IsStyleSheetAddress(base) || page.contentType.contains("css");
    for (const PageLinks::Link &link : PageLinks::Extract(page.html, base, css)) {
        // Each address is percent-encoded beyond code page 932, cleaned, and ended with CR LF to
        // form a list line.
        const QString url = UrlText::CleanLink(PageLinks::PercentEncodeBeyondCp932(link.url)) + Lib_string::CRLF;
        // Frames are kept apart whatever ck_rel and ck_abs say; the frame step handles them.
        if (link.kind == PageLinks::Kind::Frame) {
            out.frames += url;
            continue;
        }
        // Script links are dropped unless ck_Java is 1.
        if (link.kind == PageLinks::Kind::Script && o.ck_Java != 1)
            continue;
        if (link.relative ? o.ck_rel == 1 : o.ck_abs == 1)
            out.links += url;
    }
    return out;
}
} // namespace

PageOutcome ProcessPage(const Options &o, const Page &page, bool wholePage, const PageObserver &observer)
{
    const QString &url = page.url;
    const QString &html = page.html;
    const int level = page.level;
    PageOutcome outcome;
    // Returns a copy of outcome, so the notes made so far travel with the error.
    auto fail = [&outcome](const QString &error) {
        outcome.ok = false;
        outcome.error = error;
        return outcome;
    };
    // Runs the named rule over this page; previous feeds a rule the output of an earlier rule.
    auto rule = [&](const char16_t *name, const QString &previous = QString()) {
        return RipRules::Apply(QString::fromUtf16(name), url, html, previous);
    };
    const QString rootBase = Lib_ripHTML::BaseURL(o.URLroot);
    const QString rootDomain = Lib_ripHTML::DomainURL(rootBase);
    auto note = [&outcome](const QString &url, const QString &fate, const QString &detail = QString()) {
        outcome.notes.append({url, fate, detail});
    };
    // Narrowing by the root: what a filter leaves out is noted with its reason.
    auto keepOnly = [&](const QString &list, const QString &word, const QString &fate) {
        const QString kept = Lib_ripHTML::LinesContaining(list, word);
        // Equal sizes mean nothing was dropped, so the line-by-line notes are worked out only when
        // a line is missing.
        if (kept.size() != list.size()) {
            const QStringList keptLines = Lines(kept);
            const QSet<QString> keptSet(keptLines.cbegin(), keptLines.cend());
            for (const QString &line : Lines(list)) {
                if (!keptSet.contains(line))
                    note(line, fate);
            }
        }
        return kept;
    };
    auto narrow = [&](QString list) {
        // Any nonzero ck_low1 or ck_low2 narrows, unlike the other options, which must be exactly
        // 1.
        if (o.ck_low1)
            list = keepOnly(list, rootBase, FateBelowRoot);
        if (o.ck_low2)
            list = keepOnly(list, rootDomain, FateOutsideDomain);
        return list;
    };
    // kept is null for frames, so frame links never count in outcome.kept.
    auto noteAdded = [&](const QList<Def_Link::LinkFate> &fates, int at, int *kept) {
        for (const Def_Link::LinkFate &fate : fates) {
            switch (fate.fate) {
            case Def_Link::Fate::Added:
                note(fate.url, FateAdded, QString::number(at));
                if (kept)
                    ++*kept;
                break;
            case Def_Link::Fate::Excluded: note(fate.url, FateExcluded); break;
            case Def_Link::Fate::Listed: note(fate.url, FateListed); break;
            case Def_Link::Fate::TooLong: note(fate.url, FateTooLong); break;
            }
        }
    };

    QString links;
    WholePage whole;
    if (wholePage) {
        Show(observer, 3, u"ﾍﾟｰｼﾞ全体からURLを抽出、巡回"_s);
        whole = HarvestWholePage(o, page);
        links = whole.links;
    } else {
        Show(observer, 3, u"相対ﾊﾟｽのURLを抽出、巡回"_s);
        // Relative and absolute href links, then the pop-up addresses, are gathered in that order
        // and cleaned together.
        if (o.ck_rel == 1)
            links += rule(u"[href URLr]");
        Show(observer, 3, u"絶対ﾊﾟｽのURLを抽出、巡回"_s);
        if (o.ck_abs == 1)
            links += rule(u"[href URLa]");
        if (o.ck_Java == 1) {
            Show(observer, 3, u"JavaのPopUpｳｲﾝﾄﾞｳのURLを抽出、巡回"_s);
            links += Lib_ripHTML::PopUpAddresses(rule(u"[OnClick]"));
        }
        links = UrlText::CleanLinks(links);
    }
    if (o.ck_xlinkt == 1) {
        Show(observer, 3, u"ﾊｲﾊﾟｰﾘﾝｸになっていない絶対ﾊﾟｽのURLを抽出、巡回"_s);
        // Plain-text addresses are found in the HTML, with the links gathered so far passed to
        // TextLinks.
        links += Lib_ripHTML::TextLinks(html, links);
    }
    // found counts links before narrowing, so found minus kept includes everything the root
    // filters removed.
    outcome.found = Lib_string::LineCount(links);
    Show(observer, 3, u"下位の階層のみ抽出、巡回"_s);
    if (o.ck_low1)
        links = keepOnly(links, rootBase, FateBelowRoot);
    Show(observer, 3, u"同じﾄﾞﾒｲﾝｻｰﾊﾞｰ内のみ抽出、巡回"_s);
    if (o.ck_low2)
        links = keepOnly(links, rootDomain, FateOutsideDomain);
    ShowList(observer, links);

    Show(observer, 3, u"巡回ﾌｧｲﾙに追加"_s);
    QString error;
    // A ck_level that is not a number stops the page before anything is written to the table.
    const std::optional<double> limit = LevelLimit(o, &error);
    if (!limit)
        return fail(error);
    // With ck_level "3", a page at level 2 adds its links at level 3; a page at level 3 adds none,
    // and each link is noted as beyond depth.
    if (*limit >= level + 1) {
        QList<Def_Link::LinkFate> fates;
        if (!Def_Link::AddLinks(links, level + 1, &error, &fates))
            return fail(u"巡回ﾌｧｲﾙのｴﾗｰ: %1"_s.arg(error));
        noteAdded(fates, level + 1, &outcome.kept);
    } else {
        for (const QString &line : Lines(links))
            note(line, FateDepth);
    }
    ShowList(observer, links);

    // Image sources are target candidates only: never in the table, never fetched.
    QString candidates = links;
    // The whole page's harvest has the image sources among its links already.
    if (o.ck_xlink == 1 && !wholePage) {
        Show(observer, 3, u"ﾊｲﾊﾟｰﾘﾝｸになっていないﾀｰｹﾞｯﾄを抽出"_s);
        // Image sources go through both root filters and are cleaned, but only those not already
        // among the links are added as candidates.
        const QString images = narrow(UrlText::CleanLinks(rule(u"[img src]")));
        candidates += Lib_ripHTML::UnseenLines(images, links);
    }
    Show(observer, 3, u"ReGetﾌｧｲﾙに追加する"_s);
    // The candidates include the links just added to the table, so a page link can be a target as
    // well.
    const QString targets = FilterTargets(o, candidates);
    outcome.targets = Lib_string::LineCount(targets);
    // The page's url is written as the referer of each queue entry.
    if (!Def_Opt::AppendQueueEntries(o, targets, url, &error))
        return fail(error);
    auto noteTargets = [&](const QString &list) {
        // FilterTargets can repeat a line; only its first copy is noted.
        QSet<QString> seen;
        for (const QString &line : Lines(list)) {
            if (!seen.contains(line)) {
                seen.insert(line);
                note(line, FateTarget, TargetReason(o, line));
            }
        }
    };
    noteTargets(targets);
    ShowList(observer, targets);
    if (observer.targets)
        observer.targets(outcome.targets);
    Show(observer, 3, u"complete"_s);

    // Frames are pages of their own at the same level; "[RIP xURL]" drops the excluded.
    QString frames = wholePage ? UrlText::CleanLinks(Lib_ripHTML::RemoveExcluded(whole.frames))
                               : UrlText::CleanLinks(rule(u"[RIP xURL]", rule(u"[frame src]")));
    // A page without frames ends here, with its outcome complete.
    if (Lib_string::LineCount(frames) > 0) {
        // Frames pass the same root filters as image sources.
        frames = narrow(frames);
        const QString frameTargets = FilterTargets(o, frames);
        // Frame targets are queued and noted but not counted in outcome.targets.
        if (!Def_Opt::AppendQueueEntries(o, frameTargets, url, &error))
            return fail(error);
        noteTargets(frameTargets);
        QList<Def_Link::LinkFate> fates;
        // Frames join the table at the page's own level; the level limit is not consulted for
        // them.
        if (!Def_Link::AddLinks(frames, level, &error, &fates))
            return fail(u"巡回ﾌｧｲﾙのｴﾗｰ: %1"_s.arg(error));
        noteAdded(fates, level, nullptr);
    }
    return outcome;
}

} // namespace Crawler
