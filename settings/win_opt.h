#pragma once
#include "settings/job_settings.h"
#include "settings/options.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
#include <QLineEdit>
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabBar;
class QToolButton;

// Up and down arrows bound to a number text box: each step reads the box's number, moves
// it by one within the range and writes it back, so the box stays the one place the
// number lives.
class UpDown : public QWidget
{
    Q_OBJECT
public:
    explicit UpDown(QWidget *parent = nullptr);
    void setBuddy(QLineEdit *buddy) { m_buddy = buddy; }
    void setRange(int minimum, int maximum);
    int minimum() const { return m_min; }
    int maximum() const { return m_max; }
    void stepBy(int steps);

private:
    QPointer<QLineEdit> m_buddy;
    QToolButton *m_up;
    QToolButton *m_down;
    int m_min = 0;
    int m_max = 100;
};

// The options window: edits the live Options record in place, saves or drops the edits,
// opens the job's folders and queue file, and splits the queue file. The network tab and
// the whole-page harvest box edit a copy of lst/gathro.ini's settings, written beside
// lst/opt.lst by the same save; a job reads that file when it starts.
class opt : public QWidget
{
    Q_OBJECT
public:
    // The live window; when there is none and create is true, a new one is made hidden
    // (which loads the settings file). Closing the window destroys it.
    static opt *instance(bool create = true);
    static bool exists();

    ~opt() override;

    // Twips of the window's design to pixels.
    static int Tw(int twips);

    // Handlers, public so that the main window and tests can drive them as a user would.
    void tbsOptions_Click();
    void c_savequit_Click();
    void c_cancel_Click();
    void c_save_Click();
    void c_split_Click();
    void c_foldTg_Click();
    void c_foldEx_Click();
    void c_reget_Click();
    // Writes the aria2 input file beside the queue file and says where it went.
    void c_aria2_Click();
    void Drive1_Change();
    void Dir1_Change();
    QString Dir1Path() const { return m_dir1Path; }
    // The lst/gathro.ini settings as the controls hold them, saved or not.
    const JobSettings &EditedJobSettings() const { return m_job; }
    // A level the settings file can hold: 0 to 999, digits only.
    static bool LevelAcceptable(const QString &text);
    // What the level box takes, as the window says it.
    static QString LevelRule();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    opt();
    void Form_Load();
    void Form_Unload();
    bool Form_KeyDown(QKeyEvent *event);
    void Dir1_ItemActivated(QListWidgetItem *item);
    bool Dir1_SetPath(const QString &path, bool fireChange);

    void BuildTargetPanel(QWidget *panel);
    void BuildConditionPanel(QWidget *panel);
    void BuildFilePanel(QWidget *panel);
    void BuildNetworkPanel(QWidget *panel);
    QSpinBox *BindNumber(QWidget *parent, const char *name, int JobSettings::*field, int minimum, int maximum);
    QCheckBox *BindJobCheck(QWidget *parent, const char *name, const QString &caption, bool JobSettings::*field);
    void LoadJobSettings();
    QCheckBox *BindCheck(QWidget *parent, const char *name, const QString &caption, int Options::*field);
    QLineEdit *BindText(QWidget *parent, const char *name, QString Options::*field);
    QRadioButton *BindChoice(QWidget *parent, const char *name, const QString &caption);
    void RefreshFromRecord();
    bool Save();
    void OpenWithDesktop(const QString &path, const QString &error);

    QTabBar *tbsOptions = nullptr;
    static constexpr int kTabs = 4;
    QWidget *picOptions[kTabs] = {};
    QLineEdit *ck_level = nullptr;
    UpDown *UpDown1 = nullptr;
    QRadioButton *ck_low1 = nullptr;
    QRadioButton *ck_low2 = nullptr;
    QRadioButton *ck_low3 = nullptr;
    QButtonGroup *lowGroup = nullptr;
    QLineEdit *ck_dir = nullptr;
    QComboBox *Drive1 = nullptr;
    QListWidget *Dir1 = nullptr;
    QPushButton *c_split = nullptr;
    QLabel *c_split2 = nullptr;

    std::vector<std::function<void()>> m_refreshers;
    JobSettings m_job;
    std::vector<std::function<void()>> m_jobRefreshers;
    bool m_loading = false;
    bool m_splitting = false;
    int m_driveIndex = -1;
    QString m_dir1Path;
};
