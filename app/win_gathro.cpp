#include "app/win_gathro.h"

#include "app/job_setup.h"
#include "app/win_windows.h"
#include "fetch/inet_model.h"
#include "links/def_link.h"
#include "rules/rip_model.h"
#include "settings/def_opt.h"
#include "settings/win_msgbox.h"
#include "util/codepage.h"
#include "util/lib_string.h"
#include "util/paths.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTextCursor>
#include <cstdio>


namespace {
int Px(int twips)
{
    return qRound(double(twips) / Gathro::TwipsPerPixel);
}

QRect TwipsRect(int left, int top, int width, int height)
{
    return QRect(Px(left), Px(top), Px(width), Px(height));
}

// Case folding code point by code point, the folding a caseless find compares with; the
// length never changes, so a position in the folded text is a position in the original.
QString Folded(const QString &text)
{
    QString out = text;
    char16_t *p = reinterpret_cast<char16_t *>(out.data());
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x80) {
            if (c >= u'A' && c <= u'Z')
                p[i] = char16_t(c + 32);
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(c, p[i + 1]));
            if (QChar::requiresSurrogates(folded)) {
                p[i] = QChar::highSurrogate(folded);
                p[i + 1] = QChar::lowSurrogate(folded);
            }
            ++i;
        } else {
            p[i] = QChar::toCaseFolded(c);
        }
    }
    return out;
}

QPushButton *Button(QWidget *parent, const char *name, const QString &caption, const QString &tip, QRect rect)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(tip);
    button->setGeometry(rect);
    return button;
}
} // namespace

QSize Gathro::WordsOrSize(int innerWidthTwips, int innerHeightTwips)
{
    return QSize(qAbs(innerWidthTwips - 940), qAbs(innerHeightTwips - 680));
}

