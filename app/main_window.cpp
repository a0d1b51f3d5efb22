// The window program, started by gathro when it is given no command-line mode.
#include "app/leak_check.h"
#include "app/stop_signals.h"
#include "app/win_gathro.h"
#include "util/lib_string.h"
#include "util/translation.h"

#include <QApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QUrl>
#include <cstdio>

int main(int argc, char *argv[])
{
    LeaveLeakChecksToTheTests();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("gathro"));
    // The desktop entry's name, so the desktop finds its icon for the window.
    app.setDesktopFileName(QStringLiteral("io.github.gathro.Gathro"));
    app.setWindowIcon(QIcon(QStringLiteral(":/data/gathro.png")));
    if (Translation::WantsEnglish() && !Translation::InstallEnglish(&app))
        std::fputs("gathro: the English captions could not be loaded; the windows stay Japanese\n", stderr);
    Lib_string::SetOpener([](const QUrl &url) { return QDesktopServices::openUrl(url); });

    Gathro window;
    QObject::connect(&window, &Gathro::unloaded, &app, [] { QCoreApplication::exit(0); });
    // A signal to stop closes the main window, as a user would: the walk stops between
    // two pages and leaves every file whole, with the page in progress still unvisited.
    StopSignals::Install([&window](int) { window.Form_Unload(); });
    window.Form_Load();
    window.show();
    const int rc = app.exec();
    if (const int sig = StopSignals::Received())
        return 128 + sig;
    return rc;
}
