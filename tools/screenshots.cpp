// Takes the README's pictures of the windows, in Japanese and in English, from a small
// sample job in a scratch folder: the main window during a real job over a site served on
// 127.0.0.1 and after it, and the why-view of that job. Run under the offscreen platform:
//   QT_QPA_PLATFORM=offscreen build/gathro_screenshots docs
#include "app/win_gathro.h"
#include "app/win_windows.h"
#include "fetch/inet_model.h"
#include "links/def_link.h"
#include "rules/rip_model.h"
#include "settings/def_opt.h"
#include "settings/options.h"
#include "util/translation.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTabBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace {

// A sample site on 127.0.0.1 for the job pictures. One page is held back until release()
// so that the picture of a running job can be taken while the walk waits for it.
class SampleSite : public QObject
{
public:
    // Listens on a port the system picks on the loopback address; each accepted socket feeds Take
    // as bytes arrive and deletes itself once it is disconnected.
    explicit SampleSite(const QString &held) : m_held(held)
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Take(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString root() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()); }
    // Called each time a request for the held page is parked, so a caller can tell that the walk
    // has reached it.
    std::function<void()> onHeld;
    // Answers every parked request for the held page; from then on that page is answered at once
    // like any other.
    void release()
    {
        for (QTcpSocket *socket : std::as_const(m_waiting))
            Answer(socket, m_held);
        m_waiting.clear();
        m_released = true;
    }

private:
    void Take(QTcpSocket *socket)
    {
        // Bytes are gathered per socket until the blank line that ends the request head, since a
        // head may arrive over several reads.
        QByteArray &head = m_heads[socket];
        head += socket->readAll();
        if (!head.contains("\r\n\r\n"))
            return;
        // The path is the second blank-separated word of the request line: "GET /b/c.html
        // HTTP/1.1" gives "/b/c.html".
        const QString path = QString::fromLatin1(head.split(' ').value(1));
        if (path == m_held && !m_released) {
            m_waiting << socket;
            if (onHeld)
                onHeld();
            return;
        }
        Answer(socket, path);
    }
    void Answer(QTcpSocket *socket, const QString &path)
    {
        const QString r = root();
        QString body;
        // The root leads to /a/ and /b/page.html, which links to c.html, so the held /b/c.html is
        // reached through /b/page.html; any other path gets a plain page.
        if (path == QLatin1String("/"))
            body = QStringLiteral("<title>サンプル</title><a href=\"a/index.html\">a</a> <a href=\"b/page.html\">b</a> "
                                  "<a href=\"http://other.example.com/\">other</a> <a href=\"a/写真.jpg\">写真</a>");
        else if (path == QLatin1String("/a/index.html"))
            body = QStringLiteral("<a href=\"../b/page.html\">b</a> <a href=\"c/deep.html\">deep</a> "
                                  "<a href=\"data.zip\">zip</a> <a href=\"/\">top</a>");
        else if (path == QLatin1String("/b/page.html"))
            body = QStringLiteral("<a href=\"c.html\">c</a> <img src=\"pic.jpg\"> <a href=\"%1a/logo.jpg\">logo</a>").arg(r);
        else
            body = QStringLiteral("<p>ページ</p>");
        const QByteArray bytes = body.toUtf8();
        // The length and Connection: close let the client end the body without waiting;
        // disconnectFromHost sends what was written before it closes.
        socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Length: "
                      + QByteArray::number(bytes.size()) + "\r\nConnection: close\r\n\r\n" + bytes);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QString m_held;
    bool m_released = false;
    QList<QTcpSocket *> m_waiting;
    QHash<QTcpSocket *, QByteArray> m_heads;
};

