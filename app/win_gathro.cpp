/*
 * Builds the main window and ties it to the Job it owns. Buttons and shortcuts start, resume and
 * stop the job, or toggle the other windows. The job's signals feed the status panels, the
 * progress bar, the fetch and rule models, and the view of the link table. Each record the walk
 * reaches is looked up in that view through a case-folded copy held in a TextFinder; the table is
 * reloaded from disk when the record is not found. When the job ends, JobFinished updates the bar,
 * the why-view and the summary, and may close the window, which stops the job and emits unloaded.
 */
#include "app/win_gathro.h"

#include "app/homepage.h"
#include "app/job_setup.h"
#include "app/win_status_texts.h"
#include "app/win_why.h"
#include "app/win_windows.h"
#include "fetch/inet_model.h"
#include "links/def_link.h"
#include "rules/rip_model.h"
#include "settings/def_opt.h"
#include "settings/win_msgbox.h"
#include "settings/win_opt.h"
#include "util/codepage.h"
#include "util/lib_string.h"
#include "util/paths.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStyle>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdio>


namespace {
// Design twips to pixels at 15 twips per pixel, rounded: Px(735) is 49 and Px(225) is 15.
int Px(int twips)
{
    return qRound(double(twips) / Gathro::TwipsPerPixel);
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
        // ASCII letters fold by adding 32, so 'A' (0x41) becomes 'a' (0x61); other ASCII stays as
        // it is.
        if (c < 0x80) {
            if (c >= u'A' && c <= u'Z')
                p[i] = char16_t(c + 32);
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            // A well-formed surrogate pair folds as one code point. The pair is rewritten only
            // when the folded value still needs two units, which keeps the length.
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(c, p[i + 1]));
            if (QChar::requiresSurrogates(folded)) {
                p[i] = QChar::highSurrogate(folded);
                p[i + 1] = QChar::lowSurrogate(folded);
            }
            // Steps over the low half that was just handled.
            ++i;
        } else {
            // Any other unit, including a lone surrogate, folds on its own.
            p[i] = QChar::toCaseFolded(c);
        }
    }
    return out;
}

QPushButton *Button(QWidget *parent, const char *name, const QString &caption, const QString &tip)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(tip);
    // The design's button, 735 x 225 twips.
    button->setFixedSize(Px(735), Px(225));
    return button;
}

// Rows of the link table the window shows at its first size.
constexpr int kDefaultRows = 24;
} // namespace

QSize Gathro::WordsOrSize(int innerWidthTwips, int innerHeightTwips)
{
    // Absolute differences, so the result is never negative: 12000 x 9000 gives 11060 x 8320, and
    // 500 x 500 gives 440 x 180.
    return QSize(qAbs(innerWidthTwips - 940), qAbs(innerHeightTwips - 680));
}

