#include "app/win_gathro.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Gathro window;
    window.show();
    return app.exec();
}
