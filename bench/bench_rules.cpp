// The crawl's two link rules on a large page, beside grep pulling the same attributes
// out of the same file; and the URL helpers on long inputs, to show they grow linearly.
#include <benchmark/benchmark.h>

#include "rules/lib_riphtml.h"
#include "rules/rip_model.h"
#include "support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>

using namespace Qt::StringLiterals;

namespace {

const QString kPageUrl = u"http://www.example.jp/a/b/p.html"_s;

const QString &Page()
{
    return BenchSupport::RuleBenchmarkPage();
}

QString PageFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(u"page.html"_s);
        QFile f(p);
        if (f.open(QIODevice::WriteOnly))
            f.write(Page().toLatin1());
        return p;
    }();
    return path;
}

// The crawl's use: page URL and page text into the fields, then the two rules.
qsizetype RunHrefRules()
{
    RipModel *model = RipModel::instance();
    model->setURL1(kPageUrl);
    model->setTxBefore(Page());
    const QString relative = Lib_ripHTML::RunRule(u"[href URLr]"_s);
    const QString absolute = Lib_ripHTML::RunRule(u"[href URLa]"_s);
    return relative.size() + absolute.size();
}

// grep -oi 'href="[^"]*"' on the page file, the whole output read.
qsizetype RunGrep()
{
    return BenchSupport::CommandOutput("grep -oi 'href=\"[^\"]*\"' '" + QFile::encodeName(PageFile()) + "'").size();
}

void BM_HrefRules(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(RunHrefRules());
    state.SetBytesProcessed(state.iterations() * Page().size());
}
BENCHMARK(BM_HrefRules)->Unit(benchmark::kMicrosecond);

void BM_GrepHref(benchmark::State &state)
{
    PageFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(RunGrep());
    state.SetBytesProcessed(state.iterations() * Page().size());
}
BENCHMARK(BM_GrepHref)->Unit(benchmark::kMicrosecond);

// Both on the same page in the same run; the iteration time is ours.
void BM_HrefRulesVsGrep(benchmark::State &state)
{
    PageFile();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(RunHrefRules());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    const double ours = BenchSupport::MeanSeconds(RunHrefRules, 50);
    const double grep = BenchSupport::MeanSeconds(RunGrep, 20);
    state.counters["page_KB"] = double(Page().size()) / 1024;
    state.counters["ours_us"] = ours * 1e6;
    state.counters["grep_us"] = grep * 1e6;
    state.counters["grep_per_ours"] = grep / ours;
}
BENCHMARK(BM_HrefRulesVsGrep)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A URL of n characters with a "/" every other character: the worst case for finding
// the last "/" and climbing to the site root.
void BM_DomainURL(benchmark::State &state)
{
    QString url = u"http://h/"_s;
    while (url.size() < state.range(0))
        url += u"a/"_s;
    for (auto _ : state)
        benchmark::DoNotOptimize(Lib_ripHTML::DomainURL(url));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DomainURL)->RangeMultiplier(4)->Range(1 << 8, 1 << 16)->Complexity(benchmark::oN);

void BM_ResolveRootLink(benchmark::State &state)
{
    QString base = u"http://h/"_s;
    while (base.size() < state.range(0))
        base += u"a/"_s;
    for (auto _ : state)
        benchmark::DoNotOptimize(Lib_ripHTML::ResolveLink(base, u"/x.html"_s));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ResolveRootLink)->RangeMultiplier(4)->Range(1 << 8, 1 << 16)->Complexity(benchmark::oN);

} // namespace

int main(int argc, char **argv)
{
    // The rule window's fields read lst/ under the current directory; keep that away from
    // wherever the benchmark is started.
    QTemporaryDir work;
    return BenchSupport::RunBenchmarks(argc, argv, [&work] { QDir::setCurrent(work.path()); });
}
