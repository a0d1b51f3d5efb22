// A whole unattended job over a local static site of about 2 000 Shift_JIS pages, beside
// `wget -r -l 3 --spider` over the same site in the same run. The benchmark serves the
// site itself on 127.0.0.1 and counts what each client asked for, so the two rates are
// measured over the same set of addresses.
#include <benchmark/benchmark.h>

#include "settings/def_opt.h"
#include "settings/options.h"
#include "util/codepage.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QString>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Site shape: 1 root, 12 sections, 12 topics in each, 12 pages in each topic: 1 885 pages
// at levels 0 to 3, plus 40 pictures and 20 archives linked from every level.
constexpr int Fan = 12;
constexpr int LinksPerPage = 30;
constexpr int Pictures = 40;
constexpr int Archives = 20;
constexpr int Rounds = 5;

QString PagePath(int s, int t, int p)
{
    if (s < 0)
        return u"/index.html"_s;
    if (t < 0)
        return u"/s%1/index.html"_s.arg(s);
    if (p < 0)
        return u"/s%1/t%2/index.html"_s.arg(s).arg(t);
    return u"/s%1/t%2/p%3.html"_s.arg(s).arg(t).arg(p);
}

// The text between the links: ordinary Japanese prose, so the pages carry double-byte text.
const QString &Prose()
{
    static const QString text = u"<p>このページは巡回の速さを測るための見本です。日本語の文章と"
                                u"リンクが混ざっています。画像や圧縮ファイルへのリンクもあります。</p>\r\n"_s;
    return text;
}

class Site
{
public:
    explicit Site(int port) : m_origin(u"http://127.0.0.1:%1"_s.arg(port))
    {
        Build(-1, -1, -1, 0);
        for (int s = 0; s < Fan; ++s) {
            Build(s, -1, -1, 1);
            for (int t = 0; t < Fan; ++t) {
                Build(s, t, -1, 2);
                for (int p = 0; p < Fan; ++p)
                    Build(s, t, p, 3);
            }
        }
        for (int i = 0; i < Pictures; ++i)
            m_files.insert(QByteArray("/files/f") + QByteArray::number(i) + ".jpg", Binary(i, 3000));
        for (int i = 0; i < Archives; ++i)
            m_files.insert(QByteArray("/files/a") + QByteArray::number(i) + ".zip", Binary(i, 5000));
    }

    int pageCount() const { return m_pages; }
    qsizetype addressCount() const { return m_files.size(); }
    const QByteArray *find(const QByteArray &path) const
    {
        const auto it = m_files.constFind(path);
        return it == m_files.cend() ? nullptr : &it.value();
    }
    static bool IsHtml(const QByteArray &path) { return path.endsWith(".html"); }

private:
    static QByteArray Binary(int seed, int size)
    {
        QByteArray b(size, '\0');
        for (int i = 0; i < size; ++i)
            b[i] = char((i * 31 + seed * 7) & 0xff);
        return b;
    }