Gathro::Gathro(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Gathro"));
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);

    m_start = Button(this, "start", QStringLiteral("start"),
                     QStringLiteral("新規ｽﾀｰﾄする、ﾘｽﾄﾌｧｲﾙをｸﾘｱします"), TwipsRect(60, 60, 735, 225));
    m_optCL = Button(this, "optCL", QStringLiteral("options"), QStringLiteral("ｵﾌﾟｼｮﾝの設定"),
                     TwipsRect(60, 540, 735, 225));
    m_inetCL = Button(this, "inetCL", QStringLiteral("inet"),
                      QStringLiteral("inet ﾓﾆﾀｰ画面の表示 ｲﾝﾀｰﾈｯﾄｱｸｾｽ"), TwipsRect(60, 780, 735, 225));
    m_ripCL = Button(this, "ripCL", QStringLiteral("rip"),
                     QStringLiteral("rip ﾓﾆﾀｰ画面の表示 htmlの解析抽出"), TwipsRect(60, 1020, 735, 225));

    m_URLroot = new QLineEdit(QStringLiteral("http://"), this);
    m_URLroot->setObjectName(QStringLiteral("URLroot"));
    m_URLroot->setGeometry(TwipsRect(900, 60, 5475, 255));

    m_WordsOr = new QPlainTextEdit(QStringLiteral("ファイルからロード"), this);
    m_WordsOr->setObjectName(QStringLiteral("WordsOr"));
    m_WordsOr->setToolTip(QStringLiteral("検索キー（orモード）"));
    m_WordsOr->setGeometry(TwipsRect(900, 360, 5475, 1275));
    m_WordsOr->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_viewText = m_WordsOr->toPlainText();

    m_Image1 = new QLabel(this);
    m_Image1->setObjectName(QStringLiteral("Image1"));
    m_Image1->setPixmap(QPixmap(QStringLiteral(":/data/gathro.png")));
    m_Image1->setGeometry(TwipsRect(150, 1260, 480, 480));
    m_Image1->setToolTip(QStringLiteral("ホームページを開く ") + HomePage);
    m_Image1->setCursor(Qt::PointingHandCursor);
    m_Image1->installEventFilter(this);

    m_Status1 = new QStatusBar(this);
    m_Status1->setObjectName(QStringLiteral("Status1"));
    m_Status1->setSizeGripEnabled(false);
    const QString labels[3] = {QStringLiteral("ﾀｰｹﾞｯﾄの抽出数"), QStringLiteral("処理数/URL数"),
                               QStringLiteral("状態")};
    const int widths[3] = {2469, 2469, 7049};
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(labels[i], m_Status1);
        m_panels[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        m_panels[i]->setToolTip(labels[i]);
        m_panels[i]->setFrameShape(QFrame::StyledPanel);
        // The walk sets these texts about ten times a page: plain text of a fixed size,
        // named for assistive tools, costs a text change no layout pass and no rich-text
        // sniffing, and no name-change notice per text.
        m_panels[i]->setTextFormat(Qt::PlainText);
        m_panels[i]->setAccessibleName(labels[i]);
        m_panels[i]->setFixedSize(Px(widths[i]), m_panels[i]->sizeHint().height());
        m_Status1->addWidget(m_panels[i]);
    }

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("Summary"));
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setWordWrap(true);
    m_summary->hide();

    resize(Px(6420), Px(2100));

    connect(m_start, &QPushButton::clicked, this, &Gathro::start_Click);
    connect(m_optCL, &QPushButton::clicked, this, &Gathro::optCL_Click);
    connect(m_inetCL, &QPushButton::clicked, this, &Gathro::inetCL_Click);
    connect(m_ripCL, &QPushButton::clicked, this, &Gathro::ripCL_Click);
    connect(m_WordsOr, &QPlainTextEdit::textChanged, this, [this] {
        m_viewDirty = true;
        m_pendingPos = -1;
        WordsOr_Change();
    });
    connect(m_URLroot, &QLineEdit::textEdited, this, [](const QString &text) {
        Opt().URLroot = text;
        OptionsNotifier::instance()->notifyEdited();
    });
    connect(OptionsNotifier::instance(), &OptionsNotifier::reloaded, this, &Gathro::RefreshRoot);

    // The job reports on this thread; the fetch and rule windows show the page it works on.
    auto sync = [this] { m_job.setOptions(Opt()); };
    connect(OptionsNotifier::instance(), &OptionsNotifier::edited, this, sync);
    connect(OptionsNotifier::instance(), &OptionsNotifier::reloaded, this, sync);
    connect(InetModel::instance(), &InetModel::changed, this,
            [this] { m_job.setFetchSettings(CurrentFetchSettings()); });
    connect(&m_job, &Job::status, this, &Gathro::SetStatus);
    connect(&m_job, &Job::recordReached, this, [this](int, int, const QString &url) {
        if (!FindInView(url))
            ReloadView();
    });
    connect(&m_job, &Job::pageFetched, this, [](const QString &url, const QString &html) {
        InetModel *inet = InetModel::instance();
        inet->setURL(url);
        inet->setHTML(html);
        RipModel *rip = RipModel::instance();
        rip->setURL1(url);
        rip->setTxBefore(html);
    });
    connect(&m_job, &Job::fetchStatus, this,
            [](int panel, const QString &text) { InetModel::instance()->setPanel(panel, text); });
    connect(&m_job, &Job::listShown, this, [](const QString &list) { RipModel::instance()->setTxAfter(list); });
    connect(&m_job, &Job::inFlight, this, [](int count) { InetModel::instance()->setInFlight(count); });
    connect(InetModel::instance(), &InetModel::skipRequested, this, [this] { m_job.Skip(); });
    connect(&m_job, &Job::finished, this, &Gathro::JobFinished);
}

Gathro::~Gathro() = default;

QString Gathro::panelText(int panel) const
{
    return (panel >= 1 && panel <= 3) ? m_panels[panel - 1]->text() : QString();
}

void Gathro::SetStatus(int panel, const QString &value)
{
    if (panel >= 1 && panel <= 3)
        m_panels[panel - 1]->setText(value);
}

