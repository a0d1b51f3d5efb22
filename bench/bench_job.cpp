// Whole unattended jobs over local static sites of Shift_JIS pages, beside wget and wget2
// over the same sites in the same run: plain and TLS, at full speed and with a server that
// waits before every answer; the peak memory of a large job; the start-up of a
// command-line mode. The benchmark serves the sites itself on 127.0.0.1 and counts what
// each client asked for, so the rates are measured over the same pages.
#include <benchmark/benchmark.h>

#include "settings/def_opt.h"
#include "settings/job_settings.h"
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
#include <netinet/tcp.h>
#include <openssl/ssl.h>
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
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Site shape: 1 root, Fan sections, Fan topics in each, Fan pages in each topic (with Fan
// 12: 1 885 pages at levels 0 to 3), plus 40 pictures and 20 archives linked from every level.
// A gallery site also gives every page pictures of its own, as picture sites do.
constexpr int LinksPerPage = 30;
constexpr int Pictures = 40;
constexpr int Archives = 20;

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
    // depth: the deepest level built (3 or 2); ownPictures: pictures only that page links.
    Site(const QString &origin, int fan, int depth, int ownPictures)
        : m_origin(origin), Fan(fan), m_depth(depth), m_ownPictures(ownPictures)
    {
        Build(-1, -1, -1, 0);
        for (int s = 0; s < Fan; ++s) {
            Build(s, -1, -1, 1);
            for (int t = 0; t < Fan; ++t) {
                Build(s, t, -1, 2);
                for (int p = 0; depth >= 3 && p < Fan; ++p)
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
        } else if (level == 2 && m_depth >= 3) {
            for (int c = 0; c < Fan; ++c)
                (c % 3 == 2) ? abs(PagePath(s, t, c)) : void(links << u"./p%1.html"_s.arg(c));
            links << u"../index.html"_s << u"../../index.html"_s << u"../t%1/index.html"_s.arg((t + 1) % Fan);
        } else if (level == 2) {
            for (int c = 0; c < 6; ++c)
                links << u"../t%1/index.html"_s.arg((t + c + 1) % Fan);
            links << u"../index.html"_s << u"../../index.html"_s;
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
            const QString path = m_depth >= 3 ? PagePath(h / (Fan * Fan), (h / Fan) % Fan, h % Fan)
                                              : PagePath(h / (Fan * Fan), (h / Fan) % Fan, -1);
            (k % 2) ? abs(path) : void(links << path);
        }
        const QString picture = u"/files/f%1.jpg"_s.arg(n % Pictures);
        links << picture << m_origin + u"/files/a%1.zip"_s.arg(n % Archives)
              << u"/files/f%1.jpg"_s.arg((n + 7) % Pictures);
        for (int k = 0; k < m_ownPictures; ++k) {
            const QString own = u"/pictures/p%1-%2.jpg"_s.arg(n).arg(k);
            links << own;
            m_files.insert(own.toLatin1(), Binary(n * 8 + k, 3000));
        }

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
    int Fan;
    int m_depth;
    int m_ownPictures;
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
    int connections = 0;
    int mostConnections = 0;   // open at once
    QSet<QByteArray> paths;    // every address answered with 200
};

// A test authority and a server certificate for 127.0.0.1, made with the openssl command
// in a folder of the benchmark's own.
struct Tls
{
    QTemporaryDir dir;
    QString ca() const { return dir.filePath(u"ca.pem"_s); }
    QString cert() const { return dir.filePath(u"server.pem"_s); }
    QString key() const { return dir.filePath(u"server-key.pem"_s); }

    bool Make()
    {
        const QString d = dir.path();
        const QString script = uR"(set -e
cd "%1"
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca-key.pem -out ca.pem -days 2 -subj "/CN=bench CA" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout server-key.pem -out server.csr -subj "/CN=127.0.0.1" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n' > ext.cnf
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial -out server.pem -days 2 -extfile ext.cnf 2>/dev/null
)"_s.arg(d);
        QFile file(dir.filePath(u"make.sh"_s));
        if (!file.open(QIODevice::WriteOnly) || file.write(script.toUtf8()) < 0)
            return false;
        file.close();
        return std::system(("sh " + file.fileName().toStdString()).c_str()) == 0;
    }
};

// An HTTP/1.1 server on 127.0.0.1, plain or TLS: one thread per connection, GET and HEAD,
// connections kept alive as the client asks, a fixed delay before every answer, 404 for
// anything not in the site.
class Server
{
public:
    Server(int fan, int depth, int delayMs, const Tls *tls, int ownPictures = 0)
        : m_fan(fan), m_depth(depth), m_delayMs(delayMs), m_ownPictures(ownPictures)
    {
        if (tls) {
            m_ssl = SSL_CTX_new(TLS_server_method());
            if (SSL_CTX_use_certificate_chain_file(m_ssl, QFile::encodeName(tls->cert()).constData()) != 1
                || SSL_CTX_use_PrivateKey_file(m_ssl, QFile::encodeName(tls->key()).constData(), SSL_FILETYPE_PEM) != 1) {
                SSL_CTX_free(m_ssl);
                m_ssl = nullptr;
                m_tlsFailed = true;
            }
        }
    }

    bool Start()
    {
        if (m_tlsFailed)
            return false;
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
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_listen, 128) != 0
            || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            return false;
        m_port = ntohs(addr.sin_port);
        m_site = std::make_unique<Site>(origin(), m_fan, m_depth, m_ownPictures);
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
        if (m_ssl)
            SSL_CTX_free(m_ssl);
    }

    QString origin() const { return u"%1://127.0.0.1:%2"_s.arg(m_ssl ? u"https"_s : u"http"_s).arg(m_port); }
    const Site &site() const { return *m_site; }

    Tally Take()
    {
        std::lock_guard lock(m_mutex);
        Tally t = std::move(m_tally);
        m_tally = Tally();
        return t;
    }

private:
    // One connection, plain or TLS.
    struct Conn
    {
        int fd = -1;
        SSL *ssl = nullptr;
        ssize_t Recv(char *buffer, size_t size)
        {
            return ssl ? SSL_read(ssl, buffer, int(size)) : ::recv(fd, buffer, size, 0);
        }
        bool Send(const char *data, size_t size)
        {
            while (size > 0) {
                const ssize_t n = ssl ? SSL_write(ssl, data, int(size)) : ::send(fd, data, size, MSG_NOSIGNAL);
                if (n <= 0)
                    return false;
                data += n;
                size -= size_t(n);
            }
            return true;
        }
    };

    void AcceptLoop()
    {
        while (!m_stop) {
            pollfd pfd{m_listen, POLLIN, 0};
            if (::poll(&pfd, 1, 100) <= 0)
                continue;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            {
                std::lock_guard lock(m_mutex);
                ++m_active;
                ++m_tally.connections;
                m_tally.mostConnections = std::max(m_tally.mostConnections, m_active);
            }
            std::thread([this, fd] {
                Conn conn{fd, nullptr};
                if (m_ssl) {
                    conn.ssl = SSL_new(m_ssl);
                    SSL_set_fd(conn.ssl, fd);
                    if (SSL_accept(conn.ssl) == 1)
                        Serve(conn);
                    SSL_shutdown(conn.ssl);
                    SSL_free(conn.ssl);
                } else {
                    Serve(conn);
                }
                ::close(fd);
                std::lock_guard lock(m_mutex);
                if (--m_active == 0)
                    m_idle.notify_all();
            }).detach();
        }
    }

    void Serve(Conn &conn)
    {
        QByteArray pending;
        char buffer[16384];
        for (;;) {
            while (!pending.contains("\r\n\r\n")) {
                if (!conn.ssl || SSL_pending(conn.ssl) == 0) {
                    pollfd pfd{conn.fd, POLLIN, 0};
                    if (m_stop || ::poll(&pfd, 1, 5000) <= 0)
                        return;
                }
                const ssize_t n = conn.Recv(buffer, sizeof buffer);
                if (n <= 0 || pending.size() > 65536)
                    return;
                pending.append(buffer, n);
            }
            const qsizetype end = pending.indexOf("\r\n\r\n") + 4;
            const QByteArray request = pending.left(end);
            pending.remove(0, end);
            const QByteArray line = request.left(request.indexOf("\r\n"));
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() < 3)
                return;
            const QByteArray &method = parts.at(0);
            QByteArray path = parts.at(1);
            if (path.startsWith("http://"))
                path = path.mid(path.indexOf('/', 7));
            const QByteArray lower = request.toLower();
            const bool close = lower.contains("\r\nconnection: close") || parts.at(2) == "HTTP/1.0";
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
            if (m_delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(m_delayMs));
            static const QByteArray notFound = "<html><body>not found</body></html>\r\n";
            const QByteArray &payload = body ? *body : notFound;
            const QByteArray type = !body || Site::IsHtml(path) ? "text/html; charset=Shift_JIS"
                                    : path.endsWith(".jpg")     ? "image/jpeg"
                                                                : "application/zip";
            const QByteArray header = QByteArray(body ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n")
                                      + "Content-Type: " + type + "\r\nContent-Length: "
                                      + QByteArray::number(payload.size())
                                      + (close ? "\r\nConnection: close\r\n\r\n" : "\r\n\r\n");
            QByteArray answer = header;
            if (!head)
                answer += payload;
            if (!conn.Send(answer.constData(), size_t(answer.size())) || close)
                return;
        }
    }

    int m_fan;
    int m_depth;
    int m_delayMs;
    int m_ownPictures;
    SSL_CTX *m_ssl = nullptr;
    bool m_tlsFailed = false;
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

// Runs a program to its end in dir, its standard output and error into logPath, with
// extra environment variables.
ChildRun RunChild(const std::vector<std::string> &argv, const QString &dir, const QString &logPath,
                  const std::vector<std::pair<std::string, std::string>> &env = {})
{
    ChildRun run;
    // Peak memory through GNU time: a child forked from this process carries its resident
    // pages (the sites) until it execs, and the kernel's own peak would count them.
    const QString memoryFile = logPath + u".rss"_s;
    std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", memoryFile.toStdString()};
    timed.insert(timed.end(), argv.begin(), argv.end());
    std::vector<char *> args;
    for (const std::string &a : timed)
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
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0)
            ::dup2(null, 0);
        if (::chdir(dirBytes.constData()) != 0)
            ::_exit(126);
        for (const char *v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            ::unsetenv(v);
        for (const auto &[name, value] : env)
            ::setenv(name.c_str(), value.c_str(), 1);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    QFile rss(memoryFile);
    if (rss.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = rss.readAll().trimmed().split('\n');
        run.maxRssKb = lines.last().trimmed().toLong();
    }
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                     + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // GNU time says "Command exited with non-zero status N" first, and 127 when it could
    // not run the program.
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
    static bool built = false;
    if (built)
        return;
    built = true;
    const QString log = QDir::temp().filePath(u"bench_job_build.log"_s);
    RunChild({"cmake", "--build", BuildDir().toStdString(), "--target", "gathro"}, QDir::tempPath(), log);
    QFile::remove(log);
}

// Job settings: depth level, relative and absolute links, no narrowing, pictures and
// archives as targets; written into dir/lst/opt.lst through the program's own settings
// writer. lst/gathro.ini is left out (the job's defaults) unless perHost asks for other
// than the default connections per host.
bool WriteSettings(const QString &dir, const QString &root, int level, int perHost)
{
    const QString previous = QDir::currentPath();
    if (!QDir(dir).mkpath(u"lst"_s) || !QDir::setCurrent(dir))
        return false;
    Options &o = Opt();
    o = Options();
    o.URLroot = root;
    o.ck_level = QString::number(level);
    o.ck_jpg = 1;
    o.ck_zip = 1;
    o.ck_dir = u"c:\\bench\\"_s;
    QString error;
    bool ok = Def_Opt::SaveOptions(&error);
    if (ok && perHost > 0) {
        JobSettings job;
        job.per_host = perHost;
        ok = JobSettingsStore::Save(u"lst/gathro.ini"_s, job, &error);
    }
    QDir::setCurrent(previous);
    return ok;
}

// Distinct HTML pages among the addresses a client fetched.
QSet<QByteArray> PagesIn(const Tally &t)
{
    QSet<QByteArray> pages;
    for (const QByteArray &p : t.paths) {
        if (Site::IsHtml(p))
            pages.insert(p);
    }
    return pages;
}

struct Peer
{
    std::string name;
    std::vector<std::string> argv;   // the root URL is appended
};

struct Measured
{
    double best = 0;       // seconds of the best round
    double cpu = 0;        // CPU seconds of that round
    long rssKb = 0;        // highest over the rounds
    Tally tally;
    bool ok = true;
    std::string error;
};

// Runs gathro and the peers in turns, rounds times, over server; each one's best round
// counts, and the median of gathro's per-round ratio to each peer beside it.
std::vector<Measured> RunRounds(benchmark::State &state, Server &server, int level, const std::vector<Peer> &peers,
                                int rounds, const std::vector<std::pair<std::string, std::string>> &env,
                                std::vector<std::vector<double>> &ratios, int perHost = 0)
{
    BuildGathro();
    const QString gathro = GathroBinary();
    const std::string root = (server.origin() + u"/index.html"_s).toStdString();
    std::vector<Measured> out(peers.size() + 1);
    ratios.assign(peers.size(), {});
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> seconds(peers.size() + 1);
        for (size_t i = 0; i <= peers.size(); ++i) {
            QTemporaryDir dir;
            Measured &m = out[i];
            if (!dir.isValid() || (i == 0 && !WriteSettings(dir.path(), QString::fromStdString(root), level, perHost))) {
                m.ok = false;
                m.error = "cannot prepare a folder";
                return out;
            }
            std::vector<std::string> argv = i == 0 ? std::vector<std::string>{gathro.toStdString(), "--start"}
                                                   : peers[i - 1].argv;
            argv.push_back(root);
            server.Take();
            const ChildRun run = RunChild(argv, dir.path(), dir.filePath(u"log.txt"_s), env);
            m.tally = server.Take();
            if (!run.ok || run.exitCode == 127 || (i == 0 && run.exitCode != 0)) {
                QFile log(dir.filePath(u"log.txt"_s));
                log.open(QIODevice::ReadOnly);
                m.ok = false;
                m.error = (i == 0 ? std::string("gathro") : peers[i - 1].name) + " failed (exit "
                          + std::to_string(run.exitCode) + "): " + log.readAll().right(300).toStdString();
                return out;
            }
            seconds[i] = run.seconds;
            if (round == 0 || run.seconds < m.best) {
                m.best = run.seconds;
                m.cpu = run.cpuSeconds;
            }
            m.rssKb = std::max(m.rssKb, run.maxRssKb);
        }
        for (size_t p = 0; p < peers.size(); ++p)
            ratios[p].push_back(seconds[p + 1] / seconds[0]);
    }
    Q_UNUSED(state);
    return out;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Reports each client's rate, gathro's ratio to each peer (best rounds and median of the
// rounds), requests, connections and peak memory.
void Report(benchmark::State &state, const std::vector<Peer> &peers, const std::vector<Measured> &m,
            const std::vector<std::vector<double>> &ratios, int sitePages)
{
    state.counters["site_pages"] = sitePages;
    const QSet<QByteArray> gathroPages = PagesIn(m[0].tally);
    const double gathroRate = gathroPages.size() / m[0].best;
    state.counters["gathro_pages"] = gathroPages.size();
    state.counters["gathro_pages_per_s"] = gathroRate;
    state.counters["gathro_requests"] = m[0].tally.requests;
    state.counters["gathro_connections"] = m[0].tally.connections;
    state.counters["gathro_cpu_s"] = m[0].cpu;
    state.counters["gathro_peak_rss_MB"] = double(m[0].rssKb) / 1024.0;
    for (size_t p = 0; p < peers.size(); ++p) {
        const std::string &n = peers[p].name;
        const QSet<QByteArray> pages = PagesIn(m[p + 1].tally);
        const double rate = pages.size() / m[p + 1].best;
        state.counters[n + "_pages"] = pages.size();
        state.counters[n + "_pages_per_s"] = rate;
        state.counters[n + "_requests"] = m[p + 1].tally.requests;
        state.counters[n + "_connections"] = m[p + 1].tally.connections;
        state.counters[n + "_cpu_s"] = m[p + 1].cpu;
        state.counters["same_pages_as_" + n] = pages == gathroPages ? 1 : 0;
        state.counters["ratio_to_" + n] = gathroRate / rate;
        state.counters["ratio_to_" + n + "_median"] = Median(ratios[p]);
    }
}

// A whole job over the 1 885-page site (level 3), beside wget one page at a time, over
// http (arg 0) or https against a test authority made here (arg 1).
void BM_Job(benchmark::State &state)
{
    const bool https = state.range(0) == 1;
    Tls tls;
    if (https && (!tls.dir.isValid() || !tls.Make())) {
        state.SkipWithError("cannot make a test certificate authority (openssl)");
        return;
    }
    Server server(12, 3, 0, https ? &tls : nullptr);
    if (!server.Start()) {
        state.SkipWithError("cannot start the local server");
        return;
    }
    std::vector<Peer> peers = {{"wget", {"wget", "-r", "-l", "3", "--spider", "-q", "-e", "robots=off"}}};
    std::vector<std::pair<std::string, std::string>> env;
    if (https) {
        peers[0].argv.push_back("--ca-certificate=" + tls.ca().toStdString());
        env.push_back({"CURL_CA_BUNDLE", tls.ca().toStdString()});
    }
    std::vector<std::vector<double>> ratios;
    std::vector<Measured> m;
    for (auto _ : state) {
        m = RunRounds(state, server, 3, peers, 5, env, ratios);
        for (const Measured &one : m) {
            if (!one.ok) {
                state.SkipWithError(one.error.c_str());
                return;
            }
        }
        state.SetIterationTime(m[0].best);
    }
    Report(state, peers, m, ratios, server.site().pageCount());
}

// Peak memory of a job over a site of 14 425 pages (level 3), gathro alone.
void BM_JobMemory(benchmark::State &state)
{
    Server server(24, 3, 0, nullptr);
    if (!server.Start()) {
        state.SkipWithError("cannot start the local server");
        return;
    }
    std::vector<std::vector<double>> ratios;
    std::vector<Measured> m;
    for (auto _ : state) {
        m = RunRounds(state, server, 3, {}, 1, {}, ratios);
        if (!m[0].ok) {
            state.SkipWithError(m[0].error.c_str());
            return;
        }
        state.SetIterationTime(m[0].best);
    }
    Report(state, {}, m, ratios, server.site().pageCount());
}

// A job over a 307-page site (level 2) whose server waits delay ms before every answer,
// beside wget (one at a time) and wget2 with 8 threads. Shape 0: every page links 3 of 60
// files shared by the site; shape 1, a gallery: every page also links 4 pictures of its
// own, as picture sites do (gathro lists those without a request, the spiders ask for each).
// A third argument sets gathro's connections per host instead of its default.
void BM_Delay(benchmark::State &state)
{
    const int delay = int(state.range(0));
    const bool gallery = state.range(1) == 1;
    const int perHost = state.range(2);
    Server server(17, 2, delay, nullptr, gallery ? 4 : 0);
    if (!server.Start()) {
        state.SkipWithError("cannot start the local server");
        return;
    }
    // gathro at level 2 lists the files that level-2 pages link; the spiders reach them at
    // depth 3. The site has no deeper pages, so both visit the same pages.
    std::vector<Peer> peers = {
        {"wget2", {"wget2", "-r", "-l", "3", "--spider", "-q", "--robots=off", "--max-threads=8", "--no-host-directories"}},
    };
    // wget one page at a time takes minutes at 100 ms an answer: at 0 and 20 ms only.
    if (delay <= 20)
        peers.push_back({"wget", {"wget", "-r", "-l", "3", "--spider", "-q", "-e", "robots=off"}});
    std::vector<std::vector<double>> ratios;
    std::vector<Measured> m;
    for (auto _ : state) {
        m = RunRounds(state, server, 2, peers, delay >= 100 ? 1 : 3, {}, ratios, perHost);
        for (const Measured &one : m) {
            if (!one.ok) {
                state.SkipWithError(one.error.c_str());
                return;
            }
        }
        state.SetIterationTime(m[0].best);
    }
    state.SetLabel(std::string(gallery ? "gallery" : "shared files")
                   + (perHost > 0 ? ", per_host " + std::to_string(perHost) : std::string()));
    Report(state, peers, m, ratios, server.site().pageCount());
}

// Start-up of a command-line mode: "gathro --rule [title]" on an empty page, beside grep
// on an empty file and, when GATHRO_BASELINE names another build of gathro, that one.
void BM_StartUp(benchmark::State &state)
{
    BuildGathro();
    const std::string gathro = GathroBinary().toStdString();
    const char *baseline = std::getenv("GATHRO_BASELINE");
    std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
        {"gathro", {gathro, "--rule", "[title]"}},
        {"grep", {"grep", "-c", "x", "/dev/null"}},
    };
    if (baseline && *baseline)
        runs.push_back({"baseline", {baseline, "--rule", "[title]"}});
    QTemporaryDir dir;
    std::vector<std::vector<double>> times(runs.size());
    for (auto _ : state) {
        for (int i = 0; i < 60; ++i) {
            for (size_t r = 0; r < runs.size(); ++r) {
                const ChildRun run = RunChild(runs[r].second, dir.path(), dir.filePath(u"log.txt"_s));
                if (!run.ok) {
                    state.SkipWithError(("cannot run " + runs[r].first).c_str());
                    return;
                }
                times[r].push_back(run.seconds * 1000);
            }
        }
        state.SetIterationTime(Median(times[0]) / 1000);
    }
    for (size_t r = 0; r < runs.size(); ++r)
        state.counters[runs[r].first + "_median_ms"] = Median(times[r]);
    if (runs.size() > 2)
        state.counters["ratio_to_baseline"] = Median(times[0]) / Median(times[2]);
}

} // namespace

BENCHMARK(BM_Job)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_JobMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Delay)
    ->Args({0, 0, 0})
    ->Args({20, 0, 0})
    ->Args({20, 1, 0})
    ->Args({20, 0, 8})
    ->Args({100, 0, 0})
    ->Args({100, 1, 0})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_StartUp)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