    // A link to a page: relative from the page's own directory where that is natural,
    // otherwise root-relative or absolute, so all three forms occur on every level.
    void Build(int s, int t, int p, int level)
    {
        const int n = m_pages++;
        QStringList links;
        auto abs = [&](const QString &path) { links << m_origin + path; };
        // Children first, mixing "child", "./child" and absolute forms.
        if (level == 0) {
            for (int c = 0; c < Fan; ++c)
                (c % 3 == 2) ? abs(PagePath(c, -1, -1)) : void(links << u"s%1/index.html"_s.arg(c));
        } else if (level == 1) {
            for (int c = 0; c < Fan; ++c)
                (c % 3 == 2) ? abs(PagePath(s, c, -1)) : void(links << u"t%1/index.html"_s.arg(c));
            links << u"../index.html"_s << u"/s%1/index.html"_s.arg((s + 1) % Fan);
        } else if (level == 2) {
            for (int c = 0; c < Fan; ++c)
                (c % 3 == 2) ? abs(PagePath(s, t, c)) : void(links << u"./p%1.html"_s.arg(c));
            links << u"../index.html"_s << u"../../index.html"_s << u"../t%1/index.html"_s.arg((t + 1) % Fan);
        } else {
            for (int c = 0; c < 6; ++c)
                links << u"p%1.html"_s.arg((p + c + 1) % Fan);
            links << u"index.html"_s << u"../index.html"_s << u"../../index.html"_s
                  << u"../t%1/p%2.html"_s.arg((t + 1) % Fan).arg(p);
        }
        // Cross links elsewhere in the site fill the page up to its share of links.
        int k = 0;
        while (links.size() < LinksPerPage - 3) {
            const int h = (n * 131 + k * 977) % (Fan * Fan * Fan);
            ++k;
            const QString path = PagePath(h / (Fan * Fan), (h / Fan) % Fan, h % Fan);
            (k % 2) ? abs(path) : void(links << path);
        }
        const QString picture = u"/files/f%1.jpg"_s.arg(n % Pictures);
        links << picture << m_origin + u"/files/a%1.zip"_s.arg(n % Archives)
              << u"/files/f%1.jpg"_s.arg((n + 7) % Pictures);

        QString html = u"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">"
                       u"<title>見本サイト %1</title></head><body>\r\n"_s.arg(n);
        html += u"<h1>見本のページ %1（階層 %2）</h1>\r\n"_s.arg(n).arg(level);
        html += u"<img src=\"%1\" alt=\"写真\">\r\n"_s.arg(picture);
        for (qsizetype i = 0; i < links.size(); ++i) {
            html += u"<li><a href=\"%1\">リンク %2</a></li>\r\n"_s.arg(links.at(i)).arg(i);
            if (i % 4 == 0)
                html += Prose();
        }
        html += u"</body></html>\r\n"_s;
        m_files.insert(PagePath(s, t, p).toLatin1(), Codepage::ToCp932(html));
    }

    QString m_origin;
    QHash<QByteArray, QByteArray> m_files;
    int m_pages = 0;
};

// What one client asked of the server.
struct Tally
{
    int requests = 0;
    int gets = 0;
    int heads = 0;
    int notFound = 0;
    QSet<QByteArray> paths;   // every address answered with 200
};

// A plain HTTP/1.0 and 1.1 server on 127.0.0.1: one short-lived thread per connection,
// GET and HEAD, "Connection: close" on every answer, 404 for anything not in the site.
class Server
{
public:
    bool Start()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_listen < 0)
            return false;
        const int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_listen, 64) != 0
            || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            return false;
        m_port = ntohs(addr.sin_port);
        m_site = std::make_unique<Site>(m_port);
        m_acceptor = std::thread([this] { AcceptLoop(); });
        return true;
    }

    ~Server()
    {
        m_stop = true;
        if (m_acceptor.joinable())
            m_acceptor.join();
        if (m_listen >= 0)
            ::close(m_listen);
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_active == 0; });
    }

    int port() const { return m_port; }
    const Site &site() const { return *m_site; }

    Tally Take()
    {
        std::lock_guard lock(m_mutex);
        Tally t = std::move(m_tally);
        m_tally = Tally();
        return t;
    }

