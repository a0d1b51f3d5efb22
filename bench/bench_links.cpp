/*
 * Times Def_Link::AddLinks adding 100 new links to an on-disk link table of 100 000 records. A
 * fixture built on first use makes a temporary directory current, then writes the table, an
 * exclusion list and the list of new links there. Each iteration first cuts the table back outside
 * the timing, then times one AddLinks call.
 */
#include <benchmark/benchmark.h>

#include "links/def_link.h"
#include "support.h"
#include "util/paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

namespace {

constexpr int TableRecords = 100000;
constexpr int NewLinks = 100;
// Target for one AddLinks call; the ratio counter divides the mean run time by it.
constexpr double GoalMs = 50.0;

// A table of 100 000 records, written once; each run cuts it back to that size.
class LinkTableFixture
{
public:
    LinkTableFixture()
    {
        QDir::setCurrent(m_dir.path());
        QDir().mkdir(QStringLiteral("lst"));
        QFile table(Paths::LinkTable());
        table.open(QIODevice::WriteOnly);
        QByteArray block;
        for (int i = 0; i < TableRecords; ++i) {
            block += Def_Link::MakeRecord(QStringLiteral("http://www.example.jp/dir%1/page%2.html")
                                                   .arg(i % 97, 2, 10, QLatin1Char('0'))
                                                   .arg(i, 6, 10, QLatin1Char('0')), 3);
            // Writing out each block once it passes 1 MB keeps the buffer small while building the
            // table.
            if (block.size() > (1 << 20)) {
                table.write(block);
                block.clear();
            }
        }
        table.write(block);
        QFile exclusions(Paths::ExclusionList());
        exclusions.open(QIODevice::WriteOnly);
        exclusions.write("doubleclick\r\n/ads/\r\nbanner\r\n");
        // New links as long as the old ones, so that no record is passed over by length.
        for (int i = 0; i < NewLinks; ++i)
            m_list += QStringLiteral("http://www.example.jp/dir%1/page%2.html\r\n")
                          .arg(i % 97, 2, 10, QLatin1Char('0'))
                          .arg(TableRecords + i, 6, 10, QLatin1Char('0'));
    }
    void Reset()
    {
        QFile table(Paths::LinkTable());
        table.open(QIODevice::ReadWrite);
        // Truncating to the original record count drops what the previous run appended, so each
        // timed run starts from the same 100 000 records.
        table.resize(qint64(TableRecords) * Def_Link::RecordLength);
    }
    const QString &List() const { return m_list; }

private:
    QTemporaryDir m_dir;
    QString m_list;
};

LinkTableFixture &Fixture()
{
    // Static, so the table is written once per process rather than once per benchmark run.
    static LinkTableFixture fixture;
    return fixture;
}

void BM_AddLinks100Into100k(benchmark::State &state)
{
    LinkTableFixture &fixture = Fixture();
    double totalMs = 0;
    qint64 runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fixture.Reset();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        Def_Link::AddLinks(fixture.List(), 4);
        totalMs += timer.nsecsElapsed() / 1e6;
        ++runs;
    }
    // Checked after the loop, so it reflects only the last run, which started from a freshly cut
    // table.
    if (Def_Link::LinkCount() != TableRecords + NewLinks)
        state.SkipWithError("AddLinks did not add every new link");
    state.counters["records"] = TableRecords;
    // A mean of 25 ms per run gives 0.5; with no runs it is 0.
    state.counters["ratio_to_50ms_goal"] = runs ? totalMs / runs / GoalMs : 0;
}
BENCHMARK(BM_AddLinks100Into100k)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    return BenchSupport::RunBenchmarks(argc, argv);
}