void Gathro::RefreshRoot()
{
    if (m_URLroot->text() != Opt().URLroot)
        m_URLroot->setText(Opt().URLroot);
}

void Gathro::Report(const QStringList &messages)
{
    for (const QString &message : messages)
        Report(message);
}

FetchSettings Gathro::CurrentFetchSettings() const
{
    const InetModel *inet = InetModel::instance();
    return {inet->DataMax, inet->retry, inet->timeout};
}

void Gathro::Report(const QString &text)
{
    if (m_unattended) {
        std::fprintf(stderr, "gathro: %s\n", text.toLocal8Bit().constData());
        return;
    }
    MessageBoxSeam::warning(this, QStringLiteral("Gathro"), text);
}

void Gathro::ReloadView()
{
    const QString path = Paths::LinkTable();
    QFile file(path);
    QString text;
    // Only a regular file: opening a FIFO would block, and a device may never end.
    if (QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly))
        text = Codepage::FromCp932(file.readAll());
    // The box holds paragraphs; keeping our copy in the same shape lets a find map
    // straight to a cursor position.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_WordsOr->setPlainText(text);
    m_viewText = text;
    m_viewDirty = false;
    m_foldedDirty = true;
    m_pendingPos = -1;
}

bool Gathro::FindInView(const QString &url)
{
    if (m_viewDirty) {
        m_viewText = m_WordsOr->toPlainText();
        m_viewDirty = false;
        m_foldedDirty = true;
    }
    if (url.isEmpty())
        return false;
    // Both sides folded once, then an exact search: the same first match as a caseless
    // search, without folding the whole view again for every link of the walk.
    if (m_foldedDirty) {
        m_viewFinder.setText(Folded(m_viewText));
        m_foldedDirty = false;
    }
    // The walk looks up every link of the table in a view as long as the table.
    const qsizetype pos = m_viewFinder.indexOf(Folded(url));
    if (pos < 0)
        return false;
    if (isVisible()) {
        SelectInView(pos, url.size());
    } else {
        m_pendingPos = pos;
        m_pendingLength = url.size();
    }
    return true;
}

void Gathro::SelectInView(qsizetype pos, qsizetype length)
{
    QTextCursor cursor(m_WordsOr->document());
    cursor.setPosition(int(pos));
    cursor.setPosition(int(pos + length), QTextCursor::KeepAnchor);
    m_WordsOr->setTextCursor(cursor);
}

void Gathro::Form_Load()
{
    // A new options window loads (and reports) the settings itself.
    const bool optionsExisted = Windows::Options(false) != nullptr;
    Report(JobSetup::LoadWorkspace(false).messages);
    ReloadView();
    InetModel *inet = InetModel::instance();
    inet->setDataMax(QStringLiteral("200000"));
    SetStatus(2, QString::number(Def_Link::LinkCount()));
    Windows::Options(true);
    QString error;
    if (!Def_Opt::LoadOptions(&error)) {
        if (optionsExisted)
            Report(error);
    } else if (!Def_Opt::LoadWarnings().isEmpty()) {
        Report(Def_Opt::LoadWarnings());
    }
    RefreshRoot();
    inet->setDataMax(QStringLiteral("200000"));
    inet->setRetry(QStringLiteral("4"));
    inet->setTimeout(QStringLiteral("60"));
}

void Gathro::Form_Resize()
{
    setWindowTitle(QStringLiteral("Gathro ver.000712 << ") + QDir::toNativeSeparators(QDir::currentPath()));
    const QSize twips = WordsOrSize(width() * TwipsPerPixel, height() * TwipsPerPixel);
    m_WordsOr->resize(Px(twips.width()), Px(twips.height()));
    const int barHeight = m_Status1->sizeHint().height();
    m_Status1->setGeometry(0, height() - barHeight, width(), barHeight);
}

void Gathro::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void Gathro::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    Form_Resize();
    if (m_pendingPos >= 0) {
        const qsizetype pos = m_pendingPos;
        m_pendingPos = -1;
        SelectInView(pos, m_pendingLength);
    }
}