Gathro::Gathro(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Gathro"));
    QFont small = font();
    small.setPixelSize(11);
    // Children inherit this 11-pixel font unless they set their own.
    setFont(small);

    m_start = Button(this, "start", tr("start"), tr("新規ｽﾀｰﾄする、ﾘｽﾄﾌｧｲﾙをｸﾘｱします"));
    m_optCL = Button(this, "optCL", tr("options"), tr("ｵﾌﾟｼｮﾝの設定"));
    m_inetCL = Button(this, "inetCL", tr("inet"), tr("inet ﾓﾆﾀｰ画面の表示 ｲﾝﾀｰﾈｯﾄｱｸｾｽ"));
    m_ripCL = Button(this, "ripCL", tr("rip"), tr("rip ﾓﾆﾀｰ画面の表示 htmlの解析抽出"));
    m_whyCL = Button(this, "whyCL", tr("why"), tr("why ﾘﾝｸの行方（追加、除外、ﾀｰｹﾞｯﾄ）の表示"));
    m_stop = Button(this, "stop", tr("stop"), tr("巡回を止める、ﾍﾟｰｼﾞの区切りで止めるのでﾌｧｲﾙは壊れません"));
    m_resume = Button(this, "resume", tr("resume"), tr("止めた巡回の続きを行う、ﾘｽﾄﾌｧｲﾙはｸﾘｱしません"));

    m_URLroot = new QLineEdit(QStringLiteral("http://"), this);
    m_URLroot->setObjectName(QStringLiteral("URLroot"));
    m_URLroot->setFixedHeight(Px(255));
    m_URLroot->setMinimumWidth(Px(2400));

    m_WordsOr = new QPlainTextEdit(tr("ファイルからロード"), this);
    m_WordsOr->setObjectName(QStringLiteral("WordsOr"));
    m_WordsOr->setToolTip(tr("検索キー（orモード）"));
    m_WordsOr->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_WordsOr->setMinimumSize(Px(2400), Px(1000));
    // The view's first text doubles as the find copy, so a find before any ReloadView searches
    // what the box shows.
    m_viewText = m_WordsOr->toPlainText();

    m_Image1 = new QLabel(this);
    m_Image1->setObjectName(QStringLiteral("Image1"));
    m_Image1->setPixmap(QPixmap(QStringLiteral(":/data/gathro.png")));
    m_Image1->setFixedSize(Px(480), Px(480));
    m_Image1->setCursor(Qt::PointingHandCursor);
    // A label has no click signal; eventFilter turns a mouse release on it into Image1_Click.
    m_Image1->installEventFilter(this);
    const QString readme = HomePage();
    // The local path of the README is added to the tip only when HomePage found one.
    m_Image1->setToolTip(readme.isEmpty() ? tr("gathroの説明（README）を開く")
                                          : tr("gathroの説明（README）を開く") + QLatin1Char('\n')
                                                + QDir::toNativeSeparators(QUrl(readme).toLocalFile()));

    m_Status1 = new QStatusBar(this);
    m_Status1->setObjectName(QStringLiteral("Status1"));
    m_Status1->setSizeGripEnabled(false);
    // The bar takes the window's width whatever its panels would like.
    m_Status1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    const QString labels[3] = {tr("ﾀｰｹﾞｯﾄの抽出数"), tr("処理数/URL数"), tr("状態")};
    // The design's panel widths, 2469, 2469 and 7049 twips, as shares of the bar.
    const int shares[3] = {1, 1, 3};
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
        m_panels[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // Fixed at the current hint height, so texts set later never change the bar's height.
        m_panels[i]->setFixedHeight(m_panels[i]->sizeHint().height());
        // With shares 1, 1 and 3, the first two panels each get a fifth of the space the bar hands
        // out and the state panel gets three fifths.
        m_Status1->addWidget(m_panels[i], shares[i]);
    }

    // Records visited out of the records in the table.
    m_progress = new QProgressBar(m_Status1);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setToolTip(tr("巡回したURL数/URL数"));
    // Shows value over maximum, for example 12/340.
    m_progress->setFormat(QStringLiteral("%v/%m"));
    // A 0..1 range at 0 shows an empty bar; a 0..0 range would show Qt's busy indicator.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progress->setFixedWidth(Px(1800));
    // The same height as the panels, which were fixed above.
    m_progress->setFixedHeight(m_panels[0]->height());
    m_Status1->addPermanentWidget(m_progress);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("Summary"));
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setWordWrap(true);
    m_summary->hide();

    // The design's places in twips: buttons at left 60, the URL box and the view from
    // 900 to 40 short of the right edge; the view takes whatever the window grows by.
    auto *grid = new QGridLayout;
    grid->setContentsMargins(Px(60), Px(60), Px(40), 0);
    // 900 - 60 - 735 = 105 twips, that is 7 pixels between the button column and the URL box.
    grid->setHorizontalSpacing(Px(900 - 60 - 735));
    // 360 - 60 - 255 = 45 twips, that is 3 pixels between the URL row and the view.
    grid->setVerticalSpacing(Px(360 - 60 - 255));
    grid->addWidget(m_start, 0, 0, Qt::AlignTop);
    grid->addWidget(m_URLroot, 0, 1);
    auto *side = new QVBoxLayout;
    // 540 - 360 = 180 twips, that is 12 pixels, so the stop button starts at its design height.
    side->setContentsMargins(0, Px(540 - 360), 0, 0);
    // 240 - 225 = 15 twips, that is 1 pixel between stacked buttons.
    side->setSpacing(Px(240 - 225));
    side->addWidget(m_stop);
    side->addWidget(m_resume);
    side->addSpacing(Px(120));
    side->addWidget(m_optCL);
    side->addWidget(m_inetCL);
    side->addWidget(m_ripCL);
    side->addWidget(m_whyCL);
    side->addWidget(m_Image1, 0, Qt::AlignHCenter);
    side->addStretch(1);
    grid->addLayout(side, 1, 0);
    grid->addWidget(m_WordsOr, 1, 1);
    // The last job's summary under the view, once there is one.
    grid->addWidget(m_summary, 2, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(Px(60));
    outer->addLayout(grid, 1);
    outer->addWidget(m_Status1);

    // Shortcuts, window-wide; the toggles' tooltips name theirs.
    auto shortcut = [this](const char *name, const QList<QKeySequence> &keys, auto slot) {
        auto *action = new QAction(this);
        action->setObjectName(QLatin1String(name));
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    // Both the main Return key and keypad Enter start.
    shortcut("startAction", {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)},
             &Gathro::start_Click);
    shortcut("stopAction", {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_Period)},
             &Gathro::stop_Click);
    m_optCL->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    m_inetCL->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
    m_ripCL->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_3));
    m_whyCL->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_4));
    m_resume->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));

    // At least twenty rows of the link table at the first size.
    const QFontMetrics metrics(m_WordsOr->font());
    // 24 line spacings plus both frames, a horizontal scroll bar and 8 pixels. For example,
    // spacing 14, frame 1 and bar 16 give 336 + 2 + 16 + 8 = 362.
    const int viewHeight = metrics.lineSpacing() * kDefaultRows + 2 * m_WordsOr->frameWidth()
                           + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8;
    // Width 12000 twips, that is 800 pixels; the height adds the top margin, the URL row, the
    // spacings, the view and the status bar.
    resize(Px(12000), Px(60) + Px(255) + grid->verticalSpacing() + viewHeight + outer->spacing()
                          + m_Status1->sizeHint().height());

    connect(m_start, &QPushButton::clicked, this, &Gathro::start_Click);
    connect(m_optCL, &QPushButton::clicked, this, &Gathro::optCL_Click);
    connect(m_inetCL, &QPushButton::clicked, this, &Gathro::inetCL_Click);
    connect(m_ripCL, &QPushButton::clicked, this, &Gathro::ripCL_Click);
    connect(m_whyCL, &QPushButton::clicked, this, &Gathro::whyCL_Click);
    connect(m_stop, &QPushButton::clicked, this, &Gathro::stop_Click);
    connect(m_resume, &QPushButton::clicked, this, &Gathro::resume_Click);
    // Enter in the URL box asks to start, as the start button does.
    connect(m_URLroot, &QLineEdit::returnPressed, this, &Gathro::start_Click);
    // Any change, including ReloadView's setPlainText, marks the find copy stale and drops a
    // pending selection whose offset may no longer fit.
    connect(m_WordsOr, &QPlainTextEdit::textChanged, this, [this] {
        m_viewDirty = true;
        m_pendingPos = -1;
        WordsOr_Change();
    });
    // textEdited fires only on typing, so RefreshRoot's setText does not write back into the
    // options.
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
    connect(&m_job, &Job::recordReached, this, [this](int index, int count, const QString &url) {
        // The record just reached is not yet visited: reaching record 5 of 40 shows 4/40.
        ShowProgress(index - 1, count);
        // A URL the view lacks means the table changed since the last load. The view is reloaded,
        // but nothing is selected until a later record is found.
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
    // Single-shot and started only when idle, so pages finishing within one second cause a single
    // refresh.
    m_whyRefresh = new QTimer(this);
    m_whyRefresh->setSingleShot(true);
    m_whyRefresh->setInterval(1000);
    connect(m_whyRefresh, &QTimer::timeout, this, [] {
        // Refreshes only a why-view that already exists and is shown.
        QWidget *w = Windows::Why(false);
        if (w && w->isVisible())
            static_cast<why *>(w)->Refresh();
    });
    connect(&m_job, &Job::pageDone, this, [this] {
        if (!m_whyRefresh->isActive())
            m_whyRefresh->start();
    });
    // Sets the stop and resume buttons for the job's initial state.
    ShowRunning();
}

Gathro::~Gathro() = default;

QString Gathro::panelText(int panel) const
{
    if (panel < 1 || panel > 3)
        return QString();
    // As the walk wrote it, whatever language the panel shows it in.
    return m_panelTexts[panel - 1].isNull() ? m_panels[panel - 1]->text() : m_panelTexts[panel - 1];
}

void Gathro::SetStatus(int panel, const QString &value)
{
    if (panel < 1 || panel > 3)
        return;
    // The raw value is kept for panelText; the label shows the translated form.
    m_panelTexts[panel - 1] = value;
    m_panels[panel - 1]->setText(ShownPanelText(panel, value));
}

QString Gathro::ShownPanelText(int panel, const QString &value)
{
    // A count says what it counts: the panel's label is gone once a number stands there.
    static const QRegularExpression count(QStringLiteral("^[0-9]+(/[0-9]+)?$"));
    // Only whole counts get the prefix: "12" or "3/40" match, while "3/" or "abc" go to
    // StatusTexts::Shown.
    if (panel == 1 && count.match(value).hasMatch())
        return tr("ﾀｰｹﾞｯﾄ %1").arg(value);
    if (panel == 2 && count.match(value).hasMatch())
        return tr("URL %1").arg(value);
    return StatusTexts::Shown(value);
}

void Gathro::ShowProgress(int visited, int count)
{
    // qMax keeps the maximum at least 1, and qBound clamps the value: visited -1 shows 0, and 50
    // of 40 shows 40.
    m_progress->setRange(0, qMax(1, count));
    m_progress->setValue(qBound(0, visited, qMax(1, count)));
}

void Gathro::ShowRunning()
{
    const bool running = m_job.running();
    m_stop->setEnabled(running);
    m_resume->setEnabled(!running);
}

void Gathro::RefreshRoot()
{
    // setText is skipped when the text already matches, which leaves the box's cursor where it is.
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
    // Aggregate order: DataMax, retry, timeout must match FetchSettings' fields.
    return {inet->DataMax, inet->retry, inet->timeout};
}

void Gathro::Report(const QString &text)
{
    if (m_unattended) {
        // In the local 8-bit encoding, one line per message, with no dialog.
        std::fprintf(stderr, "gathro: %s\n", text.toLocal8Bit().constData());
        return;
    }
    MessageBoxSeam::warning(this, tr("Gathro"), text);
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
    // setPlainText fires textChanged, which marks the copy stale; the next lines undo that because
    // m_viewText is that same text.
    m_WordsOr->setPlainText(text);
    m_viewText = text;
    m_viewDirty = false;
    // The folded copy is rebuilt on the next find, not here.
    m_foldedDirty = true;
    m_pendingPos = -1;
}

bool Gathro::FindInView(const QString &url)
{
    // The box changed since the last load, so its current text becomes the copy searched.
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
    // A hidden window only records the match; showEvent applies it.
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
    // Anchor at pos, then KeepAnchor extends the selection over length characters. The offsets
    // match the document because line ends were normalized to \n.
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
    // Panel 2 shows how many records the table holds.
    SetStatus(2, QString::number(Def_Link::LinkCount()));
    Windows::Options(true);
    QString error;
    QString warnings;
    // A load failure is reported only if the options window existed before this call. Warnings
    // after a successful load are always reported.
    if (!Def_Opt::LoadOptions(&error, &warnings)) {
        if (optionsExisted)
            Report(error);
    } else if (!warnings.isEmpty()) {
        Report(warnings);
    }
    RefreshRoot();
    // These fetch values are set again after the options load, so they are the values in place
    // when Form_Load returns.
    inet->setDataMax(QStringLiteral("200000"));
    inet->setRetry(QStringLiteral("4"));
    inet->setTimeout(QStringLiteral("60"));
}

void Gathro::Form_Resize()
{
    // The layout stretches WordsOr and the URL box as WordsOrSize says.
    setWindowTitle(tr("Gathro ver.000712 << ") + QDir::toNativeSeparators(QDir::currentPath()));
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
    // The pending selection is applied once and then cleared.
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
        Report(tr("巡回中です。新規ｽﾀｰﾄは今の巡回が終わってから行ってください。\n"
                  "A job is running; start a new one after it ends."));
        return;
    }
    // Unattended runs skip the confirmation.
    if (!m_unattended
        && !MessageBoxSeam::question(this, tr("ｽﾀｰﾄ確認"), tr("新規ｽﾀｰﾄ、前回のﾘｽﾄﾌｧｲﾙをｸﾘｱします")))
        return;
    StartJob();
}

