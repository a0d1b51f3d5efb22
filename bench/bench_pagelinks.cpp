// "[page links]" on 200 KB pages (two Japanese ones and the rule benchmark's), beside
// lxml's link extraction (parse, iterlinks, urljoin) on the same pages in the same run.
// Counters give ms per page for each, the ratio lxml / ours, and the HTML parser's own
// share: gumbo alone on the page as the rule gives it (runs of Japanese text shortened,
// the shortening counted), which no work of ours after it can go below, and gumbo on the
// page as written.
#include <benchmark/benchmark.h>

#include "support.h"
#include "rules/gumbo_tree.h"
#include "rules/page_links.h"
#include "rules/short_page.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <chrono>

using namespace Qt::StringLiterals;

namespace {

const QString kPageUrl = u"http://www.example.jp/a/b/p.html"_s;

// Running Japanese text and the idioms of real pages, about 200 KB as UTF-8. dense
// gives a link-heavy page (a list or index page); otherwise mostly prose in tables.
QString JapanesePage(bool dense)
{
    QString html = u"<!DOCTYPE html>\r\n<html lang=\"ja\"><head><meta charset=\"utf-8\"><title>日本語のページ</title>\r\n"
                   u"<link rel=\"stylesheet\" href=\"/css/site.css\"><style>body{background:url(img/bg.gif)}"
                   u"@import \"print.css\";</style>\r\n<script src=\"//cdn.example.jp/js/lib.js\"></script></head>\r\n"
                   u"<body>\r\n"_s;
    const QString prose = u"<p>この文章はページの本文です。最新情報、製品の説明、よくある質問などを掲載しています。"
                          u"詳しくは各ページをご覧ください。</p>\r\n"_s;
    const QStringList idioms = {
        u"<li><a href=\"../../up%1.html\">上の階層%1</a></li>\r\n"_s,
        u"<li><A HREF='./here%1.html'>ここ%1</A></li>\r\n"_s,
        u"<li><a href=/root/%1.html>ルート%1</a></li>\r\n"_s,
        u"<li><a href=\"資料/文書%1.html#top\">資料%1</a></li>\r\n"_s,
        u"<li><a href=\"http://other.example.jp/d/p%1.html\">外部%1</a></li>\r\n"_s,
        u"<li><a href=\"cgi/find.cgi?q=%1&amp;page=2\">検索%1</a></li>\r\n"_s,
        u"<li><img src=\"img/p%1.jpg\" srcset=\"img/p%1.jpg 1x, img/p%1@2x.jpg 2x\" alt=\"写真%1\"></li>\r\n"_s,
        u"<li><div style=\"background:url('img/b%1.png')\" onclick=\"window.open('pop%1.html','w')\">窓%1</div></li>\r\n"_s,
        u"<li><iframe src=\"frame%1.html\"></iframe></li>\r\n"_s,
        u"<li><a href=\"mailto:info%1@example.jp\">メール%1</a></li>\r\n"_s,
    };
    int i = 0;
    while (html.toUtf8().size() < 200 * 1024) {
        if (dense) {
            html += u"<ul>\r\n"_s;
            for (int k = 0; k < 10; ++k, ++i)
                html += idioms.at(k).arg(i);
            html += u"</ul>\r\n"_s + prose;
        } else {
            html += u"<table><tr><td>"_s + prose + prose + prose + u"</td><td>"_s + idioms.at(i % 10).arg(i)
                    + u"</td></tr></table>\r\n"_s;
            ++i;
        }
    }
    html += u"</body></html>\r\n"_s;
    return html;
}

const QString &Page(int which)
{
    static const QString pages[3] = {JapanesePage(true), JapanesePage(false), BenchSupport::RuleBenchmarkPage()};
    return pages[which];
}

QString PageFile(QTemporaryDir &dir, int which)
{
    const QString path = dir.filePath(u"page%1.html"_s.arg(which));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(Page(which).toUtf8());
    return path;
}

// gumbo's parse of the page and nothing else, with the rule's own allocation.
qsizetype ParserAlone(const QString &html, bool shorten)
{
    const ShortPage page(html, shorten);
    const GumboTree tree(page.bytes().constData(), page.bytes().size());
    return tree.output() && tree.output()->root ? 1 : 0;
}

qsizetype Ours(int which)
{
    return PageLinks::RuleOutput(Page(which), kPageUrl).size();
}

// The peer's own mean over its rounds, measured inside Python so the interpreter's start
// is not counted; empty on failure.
QJsonObject Lxml(const QString &pageFile, int rounds)
{
    const QByteArray command = "/usr/bin/python3 '" GATHRO_SOURCE_DIR "/bench/lxml_links.py' '"
                               + QFile::encodeName(pageFile) + "' '" + kPageUrl.toUtf8() + "' "
                               + QByteArray::number(rounds) + " 2>&1";
    const QByteArray out = BenchSupport::CommandOutput(command);
    return QJsonDocument::fromJson(out).object();
}

void BM_PageLinks(benchmark::State &state)
{
    const int which = int(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(Ours(which));
    state.SetBytesProcessed(state.iterations() * Page(which).toUtf8().size());
}
BENCHMARK(BM_PageLinks)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_PageLinksVsLxml(benchmark::State &state)
{
    const int which = int(state.range(0));
    QTemporaryDir dir;
    const QString file = PageFile(dir, which);
    for (auto _ : state)
        benchmark::DoNotOptimize(Ours(which));
    const double ours = BenchSupport::MeanSeconds([which] { return Ours(which); }, 50);
    const QString &html = Page(which);
    const double parser = BenchSupport::MeanSeconds([&html] { return ParserAlone(html, true); }, 50);
    const double parserWhole = BenchSupport::MeanSeconds([&html] { return ParserAlone(html, false); }, 50);
    const QJsonObject lxml = Lxml(file, 50);
    if (!lxml.contains(u"ms_per_page"_s)) {
        state.SkipWithError("lxml did not run (python3-lxml missing?)");
        return;
    }
    const double lxmlMs = lxml.value(u"ms_per_page"_s).toDouble();
    state.SetLabel(which == 0 ? "link-dense page" : which == 1 ? "prose page" : "rule benchmark page");
    state.counters["page_KB"] = double(Page(which).toUtf8().size()) / 1024;
    state.counters["ours_links"] = double(PageLinks::Extract(Page(which), kPageUrl).size());
    state.counters["lxml_links"] = lxml.value(u"links"_s).toDouble();
    state.counters["ours_ms"] = ours * 1e3;
    state.counters["lxml_ms"] = lxmlMs;
    state.counters["gumbo_alone_ms"] = parser * 1e3;
    state.counters["gumbo_whole_page_ms"] = parserWhole * 1e3;
    state.counters["lxml_per_ours"] = lxmlMs / (ours * 1e3);
}
BENCHMARK(BM_PageLinksVsLxml)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return BenchSupport::RunBenchmarks(argc, argv);
}
