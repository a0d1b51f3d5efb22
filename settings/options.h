#pragma once
#include <QObject>
#include <QString>

// The user's settings, one field per input control of the options window and named as
// that control, plus the main window's root URL. There is one live record (Opt()) on the
// main thread; the windows edit it in place and say so (OptionsNotifier), and a running
// job takes a copy of each edit, so that it takes effect at its next use.
struct Options
{
    QString URLroot = QStringLiteral("http://");
    QString ck_dir = QStringLiteral("c:\\My Downloads\\pic");
    QString ex_wrg = QStringLiteral("def.wrg");
    QString ex_mail = QStringLiteral("mail.txt");
    QString c_splitL = QStringLiteral("2000");
    QString ck_level = QStringLiteral("2");
    bool ck_low3 = true;
    bool ck_low2 = false;
    bool ck_low1 = false;
    int ck_rel = 1;
    int ck_abs = 1;
    int ck_Java = 0;
    int ck_xlinkt = 0;
    int ck_xlink = 0;
    int ck_jp = 0;
    int ck_jpg = 1;
    int ck_gif = 0;
    int ck_mp3 = 0;
    int ck_wav = 0;
    int ck_mid = 0;
    int ck_lzh = 0;
    int ck_zip = 0;
    int ck_rar = 0;
    int ck_mpg = 0;
    int ck_avi = 0;
    int ck_ram = 0;
    int ck_html = 0;
    int ck_htm = 0;
    int ck_log = 0;
    int ck_rxx = 0;
    QString ck_x1;
    QString ck_x2;
    QString ck_x3;
    QString ck_x4;
    int ck_mail = 0;
};

// Tells the windows that the record was replaced as a whole (loaded from the file or
// reset), so that they refresh their controls from it.
class OptionsNotifier : public QObject
{
    Q_OBJECT
public:
    static OptionsNotifier *instance();
    // The windows call this after an edit of the live record.
    void notifyEdited() { emit edited(); }
signals:
    void reloaded();
    void edited();
};

// The live record.
Options &Opt();