// Runs the event loop until done() holds or ms pass; false on the time-out.
bool WaitFor(const std::function<bool()> &done, int ms = 30000)
{
    // done() is checked every 20 ms and once more after the loop, so a condition met right at the
    // time-out still counts; one already true still costs one tick.
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    tick.start(20);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

bool Save(QWidget *w, const QString &path)
{
    // Shown and given one event pass so the window is laid out before grab renders it; only a
    // written file's path is printed.
    w->show();
    QApplication::processEvents();
    if (!w->grab().save(path)) {
        std::fprintf(stderr, "gathro_screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// The main window while a job runs and once it has ended (kept open), and the why-view.
bool ShootJob(const QString &out, const QString &suffix)
{
    bool ok = true;
    // The held page keeps the job running until release(); declared before the window, the site is
    // destroyed after it.
    SampleSite site(QStringLiteral("/b/c.html"));
    // Written relative to the scratch folder that main made current.
    QFile ini(QStringLiteral("lst/gathro.ini"));
    if (!ini.open(QIODevice::WriteOnly) || ini.write("[job]\nkeep_window_open=true\nfetch_ahead=1\n") < 0)
        return false;
    ini.close();
    Gathro main;
    main.Form_Load();
    // Points the job at the sample site with ck_level at 2 and the jpg and zip checks on; the save
    // error is not looked at.
    Opt().URLroot = site.root();
    Opt().ck_level = QStringLiteral("2");
    Opt().ck_jpg = 1;
    Opt().ck_zip = 1;
    QString error;
    Def_Opt::SaveOptions(&error);
    main.resize(760, main.height());
    main.show();
    bool held = false;
    // Both flags are set by handlers connected before StartJob, so a held request or jobEnded
    // coming during a wait is not missed.
    site.onHeld = [&] { held = true; };
    bool ended = false;
    QObject::connect(&main, &Gathro::jobEnded, &main, [&] { ended = true; });
    // A failed start, or 30 s without the held request, ends the run here with no job pictures.
    if (!main.StartJob() || !WaitFor([&] { return held; })) {
        std::fprintf(stderr, "gathro_screenshots: the sample job did not reach its held page\n");
        return false;
    }
    ok &= Save(&main, out + QStringLiteral("/main-window-job") + suffix + QStringLiteral(".png"));
    // Releasing lets the walk finish; its end is waited for before the finished picture and the
    // why-view are taken.
    site.release();
    if (!WaitFor([&] { return ended; })) {
        std::fprintf(stderr, "gathro_screenshots: the sample job did not end\n");
        return false;
    }
    ok &= Save(&main, out + QStringLiteral("/main-window-done") + suffix + QStringLiteral(".png"));
    main.whyCL_Click();
    ok &= Save(Windows::Why(true), out + QStringLiteral("/why-view") + suffix + QStringLiteral(".png"));
    Windows::CloseAll();
    return ok;
}

bool Shoot(const QString &out, const QString &suffix)
{
    // Fills each window with fixed sample data, with no network, and saves one picture per window
    // and per options tab, each name ending in suffix; the job pictures follow.
    bool ok = true;
    Gathro main;
    main.Form_Load();
    Opt().URLroot = QStringLiteral("http://www.example.jp/");
    QString error;
    Def_Opt::SaveOptions(&error);
    main.Form_Load();
    Def_Opt::SeedLinkTable(Opt().URLroot, &error);
    Def_Link::AddLinks(QStringLiteral("http://www.example.jp/a/index.html\r\nhttp://www.example.jp/a/日本語.html\r\n"
                                      "http://www.example.jp/b/page.html\r\n"),
                       1);
    Def_Link::AddLinks(QStringLiteral("http://www.example.jp/b/c/写真.jpg\r\nhttp://www.example.jp/b/c/data.zip\r\n"), 2);
    main.ReloadView();
    main.SetStatus(1, QStringLiteral("2"));
    main.SetStatus(2, QStringLiteral("3/6"));
    main.SetStatus(3, QStringLiteral("相対ﾊﾟｽのURLを抽出、巡回"));
    main.resize(760, main.height());
    ok &= Save(&main, out + QStringLiteral("/main-window") + suffix + QStringLiteral(".png"));

    InetModel *inet = InetModel::instance();
    // The fetch window shows what the InetModel singleton holds: a URL, its HTML and three panel
    // texts.
    inet->setURL(QStringLiteral("http://www.example.jp/a/index.html"));
    inet->setHTML(QStringLiteral("<html><head><title>サンプル</title></head>\r\n<body>\r\n"
                                 "<a href=\"b/page.html\">ページ</a>\r\n<img src=\"c/写真.jpg\">\r\n</body></html>"));
    inet->setPanel(1, QStringLiteral("SJIS"));
    inet->setPanel(2, QStringLiteral("131"));
    inet->setPanel(3, QStringLiteral("完了"));
    ok &= Save(Windows::Fetch(true), out + QStringLiteral("/fetch-window") + suffix + QStringLiteral(".png"));

    RipModel *rip = RipModel::instance();
    rip->setCmd1(QStringLiteral("[href URLa]"));
    rip->setURL1(QStringLiteral("http://www.example.jp/a/b/index.html"));
    rip->ripButton_Click();
    ok &= Save(Windows::Rules(true), out + QStringLiteral("/rule-window") + suffix + QStringLiteral(".png"));

    QWidget *options = Windows::Options(true);
    auto *tabs = options->findChild<QTabBar *>(QStringLiteral("tbsOptions"));
    // Each tab becomes current in turn and is saved as options-tab1, options-tab2 and so on; ok &=
    // keeps going after a failed save but makes the result false.
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        ok &= Save(options, out + QStringLiteral("/options-tab%1").arg(i + 1) + suffix + QStringLiteral(".png"));
    }
    Windows::CloseAll();
    // Windows are closed and the rule model unloaded before ShootJob builds a fresh main window.
    RipModel::unload();
    ok &= ShootJob(out, suffix);
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: gathro_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    // Made absolute before the current directory changes, since a relative folder would otherwise
    // be read against the scratch folder.
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    // The sample lists and settings go into this folder, which is removed when work is destroyed
    // on return.
    QTemporaryDir work;
    if (!work.isValid() || !QDir::setCurrent(work.path()))
        return 1;
    // Japanese pictures come first with no suffix; the English translation is then installed and
    // the same set is taken again with -en.
    bool ok = Shoot(out, QString());
    if (!Translation::InstallEnglish(&app)) {
        std::fprintf(stderr, "gathro_screenshots: no English translation\n");
        return 1;
    }
    ok &= Shoot(out, QStringLiteral("-en"));
    return ok ? 0 : 1;
}