private:
    void AcceptLoop()
    {
        while (!m_stop) {
            pollfd pfd{m_listen, POLLIN, 0};
            if (::poll(&pfd, 1, 100) <= 0)
                continue;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            {
                std::lock_guard lock(m_mutex);
                ++m_active;
            }
            std::thread([this, fd] {
                Serve(fd);
                ::close(fd);
                std::lock_guard lock(m_mutex);
                if (--m_active == 0)
                    m_idle.notify_all();
            }).detach();
        }
    }

    static bool SendAll(int fd, const char *data, size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= size_t(n);
        }
        return true;
    }

    void Serve(int fd)
    {
        QByteArray request;
        char buffer[4096];
        while (!request.contains("\r\n\r\n")) {
            pollfd pfd{fd, POLLIN, 0};
            if (::poll(&pfd, 1, 5000) <= 0)
                return;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0 || request.size() > 65536)
                return;
            request.append(buffer, n);
        }
        const QByteArray line = request.left(request.indexOf("\r\n"));
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() < 3)
            return;
        const QByteArray &method = parts.at(0);
        QByteArray path = parts.at(1);
        if (path.startsWith("http://"))
            path = path.mid(path.indexOf('/', 7));
        const bool head = method == "HEAD";
        const QByteArray *body = (head || method == "GET") ? m_site->find(path) : nullptr;
        {
            std::lock_guard lock(m_mutex);
            ++m_tally.requests;
            head ? ++m_tally.heads : ++m_tally.gets;
            if (body)
                m_tally.paths.insert(path);
            else
                ++m_tally.notFound;
        }
        static const QByteArray notFound = "<html><body>not found</body></html>\r\n";
        const QByteArray &payload = body ? *body : notFound;
        const QByteArray type = !body || Site::IsHtml(path) ? "text/html; charset=Shift_JIS"
                                : path.endsWith(".jpg")     ? "image/jpeg"
                                                            : "application/zip";
        const QByteArray header = QByteArray(body ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n")
                                  + "Content-Type: " + type + "\r\nContent-Length: "
                                  + QByteArray::number(payload.size()) + "\r\nConnection: close\r\n\r\n";
        if (SendAll(fd, header.constData(), size_t(header.size())) && !head)
            SendAll(fd, payload.constData(), size_t(payload.size()));
        ::shutdown(fd, SHUT_WR);
        // Let the client read to the end before the socket goes away.
        pollfd pfd{fd, POLLIN, 0};
        while (::poll(&pfd, 1, 1000) > 0 && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
    }

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    std::unique_ptr<Site> m_site;
    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_active = 0;
    Tally m_tally;
};

struct ChildRun
{
    bool ok = false;
    int exitCode = -1;
    double seconds = 0;
    double cpuSeconds = 0;
    long maxRssKb = 0;
};

