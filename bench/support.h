#pragma once
// What more than one benchmark uses, so that their figures speak of the same input and
// are measured the same way.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>

namespace BenchSupport {

using namespace Qt::StringLiterals;

// About 200 KB of HTML holding 2 000 links, half relative at several depths, half
// absolute (some with fragments or encoded queries), with running text between them.
inline const QString &RuleBenchmarkPage()
{
    static const QString page = [] {
        QString html = u"<html><head><title>page</title></head><body>\r\n"_s;
        const QString filler = u"<p>Running text between the links of this site.</p>\r\n"_s;
        const QStringList relative = {u"../../up%1.html"_s, u"../side%1.html"_s, u"./here%1.html"_s,
                                      u"/root%1.html"_s, u"sub/page%1.html"_s};
        const QStringList absolute = {u"http://www.example.jp/d/p%1.html"_s, u"http://other.example.jp/x%1.html#top"_s,
                                      u"http://www.example.jp/cgi/find.cgi?q=%25%1"_s, u"https://s.example.jp/%1.html"_s,
                                      u"ftp://ftp.example.jp/f%1.zip"_s};
        for (int i = 0; i < 2000; ++i) {
            const QString &pattern = (i % 2 ? absolute : relative).at((i / 2) % 5);
            html += (i % 3 ? u"<li><a href=\""_s : u"<li><A HREF=\""_s) + pattern.arg(i) + u"\">link "_s
                    + QString::number(i) + u"</a>\r\n"_s;
            html += filler;
        }
        html += u"</body></html>\r\n"_s;
        return html;
    }();
    return page;
}

// The mean wall time of f over rounds calls.
template<typename F>
double MeanSeconds(F f, int rounds)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        benchmark::DoNotOptimize(f());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

// Everything a shell command writes on standard output; null when it cannot be started.
inline QByteArray CommandOutput(const QByteArray &command)
{
    FILE *pipe = popen(command.constData(), "r");
    if (!pipe)
        return QByteArray();
    QByteArray out("");
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, qsizetype(n));
    pclose(pipe);
    return out;
}

// main() of a benchmark whose code needs a QCoreApplication; prepare runs after it is made.
template<typename Prepare>
int RunBenchmarks(int argc, char **argv, Prepare prepare)
{
    QCoreApplication app(argc, argv);
    prepare();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

inline int RunBenchmarks(int argc, char **argv)
{
    return RunBenchmarks(argc, argv, [] {});
}

} // namespace BenchSupport