void Gathro::start_Click()
{
    if (m_job.running()) {
        // A second job inside the running one would empty the table under the walk.
        Report(QStringLiteral("巡回中です。新規ｽﾀｰﾄは今の巡回が終わってから行ってください。\n"
                              "A job is running; start a new one after it ends."));
        return;
    }
    if (!m_unattended
        && !MessageBoxSeam::question(this, QStringLiteral("ｽﾀｰﾄ確認"),
                                     QStringLiteral("新規ｽﾀｰﾄ、前回のﾘｽﾄﾌｧｲﾙをｸﾘｱします")))
        return;
    StartJob();
}

bool Gathro::StartJob()
{
    if (m_job.running()) {
        Report(QStringLiteral("巡回中です。新規ｽﾀｰﾄは今の巡回が終わってから行ってください。\n"
                              "A job is running; start a new one after it ends."));
        return false;
    }
    const JobSetup::Step step = JobSetup::PrepareStart([this] {
        Form_Load();
        return QStringList();
    });
    Report(step.messages);
    if (!step.ok)
        return false;
    return RunJob(Job::Kind::Start);
}

bool Gathro::ResumeJob()
{
    if (m_job.running()) {
        // A second walk over the same table would take the same records twice.
        Report(QStringLiteral("巡回中です。再開は今の巡回が終わってから行ってください。\n"
                              "A job is running; resume a job after it ends."));
        return false;
    }
    const JobSetup::Step step = JobSetup::PrepareResume([this] {
        Form_Load();
        return QStringList();
    });
    Report(step.messages);
    if (!step.ok)
        return false;
    return RunJob(Job::Kind::Resume);
}

bool Gathro::RunJob(Job::Kind kind)
{
    const JobSettingsStore::Loaded settings = JobSettingsStore::Load(Paths::JobSettingsFile());
    Report(settings.warnings);
    m_keepOpen = settings.settings.keep_window_open;
    return m_job.Run(Opt(), CurrentFetchSettings(), settings.settings, kind);
}

void Gathro::ShowSummary(const Crawler::Result &result)
{
    QString text = m_lastSummary;
    if (result.rootFailed)
        text = QStringLiteral("The root page could not be fetched. ") + text;
    m_summary->setText(text);
    m_summary->setVisible(true);
    m_summary->setToolTip(text);
}

void Gathro::JobFinished(const Crawler::Result &result)
{
    InetModel::instance()->setInFlight(0);
    m_lastSummary = result.summary.Text();
    switch (result.outcome) {
    case Crawler::Outcome::Finished:
        ShowSummary(result);
        if (!m_keepOpen)
            Form_Unload();
        break;
    case Crawler::Outcome::Ended:
        if (!m_ending)
            ShowSummary(result);
        break;
    case Crawler::Outcome::Stopped:
        SetStatus(3, result.error);
        ShowSummary(result);
        Report(result.error);
        break;
    }
    emit jobEnded(result);
}

void Gathro::optCL_Click()
{
    QWidget *w = Windows::Options(true);
    w->setVisible(!w->isVisible());
}

void Gathro::inetCL_Click()
{
    QWidget *w = Windows::Fetch(true);
    w->setVisible(!w->isVisible());
}

void Gathro::ripCL_Click()
{
    QWidget *w = Windows::Rules(true);
    w->setVisible(!w->isVisible());
}

void Gathro::Image1_Click()
{
    Lib_string::ShellOpen(HomePage);
}

bool Gathro::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_Image1 && event->type() == QEvent::MouseButtonRelease) {
        Image1_Click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void Gathro::Form_Unload()
{
    if (m_ending)
        return;
    m_ending = true;
    m_job.Stop();
    Windows::CloseAll();
    hide();
    emit unloaded();
}

void Gathro::closeEvent(QCloseEvent *event)
{
    Form_Unload();
    event->accept();
}