// Runs a program to its end in dir, its standard output and error into logPath.
ChildRun RunChild(const std::vector<std::string> &argv, const QString &dir, const QString &logPath)
{
    ChildRun run;
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    const QByteArray dirBytes = QFile::encodeName(dir);
    const QByteArray logBytes = QFile::encodeName(logPath);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        return run;
    if (pid == 0) {
        const int log = ::open(logBytes.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        if (::chdir(dirBytes.constData()) != 0)
            ::_exit(126);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.maxRssKb = usage.ru_maxrss;
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                     + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.ok = true;
    return run;
}

// The program under test: <build>/gathro beside <build>/bench/bench_job.
QString BuildDir()
{
    const QFileInfo self(QFile::symLinkTarget(u"/proc/self/exe"_s));
    return QDir(self.absolutePath() + u"/.."_s).absolutePath();
}

QString GathroBinary()
{
    return QDir(BuildDir()).absoluteFilePath(u"gathro"_s);
}

// The benchmark links the program's libraries, not the program: bring the executable up to
// date in the same build tree first, so that the run never measures a stale binary.
void BuildGathro()
{
    const QString log = QDir::temp().filePath(u"bench_job_build.log"_s);
    RunChild({"cmake", "--build", BuildDir().toStdString(), "--target", "gathro"}, QDir::tempPath(), log);
    QFile::remove(log);
}

// Job settings: depth 3, relative and absolute links, no narrowing, pictures and archives
// as targets; written into dir/lst/opt.lst through the program's own settings writer.
bool WriteSettings(const QString &dir, const QString &root)
{
    const QString previous = QDir::currentPath();
    if (!QDir(dir).mkpath(u"lst"_s) || !QDir::setCurrent(dir))
        return false;
    Options &o = Opt();
    o = Options();
    o.URLroot = root;
    o.ck_level = u"3"_s;
    o.ck_jpg = 1;
    o.ck_zip = 1;
    o.ck_dir = u"c:\\bench\\"_s;
    QString error;
    const bool ok = Def_Opt::SaveOptions(&error);
    QDir::setCurrent(previous);
    return ok;
}

// Distinct HTML pages among the addresses a client fetched.
int PagesIn(const Tally &t)
{
    int n = 0;
    for (const QByteArray &p : t.paths)
        n += Site::IsHtml(p) ? 1 : 0;
    return n;
}

void BM_JobBesideWget(benchmark::State &state)
{
    BuildGathro();
    const QString gathro = GathroBinary();
    if (!QFileInfo(gathro).isExecutable()) {
        state.SkipWithError(("gathro not found at " + gathro.toStdString()).c_str());
        return;
    }
    Server server;
    if (!server.Start()) {
        state.SkipWithError("cannot start the local server");
        return;
    }
    const std::string root = "http://127.0.0.1:" + std::to_string(server.port()) + "/index.html";

    double gathroSeconds = 0, wgetSeconds = 0, gathroCpu = 0, wgetCpu = 0;
    // The machine's speed drifts between rounds: each round's own ratio compares the two
    // clients under the same conditions, and the median of them is the steadier figure.
    std::vector<double> roundRatios;
    long rssKb = 0;
    Tally gathroTally, wgetTally;
    bool sameSet = true;
    for (auto _ : state) {
        // Other work on the machine comes and goes: the two clients take turns, and each
        // one's best round counts.
        double total = 0;
        for (int round = 0; round < Rounds; ++round) {
            QTemporaryDir jobDir;
            QTemporaryDir wgetDir;
            if (!jobDir.isValid() || !wgetDir.isValid()
                || !WriteSettings(jobDir.path(), QString::fromStdString(root))) {
                state.SkipWithError("cannot prepare the job folder");
                return;
            }
            server.Take();
            const ChildRun job = RunChild({gathro.toStdString(), "--start", root}, jobDir.path(),
                                          jobDir.filePath(u"gathro.log"_s));
            gathroTally = server.Take();
            if (!job.ok || job.exitCode != 0) {
                QFile log(jobDir.filePath(u"gathro.log"_s));
                log.open(QIODevice::ReadOnly);
                const std::string tail = log.readAll().right(400).toStdString();
                state.SkipWithError(("gathro failed (exit " + std::to_string(job.exitCode) + "): " + tail).c_str());
                return;
            }
            const ChildRun wget = RunChild({"wget", "-r", "-l", "3", "--spider", "-q", "-e", "robots=off", root},
                                           wgetDir.path(), wgetDir.filePath(u"wget.log"_s));
            wgetTally = server.Take();
            if (!wget.ok || wget.exitCode == 127) {
                state.SkipWithError("wget could not be run (install the package wget)");
                return;
            }
            sameSet = sameSet && gathroTally.paths == wgetTally.paths;
            if (round == 0 || job.seconds < gathroSeconds) {
                gathroSeconds = job.seconds;
                gathroCpu = job.cpuSeconds;
            }
            if (round == 0 || wget.seconds < wgetSeconds) {
                wgetSeconds = wget.seconds;
                wgetCpu = wget.cpuSeconds;
            }
            rssKb = qMax(rssKb, job.maxRssKb);
            total += job.seconds;
            roundRatios.push_back(wget.seconds / job.seconds);
        }
        state.SetIterationTime(total / Rounds);
    }

    const int gathroPages = PagesIn(gathroTally);
    const int wgetPages = PagesIn(wgetTally);
    const double gathroRate = gathroPages / gathroSeconds;
    const double wgetRate = wgetPages / wgetSeconds;
    state.counters["site_pages"] = server.site().pageCount();
    state.counters["gathro_pages"] = gathroPages;
    state.counters["wget_pages"] = wgetPages;
    state.counters["gathro_addresses"] = double(gathroTally.paths.size());
    state.counters["wget_addresses"] = double(wgetTally.paths.size());
    state.counters["same_set"] = sameSet ? 1 : 0;
    state.counters["rounds"] = Rounds;
    state.counters["gathro_requests"] = gathroTally.requests;
    state.counters["wget_requests"] = wgetTally.requests;
    state.counters["gathro_best_s"] = gathroSeconds;
    state.counters["wget_best_s"] = wgetSeconds;
    state.counters["gathro_cpu_s"] = gathroCpu;
    state.counters["wget_cpu_s"] = wgetCpu;
    state.counters["gathro_pages_per_s"] = gathroRate;
    state.counters["wget_pages_per_s"] = wgetRate;
    state.counters["ratio_gathro_to_wget"] = gathroRate / wgetRate;
    std::sort(roundRatios.begin(), roundRatios.end());
    if (!roundRatios.empty())
        state.counters["ratio_median_of_rounds"] = roundRatios[roundRatios.size() / 2];
    state.counters["gathro_peak_rss_MB"] = double(rssKb) / 1024.0;
}

} // namespace

BENCHMARK(BM_JobBesideWget)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
