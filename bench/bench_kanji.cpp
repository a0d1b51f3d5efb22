// Kanji code detection plus conversion (KanjiCode + ToSjis) on 200 KB Japanese pages in
// each code, side by side with glibc's iconv converting the same bytes to UTF-16.
//   BM_Ours/<code>, BM_Iconv/<code>: bytes_per_second of each.
//   BM_Ratio/<code>: both timed in turn in one loop; counters ours_MBps, iconv_MBps and
//   ratio (ours / iconv, above 1 means faster than iconv), and page_ms, the longest
//   single conversion of a page (the event loop is held at most that long between yields).
#include <benchmark/benchmark.h>

#include "fetch/lib_sjis.h"
#include "util/codepage.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <iconv.h>
#include <stdexcept>

namespace {

enum Code { Sjis, Euc, Jis, Utf8 };
const char *const kIconvName[] = {"CP932", "EUC-JP", "ISO-2022-JP", "UTF-8"};
constexpr qsizetype kPageSize = 200 * 1024;

QByteArray Iconv(const QByteArray &in, const char *to, const char *from)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        throw std::runtime_error("iconv_open");
    QByteArray out(in.size() * 4 + 16, '\0');
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = size_t(in.size());
    char *dst = out.data();
    size_t dstLeft = size_t(out.size());
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == size_t(-1))
        throw std::runtime_error("iconv");
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    iconv_close(cd);
    out.truncate(out.size() - qsizetype(dstLeft));
    return out;
}

// A results page of the time: mostly markup and links, with Japanese titles and
// snippets; half-width katakana where the code can hold them (JIS cannot).
QString MakePage(bool halfWidthKana)
{
    const QString snippets[] = {
        QStringLiteral("インターネットの検索結果から、東京都内の写真と地図を一覧で表示します。"),
        QStringLiteral("日本語のホームページ作成講座：ＨＴＭＬの基本から応用まで、わかりやすく解説。"),
        QStringLiteral("春夏秋冬、季節ごとの旅行情報と宿泊施設の予約案内（全国版）"),
        QStringLiteral("新着情報　掲示板　リンク集　お問い合わせはこちらへどうぞ。"),
    };
    const QString kana = QStringLiteral("ｶﾀｶﾅのﾍﾟｰｼﾞ ｹﾞｰﾑ ﾀﾞｳﾝﾛｰﾄﾞ");
    QString page = QStringLiteral("<html><head><title>検索結果 - インターネット</title></head>\r\n<body>\r\n");
    int n = 0;
    while (page.size() < kPageSize) {   // every code takes at least a byte per character
        const QString &s = snippets[n % 4];
        page += QStringLiteral("<dt><a href=\"http://www%1.example.jp/dir/page%2.html\">%3</a>\r\n")
                    .arg(n % 97).arg(n).arg(s.left(12));
        page += QStringLiteral("<dd>%1%2<br><font size=-1>http://www%3.example.jp/dir/ - 12KB</font>\r\n")
                    .arg(s, halfWidthKana && n % 3 == 0 ? kana : QString()).arg(n % 97);
        ++n;
    }
    return page + QStringLiteral("</body></html>\r\n");
}

const QByteArray &Page(Code code)
{
    static QByteArray pages[4];
    if (pages[code].isEmpty()) {
        const QByteArray utf8 = MakePage(code != Jis).toUtf8();
        pages[code] = code == Sjis ? Codepage::ToCp932(QString::fromUtf8(utf8))
                                   : Iconv(utf8, kIconvName[code], "UTF-8");
        pages[code].truncate(kPageSize);
    }
    return pages[code];
}

// iconv to UTF-16 into a buffer kept between calls, as a converter in a loop would.
size_t IconvToUtf16(iconv_t cd, const QByteArray &in, QByteArray &out)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = size_t(in.size());
    char *dst = out.data();
    size_t dstLeft = size_t(out.size());
    iconv(cd, &src, &srcLeft, &dst, &dstLeft);   // a page cut mid-character stops at the cut
    return size_t(out.size()) - dstLeft;
}

size_t Ours(const QByteArray &page)
{
    const QString code = Lib_sjis::KanjiCode(page);
    const QString text = Lib_sjis::ToSjis(page);
    return size_t(code.size() + text.size());
}

void BM_Ours(benchmark::State &state)
{
    const QByteArray &page = Page(Code(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Ours(page));
    state.SetBytesProcessed(int64_t(state.iterations()) * page.size());
    state.SetLabel(kIconvName[state.range(0)]);
}

void BM_Iconv(benchmark::State &state)
{
    const QByteArray &page = Page(Code(state.range(0)));
    iconv_t cd = iconv_open("UTF-16LE", kIconvName[state.range(0)]);
    QByteArray out(page.size() * 4, '\0');
    for (auto _ : state)
        benchmark::DoNotOptimize(IconvToUtf16(cd, page, out));
    iconv_close(cd);
    state.SetBytesProcessed(int64_t(state.iterations()) * page.size());
    state.SetLabel(kIconvName[state.range(0)]);
}

void BM_Ratio(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const QByteArray &page = Page(Code(state.range(0)));
    iconv_t cd = iconv_open("UTF-16LE", kIconvName[state.range(0)]);
    QByteArray out(page.size() * 4, '\0');
    double ours = 0, theirs = 0, longest = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(Ours(page));
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(IconvToUtf16(cd, page, out));
        const auto t2 = Clock::now();
        const double a = std::chrono::duration<double>(t1 - t0).count();
        ours += a;
        theirs += std::chrono::duration<double>(t2 - t1).count();
        longest = std::max(longest, a);
    }
    iconv_close(cd);
    const double mb = double(page.size()) * double(state.iterations()) / 1e6;
    state.counters["ours_MBps"] = mb / ours;
    state.counters["iconv_MBps"] = mb / theirs;
    state.counters["ratio"] = theirs / ours;
    state.counters["page_ms"] = longest * 1000;
    state.SetLabel(kIconvName[state.range(0)]);
}

} // namespace

BENCHMARK(BM_Ours)->DenseRange(Sjis, Utf8);
BENCHMARK(BM_Iconv)->DenseRange(Sjis, Utf8);
BENCHMARK(BM_Ratio)->DenseRange(Sjis, Utf8);

BENCHMARK_MAIN();