bool Gathro::StartJob()
{
    if (m_job.running()) {
        Report(tr("巡回中です。新規ｽﾀｰﾄは今の巡回が終わってから行ってください。\n"
                  "A job is running; start a new one after it ends."));
        return false;
    }
    // A new job starts with the settings on screen, these as well as lst/opt.lst's.
    if (opt *options = opt::instance(false)) {
        QString error;
        if (!JobSettingsStore::Save(Paths::JobSettingsFile(), options->EditedJobSettings(), &error))
            Report(error);
    }
    // Form_Load reports its own messages, so the callback returns none.
    const JobSetup::Step step = JobSetup::PrepareStart([this] {
        Form_Load();
        return QStringList();
    });
    Report(step.messages);
    // A failed preparation has already been reported through step.messages.
    if (!step.ok)
        return false;
    return RunJob(Job::Kind::Start);
}

bool Gathro::ResumeJob()
{
    if (m_job.running()) {
        // A second walk over the same table would take the same records twice.
        Report(tr("巡回中です。再開は今の巡回が終わってから行ってください。\n"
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
    // The settings file is read at every run, so settings saved by StartJob apply to this job.
    const JobSettingsStore::Loaded settings = JobSettingsStore::Load(Paths::JobSettingsFile());
    Report(settings.warnings);
    m_keepOpen = settings.settings.keep_window_open;
    // The panel counts this job's targets, a resumed job's from its resumption.
    SetStatus(1, QStringLiteral("0"));
    // The bar starts at 0 of the table's current record count.
    ShowProgress(0, Def_Link::LinkCount());
    m_summary->hide();
    const bool started = m_job.Run(Opt(), CurrentFetchSettings(), settings.settings, kind);
    // The buttons change only if the job actually started.
    ShowRunning();
    return started;
}

QString Gathro::SummaryText(const JobLog::Summary &summary)
{
    QString failed;
    if (!summary.failed.isEmpty()) {
        QStringList parts;
        // Each reason becomes "reason count", joined by ", ": two timeouts and one 404 give
        // "timeout 2, 404 1" inside the brackets.
        for (const auto &reason : summary.failed)
            parts << QStringLiteral("%1 %2").arg(reason.first).arg(reason.second);
        failed = tr("（%1）").arg(parts.join(QStringLiteral(", ")));
    }
    // "finished" and "ended" have their own texts; any other outcome reads as stopped by an error.
    const QString outcome = summary.outcome == QLatin1String("finished") ? tr("巡回が終わりました。")
                            : summary.outcome == QLatin1String("ended")  ? tr("巡回を止めました。")
                                                                         : tr("巡回がｴﾗｰで止まりました。");
    return outcome + QLatin1Char(' ')
           + tr("取得 %1 ﾍﾟｰｼﾞ、失敗 %2 ﾍﾟｰｼﾞ%3、巡回ﾌｧｲﾙ %4 件、ﾀｰｹﾞｯﾄ %5 件 → %6")
                 .arg(summary.fetched)
                 .arg(summary.failedCount())
                 .arg(failed)
                 .arg(summary.links)
                 .arg(summary.targets)
                 .arg(QDir::toNativeSeparators(summary.queueFile));
}

void Gathro::ShowSummary(const Crawler::Result &result)
{
    QString text = SummaryText(result.summary);
    if (result.rootFailed)
        text = tr("ﾙｰﾄのﾍﾟｰｼﾞを取得できませんでした。") + QLatin1Char(' ') + text;
    // Any outcome other than Finished adds the hint that resume can continue the job.
    if (result.outcome != Crawler::Outcome::Finished)
        text += QLatin1Char('\n') + tr("続きは resume で行えます。");
    m_summary->setText(text);
    m_summary->setVisible(true);
    m_summary->setToolTip(text);
}

void Gathro::JobFinished(const Crawler::Result &result)
{
    // The whole why-view is reloaded below, so a pending timed refresh would be redundant.
    m_whyRefresh->stop();
    InetModel::instance()->setInFlight(0);
    ShowRunning();
    if (result.outcome == Crawler::Outcome::Finished)
        ShowProgress(result.summary.links, result.summary.links);
    if (QWidget *w = Windows::Why(false))
        static_cast<why *>(w)->Reload_Click();
    m_lastSummary = result.summary.Text();
    switch (result.outcome) {
    case Crawler::Outcome::Finished:
        ShowSummary(result);
        // A finished job closes the window unless the job's settings ask to keep it open.
        if (!m_keepOpen)
            Form_Unload();
        break;
    case Crawler::Outcome::Ended:
        // A job ended by Form_Unload shows no summary in the window that is closing.
        if (!m_ending)
            ShowSummary(result);
        break;
    case Crawler::Outcome::Stopped:
        // The error goes to panel 3, to the summary and to a message.
        SetStatus(3, result.error);
        ShowSummary(result);
        Report(result.error);
        break;
    }
    // Emitted after the window's own updates, including a possible Form_Unload.
    emit jobEnded(result);
}

void Gathro::optCL_Click()
{
    QWidget *w = Windows::Options(true);
    // Created on first use, then toggled.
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

void Gathro::whyCL_Click()
{
    QWidget *w = Windows::Why(true);
    // Read afresh just before it is shown, not when it is hidden.
    if (!w->isVisible())
        static_cast<why *>(w)->Reload_Click();
    w->setVisible(!w->isVisible());
}

void Gathro::resume_Click()
{
    ResumeJob();
}

QString Gathro::HomePage()
{
    const QString readme = HomePage::ReadmePath();
    // A file URL of the README, or empty when ReadmePath finds none.
    return readme.isEmpty() ? QString() : QUrl::fromLocalFile(readme).toString();
}

void Gathro::Image1_Click()
{
    const QString page = HomePage();
    if (page.isEmpty()) {
        Report(tr("gathroの説明（README.md）が見つかりません。"));
        return;
    }
    // The failure message names the local path, not the URL.
    if (!Lib_string::ShellOpen(page))
        Report(tr("%1: 開けるﾌﾟﾛｸﾞﾗﾑがありません").arg(QDir::toNativeSeparators(QUrl(page).toLocalFile())));
}

void Gathro::stop_Click()
{
    if (m_job.running())
        m_job.Stop();
}

bool Gathro::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_Image1 && event->type() == QEvent::MouseButtonRelease) {
        Image1_Click();
        // The release is consumed, so the label does nothing else with it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void Gathro::Form_Unload()
{
    // Guards against running twice, since both closeEvent and JobFinished reach here.
    if (m_ending)
        return;
    m_ending = true;
    // The job stops first; its Ended result then meets m_ending and shows no summary.
    m_job.Stop();
    Windows::CloseAll();
    hide();
    // Emitted after hiding; main() quits on it.
    emit unloaded();
}

void Gathro::closeEvent(QCloseEvent *event)
{
    Form_Unload();
    event->accept();
}
