// Takes the README's pictures of the four windows, in Japanese and in English, from a
// small sample job in a scratch folder. Run under the offscreen platform:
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
#include <QTabBar>
#include <QTemporaryDir>
#include <cstdio>

namespace {

bool Save(QWidget *w, const QString &path)
{
    w->show();
    QApplication::processEvents();
    if (!w->grab().save(path)) {
        std::fprintf(stderr, "gathro_screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool Shoot(const QString &out, const QString &suffix)
{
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
    for (int i = 0; i < 3; ++i) {
        tabs->setCurrentIndex(i);
        ok &= Save(options, out + QStringLiteral("/options-tab%1").arg(i + 1) + suffix + QStringLiteral(".png"));
    }
    Windows::CloseAll();
    RipModel::unload();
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
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QTemporaryDir work;
    if (!work.isValid() || !QDir::setCurrent(work.path()))
        return 1;
    bool ok = Shoot(out, QString());
    if (!Translation::InstallEnglish(&app)) {
        std::fprintf(stderr, "gathro_screenshots: no English translation\n");
        return 1;
    }
    ok &= Shoot(out, QStringLiteral("-en"));
    return ok ? 0 : 1;
}
