#pragma once
#include "app/job.h"
#include "util/text_finder.h"

#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QWidget>


class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;

// The main window: root URL, start button, window toggles, view of the link table and
// the status bar that shows a job's progress.
class Gathro : public QWidget
{
    Q_OBJECT
public:
    explicit Gathro(QWidget *parent = nullptr);
    ~Gathro() override;

    static constexpr int TwipsPerPixel = 15;
    // The page the picture opens: the README installed with the program (or, run from the
    // build folder, the source tree's), as a file URL; empty when there is none.
    static QString HomePage();

    // WordsOr's size in twips for an inner window size in twips.
    static QSize WordsOrSize(int innerWidthTwips, int innerHeightTwips);

    // Unattended runs: no confirmation, messages go to standard error, and the program's
    // exit code tells how the job ended.
    void setUnattended(bool unattended) { m_unattended = unattended; }

    QString panelText(int panel) const;
    // The summary of the last job that ended, empty before.
    QString lastSummary() const { return m_lastSummary; }

    void SetStatus(int panel, const QString &value);
    // Finds url in the view from its first character, any letter case, selecting it.
    bool FindInView(const QString &url);
    void ReloadView();
    bool Ending() const { return m_ending; }
    // The job the window starts and shows.
    Job &job() { return m_job; }

public slots:
    void Form_Load();
    void Form_Resize();
    void start_Click();
    // The job after the confirmation: prepares the files and starts the walk; false when
    // it could not start (the user has been told why). jobEnded follows a start.
    bool StartJob();
    // Goes on with the job that lst/ holds: the walk from the table's first unvisited
    // record, with the settings file's options, appending to the job's queue file. Nothing
    // is emptied or seeded.
    bool ResumeJob();
    void optCL_Click();
    void inetCL_Click();
    void ripCL_Click();
    // Shows or hides the why-view, read afresh when it is shown.
    void whyCL_Click();
    // Goes on with a stopped or killed job in this folder (ResumeJob).
    void resume_Click();
    void Image1_Click();
    // The stop button, Esc or Ctrl+. : stops the running job at the next page boundary.
    void stop_Click();
    void Form_Unload();
    void WordsOr_Change() {}

signals:
    // The program ends with the main window; main() quits on this.
    void unloaded();
    void jobEnded(const Crawler::Result &result);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void RefreshRoot();
    bool RunJob(Job::Kind kind);
    void JobFinished(const Crawler::Result &result);
    void ShowSummary(const Crawler::Result &result);
    static QString SummaryText(const JobLog::Summary &summary);
    static QString ShownPanelText(int panel, const QString &value);
    void ShowProgress(int visited, int count);
    // Stop while a job runs, resume while none does.
    void ShowRunning();
    void Report(const QString &text);
    void Report(const QStringList &messages);
    FetchSettings CurrentFetchSettings() const;
    void SelectInView(qsizetype pos, qsizetype length);

    QPushButton *m_start = nullptr;
    QPushButton *m_optCL = nullptr;
    QPushButton *m_inetCL = nullptr;
    QPushButton *m_ripCL = nullptr;
    QPushButton *m_whyCL = nullptr;
    QPushButton *m_stop = nullptr;
    QPushButton *m_resume = nullptr;
    QProgressBar *m_progress = nullptr;
    QLineEdit *m_URLroot = nullptr;
    QPlainTextEdit *m_WordsOr = nullptr;
    QLabel *m_Image1 = nullptr;
    QStatusBar *m_Status1 = nullptr;
    QLabel *m_panels[3] = {};
    QString m_panelTexts[3];   // as the walk wrote them; the panels show them translated
    QLabel *m_summary = nullptr;   // the last job's summary, once a job has ended
    QString m_viewText;        // the text of WordsOr as last loaded, for a fast find
    TextFinder m_viewFinder;   // m_viewText case-folded, set on the first find after a change
    bool m_viewDirty = false;
    bool m_foldedDirty = true;
    // A find's selection while the window is hidden: laying the box out for a selection
    // nobody sees costs more than the rest of a page's steps; it is applied on show.
    qsizetype m_pendingPos = -1;
    qsizetype m_pendingLength = 0;
    bool m_ending = false;
    bool m_unattended = false;
    bool m_keepOpen = false;   // the job's keep_window_open
    QString m_lastSummary;
    // While a job runs, an open why-view follows the log about once a second.
    QTimer *m_whyRefresh = nullptr;
    Job m_job;
};
