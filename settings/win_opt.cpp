/*
 * Builds and runs the options window: a tab bar over four panels laid out in twips turned into
 * pixels. Their controls are bound either to the shared options record (Opt()) or to a local copy
 * of the job settings (m_job). Each Bind helper creates a control, connects its edit signal so the
 * control writes the field, and pushes a refresher lambda that copies the field back into the
 * control. RefreshFromRecord and LoadJobSettings run those refreshers with m_loading set, so their
 * writes are not echoed back into the record. Save writes both files; closing reloads the options
 * file, dropping unsaved edits. The file panel also browses folders, splits the queue file and
 * exports it for aria2.
 */
#include "settings/win_opt.h"

#include "app/export_aria2.h"
#include "settings/def_opt.h"
#include "settings/job_settings.h"
#include "settings/places.h"
#include "settings/win_msgbox.h"
#include "util/lib_string.h"
#include "util/paths.h"
#include "util/vbnum.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSpinBox>
#include <QSignalBlocker>
#include <QTabBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Window width in twips; Tw turns it into 353 pixels.
constexpr int kWidth = 5300;
// The conditions tab holds one row more than the design's 4200 twips had room for (the
// whole-page harvest box), and Japanese captions need their full height: the tab strip,
// the buttons below it and the window grow by the same amount.
constexpr int kGrow = 510;
// 4710 twips, which Tw turns into 314 pixels.
constexpr int kHeight = 4200 + kGrow;
// Fixed height given to every check box and option button made by the Bind helpers.
constexpr int kRow = 16;   // one check box or option button row, in pixels

// The one window that instance() hands out. The QPointer turns null once the window deletes itself
// on close (WA_DeleteOnClose), so the next instance(true) builds a fresh one.
QPointer<opt> &liveWindow()
{
    static QPointer<opt> window;
    return window;
}

// The caller gives the box its layout.
QGroupBox *Frame(QWidget *parent, const QString &title)
{
    auto *box = new QGroupBox(title, parent);
    return box;
}

// Margins of 4 pixels at the sides, 0 at the top and 2 at the bottom, with no spacing; callers
// raise the spacing afterwards where rows need room.
template <typename Layout>
Layout *Tight(Layout *layout)
{
    layout->setContentsMargins(4, 0, 4, 2);
    layout->setSpacing(0);
    return layout;
}

// A sunken 3-pixel rule between groups of rows.
QFrame *Line(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(3);
    return line;
}

} // namespace

// ---------------------------------------------------------------------------------------

UpDown::UpDown(QWidget *parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this))
{
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    // Auto-repeat keeps stepping while an arrow is held; NoFocus leaves the keyboard focus in the
    // buddy box.
    for (QToolButton *b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_up);
    layout->addWidget(m_down);
    connect(m_up, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { stepBy(-1); });
}

// A maximum below the minimum collapses the range: setRange(5, 2) gives 5..5.
void UpDown::setRange(int minimum, int maximum)
{
    m_min = minimum;
    m_max = std::max(minimum, maximum);
}

void UpDown::stepBy(int steps)
{
    if (!m_buddy)
        return;
    // A box that holds no number counts as 0, the way the number is read everywhere else.
    double value = VbNum::RoundHalfEven(VbNum::Val(m_buddy->text()));
    // An infinite or NaN result restarts at the minimum instead of being cast to int.
    if (!std::isfinite(value))
        value = m_min;
    value = std::clamp(value, double(m_min), double(m_max));
    // The value is clamped before the cast so the cast stays in range, then clamped again after
    // the step. With text "1000", range 0..999 and +1: 999 + 1 = 1000, which clamps back to 999.
    const int next = std::clamp(int(value) + steps, m_min, m_max);
    m_buddy->setText(QString::number(next));
}

// ---------------------------------------------------------------------------------------

opt *opt::instance(bool create)
{
    // With create false, this returns null when no window is open.
    QPointer<opt> &window = liveWindow();
    if (!window && create)
        window = new opt;
    return window;
}

bool opt::exists()
{
    return !liveWindow().isNull();
}

// 15 twips to a pixel, rounded half away from zero by lround: Tw(90) is 6 and Tw(5055) is 337.
int opt::Tw(int twips)
{
    return int(std::lround(twips / 15.0));
}

opt::opt()
{
    setObjectName(QStringLiteral("opt"));
    setWindowTitle(tr("Options"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The captions mix kana of both widths with Latin letters; one Japanese face keeps
    // them the same height, and 9 points fit the design's small window.
    QFont small = font();
    small.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"), small.family()});
    small.setPointSize(9);
    setFont(small);

    // Each tab keeps its group key as tab data; tbsOptions_Click goes by the tab index only.
    tbsOptions = new QTabBar(this);
    tbsOptions->setObjectName(QStringLiteral("tbsOptions"));
    tbsOptions->setDrawBase(false);
    tbsOptions->setExpanding(false);
    const struct { const char *caption; const char *key; const char *tip; } tabs[] = {
        {QT_TR_NOOP("ﾀｰｹﾞｯﾄ"), "Group1", QT_TR_NOOP("ﾀｰｹﾞｯﾄのﾌｧｲﾙﾀｲﾌﾟの選択")},
        {QT_TR_NOOP("条件"), "Group2", QT_TR_NOOP("抽出、巡回の条件")},
        {QT_TR_NOOP("ﾌｧｲﾙ"), "Group3", QT_TR_NOOP("ﾌｫﾙﾀﾞ、ﾌｧｲﾙの指定")},
        {QT_TR_NOOP("ﾈｯﾄﾜｰｸ"), "Group4", QT_TR_NOOP("接続、ﾌﾟﾛｷｼの設定")},
    };
    for (const auto &t : tabs) {
        const int i = tbsOptions->addTab(tr(t.caption));
        tbsOptions->setTabData(i, QString::fromUtf8(t.key));
        tbsOptions->setTabToolTip(i, tr(t.tip));
    }
    const int stripLeft = Tw(90), stripTop = Tw(60), stripWidth = Tw(5055), stripHeight = Tw(3495 + kGrow);
    // Measured after setFont, so the bar is as tall as the 9-point captions need.
    const int barHeight = tbsOptions->sizeHint().height();
    tbsOptions->setGeometry(stripLeft, stripTop, stripWidth, barHeight);

    // The strip's page: the panels lie over it, the selected one in view.
    auto *page = new QFrame(this);
    page->setObjectName(QStringLiteral("tbsOptionsPage"));
    page->setFrameShape(QFrame::StyledPanel);
    // The page starts one pixel above the bar's bottom, so the bar's lower edge sits on the frame.
    page->setGeometry(stripLeft, stripTop + barHeight - 1, stripWidth, stripHeight - barHeight + 1);
    // The page was created after the bar and would otherwise cover it.
    tbsOptions->raise();

    const int panelWidth = Tw(5000);
    // With Tw(60) = 4, Tw(4005) = 267 and Tw(400) = 27, each panel is 4 + 267 − 27 − 3 = 241
    // pixels tall.
    const int panelHeight = stripTop + stripHeight - Tw(400) - 3;
    for (int i = 0; i < kTabs; ++i) {
        picOptions[i] = new QWidget(this);
        picOptions[i]->setObjectName(QStringLiteral("picOptions(%1)").arg(i));
        // Every panel starts at (−1333, −1333), out of sight; tbsOptions_Click moves the selected
        // panel to (7, 27).
        picOptions[i]->setGeometry(Tw(-20000), Tw(-20000), panelWidth, panelHeight);
    }
    // The builders fill m_refreshers and m_jobRefreshers, so they must run before Form_Load runs
    // those lists.
    BuildTargetPanel(picOptions[0]);
    BuildConditionPanel(picOptions[1]);
    BuildFilePanel(picOptions[2]);
    BuildNetworkPanel(picOptions[3]);

    const struct { const char *name; const char *caption; const char *tip; int left; } buttons[] = {
        {"c_savequit", QT_TR_NOOP("OK"), QT_TR_NOOP("設定画面を閉じる、、ｵﾌﾟｼｮﾝ設定を保存する"), 1710},
        {"c_cancel", QT_TR_NOOP("ｷｬﾝｾﾙ"), QT_TR_NOOP("設定画面を閉じる、、ｵﾌﾟｼｮﾝ設定を保存しない"), 2850},
        {"c_save", QT_TR_NOOP("適用"), QT_TR_NOOP("ｵﾌﾟｼｮﾝ設定を保存する"), 3990},
    };
    QPushButton *made[3];
    for (int i = 0; i < 3; ++i) {
        made[i] = new QPushButton(tr(buttons[i].caption), this);
        made[i]->setObjectName(QString::fromLatin1(buttons[i].name));
        made[i]->setToolTip(tr(buttons[i].tip));
        // All three buttons sit on one row at Tw(4110) = 274 pixels, each 67 by 19 pixels.
        made[i]->setGeometry(Tw(buttons[i].left), Tw(3600 + kGrow), Tw(1005), Tw(255) + 2);
    }
    connect(made[0], &QPushButton::clicked, this, &opt::c_savequit_Click);
    connect(made[1], &QPushButton::clicked, this, &opt::c_cancel_Click);
    connect(made[2], &QPushButton::clicked, this, &opt::c_save_Click);
    connect(tbsOptions, &QTabBar::currentChanged, this, &opt::tbsOptions_Click);
    // When the record is reloaded elsewhere, the controls show it again.
    connect(OptionsNotifier::instance(), &OptionsNotifier::reloaded, this, &opt::RefreshFromRecord);

    // Sees every key of this window before the control that has the focus.
    qApp->installEventFilter(this);

    // Runs last, once every control and refresher exists.
    Form_Load();
}

opt::~opt() = default;

// --- building ----------------------------------------------------------------------------

QCheckBox *opt::BindCheck(QWidget *parent, const char *name, const QString &caption, int Options::*field)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setFixedHeight(kRow);
    // Refreshers set the box with m_loading set; without this guard, loading would write the same
    // value back and report an edit.
    connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
        if (m_loading)
            return;
        // The record keeps check boxes as 1 or 0.
        Opt().*field = on ? 1 : 0;
        OptionsNotifier::instance()->notifyEdited();
    });
    m_refreshers.push_back([box, field] { box->setChecked(Opt().*field != 0); });
    return box;
}

QLineEdit *opt::BindText(QWidget *parent, const char *name, QString Options::*field)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    connect(edit, &QLineEdit::textChanged, this, [this, field](const QString &text) {
        if (m_loading)
            return;
        Opt().*field = text;
        OptionsNotifier::instance()->notifyEdited();
    });
    m_refreshers.push_back([edit, field] {
        // Setting the text only when it differs leaves the cursor and selection of an unchanged
        // box alone.
        if (edit->text() != Opt().*field)
            edit->setText(Opt().*field);
    });
    return edit;
}

QRadioButton *opt::BindChoice(QWidget *parent, const char *name, const QString &caption)
{
    auto *button = new QRadioButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedHeight(kRow);
    // lowGroup must exist before the first BindChoice call.
    lowGroup->addButton(button);
    // toggled fires for the button turned off and again for the one turned on; copying all three
    // each time leaves the record matching the buttons.
    connect(button, &QRadioButton::toggled, this, [this] {
        if (m_loading)
            return;
        Opt().ck_low1 = ck_low1->isChecked();
        Opt().ck_low2 = ck_low2->isChecked();
        Opt().ck_low3 = ck_low3->isChecked();
        OptionsNotifier::instance()->notifyEdited();
    });
    return button;
}

void opt::BuildTargetPanel(QWidget *panel)
{
    auto *layout = Tight(new QGridLayout(panel));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    QGroupBox *ext = Frame(panel, tr("ﾌｧｲﾙの拡張子"));
    auto *grid = Tight(new QGridLayout(ext));
    grid->setHorizontalSpacing(4);
    // Each inner row of this table is a screen column: .jpg, .gif, .html and .htm stack in the
    // first column. The null entry leaves the last cell of the fourth column empty.
    const struct { const char *name; const char *caption; int Options::*field; } boxes[4][4] = {
        {{"ck_jpg", QT_TR_NOOP(".jpg"), &Options::ck_jpg}, {"ck_gif", QT_TR_NOOP(".gif"), &Options::ck_gif},
         {"ck_html", QT_TR_NOOP(".html"), &Options::ck_html}, {"ck_htm", QT_TR_NOOP(".htm"), &Options::ck_htm}},
        {{"ck_mp3", QT_TR_NOOP(".mp3"), &Options::ck_mp3}, {"ck_wav", QT_TR_NOOP(".wav"), &Options::ck_wav},
         {"ck_mid", QT_TR_NOOP(".mid"), &Options::ck_mid}, {"ck_log", QT_TR_NOOP(".log"), &Options::ck_log}},
        {{"ck_lzh", QT_TR_NOOP(".lzh"), &Options::ck_lzh}, {"ck_zip", QT_TR_NOOP(".zip"), &Options::ck_zip},
         {"ck_rar", QT_TR_NOOP(".rar"), &Options::ck_rar}, {"ck_rxx", QT_TR_NOOP(".r00-99"), &Options::ck_rxx}},
        {{"ck_mpg", QT_TR_NOOP(".mpg"), &Options::ck_mpg}, {"ck_avi", QT_TR_NOOP(".avi"), &Options::ck_avi},
         {"ck_ram", QT_TR_NOOP(".ram"), &Options::ck_ram}, {nullptr, nullptr, nullptr}},
    };
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            const auto &b = boxes[column][row];
            if (!b.name)
                continue;
            QCheckBox *box = BindCheck(ext, b.name, tr(b.caption), b.field);
            if (b.field == &Options::ck_rxx)
                box->setToolTip(tr("分割書庫の.r00～.r99（大文字も）をﾀｰｹﾞｯﾄにする"));
            grid->addWidget(box, row, column);
        }
    }
    // The empty fifth row takes the spare height, keeping the boxes at the top.
    grid->setRowStretch(4, 1);

    QGroupBox *own = Frame(panel, tr("ﾌｧｲﾙ指定"));
    own->setToolTip(tr("任意の拡張子、ﾌｧｲﾙ名が入力できます"));
    auto *ownLayout = Tight(new QVBoxLayout(own));
    ownLayout->setSpacing(1);
    const QString tip = tr("拡張子入力例：\".com\" ﾄﾞｯﾄの入力を忘れないように、ﾌｧｲﾙ名入力例： \"test.lzh\"");
    const struct { const char *name; QString Options::*field; } texts[] = {
        {"ck_x1", &Options::ck_x1}, {"ck_x2", &Options::ck_x2},
        {"ck_x3", &Options::ck_x3}, {"ck_x4", &Options::ck_x4},
    };
    for (const auto &t : texts) {
        QLineEdit *edit = BindText(own, t.name, t.field);
        edit->setToolTip(tip);
        ownLayout->addWidget(edit);
    }
    ownLayout->addStretch(1);

    QGroupBox *mail = Frame(panel, tr("ﾒｰﾙｱﾄﾞﾚｽ"));
    auto *mailLayout = Tight(new QVBoxLayout(mail));
    mailLayout->addWidget(BindCheck(mail, "ck_mail", tr("ﾒｰﾙｱﾄﾞﾚｽ"), &Options::ck_mail));

    layout->addWidget(ext, 0, 0);
    layout->addWidget(own, 0, 1);
    layout->addWidget(mail, 1, 0, 1, 2);
    // Keeps the free-entry boxes usable when the extension grid takes the width.
    own->setMinimumWidth(70);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(0, 1);
}

void opt::BuildConditionPanel(QWidget *panel)
{
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);

    QGroupBox *walk = Frame(panel, tr("URL抽出、巡回の条件"));
    auto *walkLayout = Tight(new QVBoxLayout(walk));

    auto *levelRow = new QHBoxLayout;
    levelRow->setSpacing(0);
    ck_level = new QLineEdit(walk);
    ck_level->setObjectName(QStringLiteral("ck_level"));
    // Only what the settings file can hold as a level reaches the record: a box left
    // blank or holding letters would otherwise be saved and walked as level 0.
    ck_level->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), ck_level));
    connect(ck_level, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_loading || !LevelAcceptable(text))
            return;
        Opt().ck_level = text;
        OptionsNotifier::instance()->notifyEdited();
    });
    // Fires when the validator refuses a keystroke, such as a letter or a fourth digit; the rule
    // is shown just below the box.
    connect(ck_level, &QLineEdit::inputRejected, this, [this] {
        QToolTip::showText(ck_level->mapToGlobal(QPoint(0, ck_level->height())), LevelRule(), ck_level);
    });
    m_refreshers.push_back([this] {
        if (ck_level->text() != Opt().ck_level)
            ck_level->setText(Opt().ck_level);
    });
    ck_level->setToolTip(tr("目的のﾍﾟｰｼﾞに到達できるﾏｳｽのｸﾘｯｸ数と同じ"));
    ck_level->setFixedWidth(36);
    ck_level->setFixedHeight(19);
    UpDown1 = new UpDown(walk);
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    // The arrows rewrite the buddy's text, which runs the textChanged handler above and so reaches
    // the record.
    UpDown1->setBuddy(ck_level);
    // 0..999 matches the three digits the validator allows.
    UpDown1->setRange(0, 999);
    UpDown1->setFixedSize(14, 19);
    auto *levelLabel = new QLabel(tr("抽出、巡回する階層ﾚﾍﾞﾙ （0: ﾙｰﾄﾊﾟｽ）"), walk);
    levelLabel->setObjectName(QStringLiteral("lbl_level"));
    levelRow->addWidget(ck_level);
    levelRow->addWidget(UpDown1);
    levelRow->addSpacing(6);
    levelRow->addWidget(levelLabel, 1);
    walkLayout->addLayout(levelRow);
    walkLayout->addWidget(Line(walk));

    lowGroup = new QButtonGroup(this);
    ck_low3 = BindChoice(walk, "ck_low3", tr("指定なし（別ﾄﾞﾒｲﾝｻｰﾊﾞｰ内も抽出、巡回）"));
    ck_low2 = BindChoice(walk, "ck_low2", tr("同じﾄﾞﾒｲﾝｻｰﾊﾞｰ内のみ抽出、巡回"));
    ck_low2->setToolTip(tr("違うｻﾌﾞﾄﾞﾒｲﾝは抽出、巡回しない"));
    ck_low1 = BindChoice(walk, "ck_low1", tr("下位の階層のみ抽出、巡回"));
    // With exclusivity off, all three may stay unchecked. When several are set, ck_low1 wins over
    // ck_low2, and ck_low2 over ck_low3: low1 = 1 with low2 = 1 checks only ck_low1.
    m_refreshers.push_back([this] {
        // The file may hold no choice at all, which an exclusive group cannot show.
        lowGroup->setExclusive(false);
        ck_low3->setChecked(Opt().ck_low3 && !Opt().ck_low2 && !Opt().ck_low1);
        ck_low2->setChecked(Opt().ck_low2 && !Opt().ck_low1);
        ck_low1->setChecked(Opt().ck_low1);
        lowGroup->setExclusive(true);
    });
    walkLayout->addWidget(ck_low3);
    walkLayout->addWidget(ck_low2);
    walkLayout->addWidget(ck_low1);
    walkLayout->addWidget(Line(walk));

    walkLayout->addWidget(BindCheck(walk, "ck_rel", tr("ﾊｲﾊﾟｰﾘﾝｸになっている相対ﾊﾟｽのURLを抽出、巡回"), &Options::ck_rel));
    QCheckBox *abs = BindCheck(walk, "ck_abs", tr("ﾊｲﾊﾟｰﾘﾝｸになっている絶対ﾊﾟｽのURLを抽出、巡回"), &Options::ck_abs);
    abs->setToolTip(tr("相対URLの抽出条件：ページから抽出するURLに'link'が含まれているもののみ"));
    walkLayout->addWidget(abs);
    walkLayout->addWidget(Line(walk));
    QCheckBox *java = BindCheck(walk, "ck_Java", tr("JavaのPopUpｳｲﾝﾄﾞｳになっているURLも抽出、巡回"), &Options::ck_Java);
    java->setToolTip(tr("onclickで別ｳｲﾝﾄﾞｳに開くURLもﾘﾝｸとして抽出、巡回する"));
    walkLayout->addWidget(java);
    walkLayout->addWidget(Line(walk));
    QCheckBox *xlinkt = BindCheck(walk, "ck_xlinkt", tr("ﾊｲﾊﾟｰﾘﾝｸになっていない絶対ﾊﾟｽのURLも抽出、巡回"), &Options::ck_xlinkt);
    xlinkt->setToolTip(tr("ﾍﾟｰｼﾞの文中に書かれたhttp://、https://のURLも抽出、巡回する"));
    walkLayout->addWidget(xlinkt);
    // Kept in lst/gathro.ini, not in the 35 lines of lst/opt.lst.
    auto *harvest = new QCheckBox(tr("ﾍﾟｰｼﾞ全体からURLを抽出 (HTML解析)"), walk);
    harvest->setObjectName(QStringLiteral("ck_harvest_html"));
    harvest->setToolTip(tr("ﾍﾟｰｼﾞをHTMLとして解析し、ﾘﾝｸ、画像、ﾌﾚｰﾑ、CSSのURLをすべて抽出、巡回する"));
    harvest->setFixedHeight(kRow);
    connect(harvest, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_loading)
            m_job.harvest = on ? JobSettings::Harvest::Html : JobSettings::Harvest::Rules;
    });
    // Only Html shows as checked; any other value shows unchecked.
    m_jobRefreshers.push_back([this, harvest] { harvest->setChecked(m_job.harvest == JobSettings::Harvest::Html); });
    walkLayout->addWidget(harvest);

    QGroupBox *targets = Frame(panel, tr("ﾀｰｹﾞｯﾄ抽出の条件"));
    auto *targetLayout = Tight(new QVBoxLayout(targets));
    QCheckBox *xlink = BindCheck(targets, "ck_xlink", tr("ﾊｲﾊﾟｰﾘﾝｸになっていないﾀｰｹﾞｯﾄも抽出"), &Options::ck_xlink);
    xlink->setToolTip(tr("ﾍﾟｰｼﾞの画像（img src）もﾀｰｹﾞｯﾄにする（巡回はしない）"));
    targetLayout->addWidget(xlink);
    QCheckBox *jp = BindCheck(targets, "ck_jp", tr("JPﾄﾞﾒｲﾝ以外のﾀｰｹﾞｯﾄのみ抽出"), &Options::ck_jp);
    jp->setToolTip(tr("ﾎｽﾄ名が.jpで終わるﾀｰｹﾞｯﾄは抽出しない"));
    targetLayout->addWidget(jp);

    layout->addWidget(walk);
    layout->addWidget(targets);
    layout->addStretch(1);
}

void opt::BuildFilePanel(QWidget *panel)
{
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    QGroupBox *folder = Frame(panel, tr("ﾀｰｹﾞｯﾄを保存するﾌｫﾙﾀﾞ"));
    auto *folderLayout = Tight(new QGridLayout(folder));
    folderLayout->setSpacing(2);
    ck_dir = BindText(folder, "ck_dir", &Options::ck_dir);
    Drive1 = new QComboBox(folder);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    auto *foldTg = new QPushButton(tr("ﾌｫﾙﾀﾞ"), folder);
    foldTg->setObjectName(QStringLiteral("c_foldTg"));
    foldTg->setToolTip(tr("ﾀｰｹﾞｯﾄを保存するﾌｫﾙﾀﾞを開く"));
    Dir1 = new QListWidget(folder);
    Dir1->setObjectName(QStringLiteral("Dir1"));
    Dir1->setUniformItemSizes(true);
    folderLayout->addWidget(ck_dir, 0, 0, 1, 2);
    folderLayout->addWidget(Drive1, 1, 0);
    folderLayout->addWidget(foldTg, 1, 1);
    folderLayout->addWidget(Dir1, 2, 0, 1, 2);
    folderLayout->setColumnStretch(0, 1);
    folderLayout->setRowStretch(2, 1);

    QGroupBox *exportFrame = Frame(panel, tr("ｴｸｽﾎﾟｰﾄﾌｧｲﾙ"));
    auto *exportLayout = Tight(new QGridLayout(exportFrame));
    exportLayout->setHorizontalSpacing(3);
    exportLayout->setVerticalSpacing(2);
    QLineEdit *wrg = BindText(exportFrame, "ex_wrg", &Options::ex_wrg);
    wrg->setToolTip(tr("ReGetﾌｧｲﾙ"));
    auto *wrgLabel = new QLabel(tr(" .wrgﾌｧｲﾙ"), exportFrame);
    wrgLabel->setObjectName(QStringLiteral("lbl_wrg"));
    QLineEdit *splitL = BindText(exportFrame, "c_splitL", &Options::c_splitL);
    splitL->setToolTip(tr("分割する1ﾌｧｲﾙのﾘｽﾄ数"));
    splitL->setFixedWidth(38);
    c_split = new QPushButton(tr("split"), exportFrame);
    c_split->setObjectName(QStringLiteral("c_split"));
    c_split->setToolTip(tr(".wrgﾌｧｲﾙを分割する"));
    auto *reget = new QPushButton(tr("ReGet"), exportFrame);
    reget->setObjectName(QStringLiteral("c_reget"));
    reget->setToolTip(tr("ｴｸｽﾎﾟｰﾄﾌｧｲﾙでReGetを起動する"));
    auto *foldEx = new QPushButton(tr("ﾌｫﾙﾀﾞ"), exportFrame);
    foldEx->setObjectName(QStringLiteral("c_foldEx"));
    foldEx->setToolTip(tr("ｴｸｽﾎﾟｰﾄﾌｧｲﾙを収納するﾌｫﾙﾀﾞを開く"));
    auto *aria2 = new QPushButton(tr("aria2"), exportFrame);
    aria2->setObjectName(QStringLiteral("c_aria2"));
    aria2->setToolTip(tr("ReGetﾌｧｲﾙをaria2の入力ﾌｧｲﾙにして同じﾌｫﾙﾀﾞに書き出す"));
    // All five buttons share one small size, the folder button of the frame above included.
    for (QPushButton *b : {c_split, reget, foldEx, foldTg, aria2}) {
        b->setFixedWidth(44);
        b->setFixedHeight(20);
    }
    QLineEdit *mail = BindText(exportFrame, "ex_mail", &Options::ex_mail);
    auto *mailLabel = new QLabel(tr("ﾒｰﾙﾘｽﾄﾌｧｲﾙ"), exportFrame);
    mailLabel->setObjectName(QStringLiteral("lbl_mail"));
    c_split2 = new QLabel(exportFrame);
    c_split2->setObjectName(QStringLiteral("c_split2"));
    // Its text never widens its column: the queue and mail boxes keep their room.
    c_split2->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    exportLayout->addWidget(wrg, 0, 0);
    exportLayout->addWidget(wrgLabel, 0, 1);
    exportLayout->addWidget(splitL, 0, 2);
    exportLayout->addWidget(c_split, 0, 3);
    exportLayout->addWidget(reget, 0, 4);
    exportLayout->addWidget(foldEx, 0, 5);
    exportLayout->addWidget(mail, 1, 0);
    exportLayout->addWidget(mailLabel, 1, 1, 1, 2);
    // Shows the progress or error of c_split_Click.
    exportLayout->addWidget(c_split2, 1, 3, 1, 2);
    exportLayout->addWidget(aria2, 1, 5);
    exportLayout->setColumnStretch(0, 1);

    layout->addWidget(folder, 1);
    layout->addWidget(exportFrame);

    connect(foldTg, &QPushButton::clicked, this, &opt::c_foldTg_Click);
    connect(foldEx, &QPushButton::clicked, this, &opt::c_foldEx_Click);
    connect(reget, &QPushButton::clicked, this, &opt::c_reget_Click);
    connect(c_split, &QPushButton::clicked, this, &opt::c_split_Click);
    connect(aria2, &QPushButton::clicked, this, &opt::c_aria2_Click);
    connect(Drive1, &QComboBox::currentIndexChanged, this, &opt::Drive1_Change);
    connect(Dir1, &QListWidget::itemActivated, this, &opt::Dir1_ItemActivated);

    // Both lists start where the program runs, not at ck_dir.
    const QList<Places::Place> places = Places::List();
    // Without the blocker, filling the combo would run Drive1_Change, which writes the folder
    // shown into ck_dir and so into the record.
    const QSignalBlocker block(Drive1);
    for (const Places::Place &place : places)
        Drive1->addItem(place.label, place.path);
    const QString here = QDir::currentPath();
    // Kept so Drive1_Change can go back to this entry when a new place cannot be read.
    m_driveIndex = Places::IndexOf(places, here);
    Drive1->setCurrentIndex(m_driveIndex);
    // fireChange false leaves ck_dir, and with it the record, untouched.
    Dir1_SetPath(here, false);
}

// Writes m_job only, with no edit notice, unlike the options-record bindings.
QSpinBox *opt::BindNumber(QWidget *parent, const char *name, int JobSettings::*field, int minimum, int maximum)
{
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(minimum, maximum);
    spin->setFixedHeight(19);
    spin->setAlignment(Qt::AlignRight);
    connect(spin, &QSpinBox::valueChanged, this, [this, field](int value) {
        if (!m_loading)
            m_job.*field = value;
    });
    // setValue clamps a value outside the range for display only; m_loading keeps the clamped
    // number out of m_job.
    m_jobRefreshers.push_back([this, spin, field] { spin->setValue(m_job.*field); });
    return spin;
}

QCheckBox *opt::BindJobCheck(QWidget *parent, const char *name, const QString &caption, bool JobSettings::*field)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setFixedHeight(kRow);
    connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
        if (!m_loading)
            m_job.*field = on;
    });
    m_jobRefreshers.push_back([this, box, field] { box->setChecked(m_job.*field); });
    return box;
}

void opt::BuildNetworkPanel(QWidget *panel)
{
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    QGroupBox *walk = Frame(panel, tr("巡回の接続"));
    auto *grid = Tight(new QGridLayout(walk));
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    const struct { const char *name; int JobSettings::*field; int min; int max; const char *caption; const char *tip; }
        numbers[] = {
            {"ck_fetch_ahead", &JobSettings::fetch_ahead, 1, 64, QT_TR_NOOP("先読みするﾍﾟｰｼﾞ数 （1～64）"),
             QT_TR_NOOP("同時に取得するﾍﾟｰｼﾞの数の上限")},
            {"ck_per_host", &JobSettings::per_host, 1, 16, QT_TR_NOOP("1ｻｰﾊﾞｰへの同時接続数 （1～16）"),
             QT_TR_NOOP("同じｻｰﾊﾞｰに同時に開く接続の数の上限")},
            {"ck_delay_ms", &JobSettings::delay_ms, 0, 60000, QT_TR_NOOP("同じｻｰﾊﾞｰへの要求の間隔 ﾐﾘ秒 （0～60000）"),
             QT_TR_NOOP("同じｻｰﾊﾞｰへの要求と要求の間に待つ時間（1000ﾐﾘ秒 = 1秒）")},
        };
    int row = 0;
    for (const auto &n : numbers) {
        QSpinBox *spin = BindNumber(walk, n.name, n.field, n.min, n.max);
        spin->setToolTip(tr(n.tip));
        spin->setFixedWidth(58);
        auto *label = new QLabel(tr(n.caption), walk);
        // "ck_fetch_ahead" gives the label the name "lbl_fetch_ahead".
        label->setObjectName(QStringLiteral("lbl_") + QString::fromLatin1(n.name).mid(3));
        // The label's buddy takes the focus to the spin box.
        label->setBuddy(spin);
        grid->addWidget(spin, row, 0);
        grid->addWidget(label, row, 1);
        ++row;
    }
    QCheckBox *robots = BindJobCheck(walk, "ck_robots", tr("robots.txtの指示に従う"), &JobSettings::robots);
    robots->setToolTip(tr("ｻｰﾊﾞｰのrobots.txtが禁止するﾍﾟｰｼﾞは取得しない"));
    grid->addWidget(robots, row, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    QGroupBox *proxyFrame = Frame(panel, tr("ﾌﾟﾛｷｼ"));
    auto *proxyLayout = Tight(new QVBoxLayout(proxyFrame));
    auto *proxy = new QLineEdit(proxyFrame);
    proxy->setObjectName(QStringLiteral("ck_proxy"));
    proxy->setPlaceholderText(tr("空欄：環境変数http_proxyの設定を使う"));
    proxy->setToolTip(tr("入力例：http://proxy.example.jp:8080/"));
    connect(proxy, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!m_loading)
            m_job.proxy = text.trimmed();
    });
    m_jobRefreshers.push_back([this, proxy] {
        // Compared trimmed, so spaces the user typed around the address are not wiped by a
        // refresh.
        if (proxy->text().trimmed() != m_job.proxy)
            proxy->setText(m_job.proxy);
    });
    proxyLayout->addWidget(proxy);

    QGroupBox *windowFrame = Frame(panel, tr("ｳｲﾝﾄﾞｳ"));
    auto *windowLayout = Tight(new QVBoxLayout(windowFrame));
    QCheckBox *keep = BindJobCheck(windowFrame, "ck_keep_open", tr("終了後もｳｲﾝﾄﾞｳを閉じない"),
                                   &JobSettings::keep_window_open);
    keep->setToolTip(tr("巡回が終わってもﾒｲﾝｳｲﾝﾄﾞｳを開いたままにする"));
    windowLayout->addWidget(keep);

    layout->addWidget(walk);
    layout->addWidget(proxyFrame);
    layout->addWidget(windowFrame);
    layout->addStretch(1);
}

// --- handlers ----------------------------------------------------------------------------

void opt::Form_Load()
{
    // 353 by 314 pixels, centred on the primary screen.
    const QSize size(Tw(kWidth), Tw(kHeight));
    setFixedSize(size);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
    }
    QString error;
    // A failed load only warns; the controls then show whatever the record holds.
    if (!Def_Opt::LoadOptions(&error))
        MessageBoxSeam::warning(this, tr("Options"), error);
    RefreshFromRecord();
    LoadJobSettings();
    // Setting the index that is already current emits no currentChanged, so the panels are placed
    // directly.
    if (tbsOptions->currentIndex() != 0)
        tbsOptions->setCurrentIndex(0);
    else
        tbsOptions_Click();
}

void opt::Form_Unload()
{
    // Closing drops the edits that were not saved.
    QString error;
    // Reloads the file, dropping in-memory edits; after OK the file just saved is what gets read
    // back.
    if (!Def_Opt::LoadOptions(&error))
        MessageBoxSeam::warning(this, tr("Options"), error);
}

void opt::closeEvent(QCloseEvent *event)
{
    Form_Unload();
    event->accept();
}

bool opt::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses of widgets in this window go to Form_KeyDown; everything else passes on.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == this)
        return Form_KeyDown(static_cast<QKeyEvent *>(event));
    return QWidget::eventFilter(watched, event);
}

bool opt::Form_KeyDown(QKeyEvent *event)
{
    // Only Ctrl+Tab with no other modifier; Ctrl+Shift+Tab is passed on.
    if (event->key() != Qt::Key_Tab || event->modifiers() != Qt::ControlModifier)
        return false;
    // Wraps around: from the fourth tab (index 3) to the first. Returning true keeps the key from
    // the focused control.
    tbsOptions->setCurrentIndex((tbsOptions->currentIndex() + 1) % tbsOptions->count());
    return true;
}

void opt::tbsOptions_Click()
{
    // One-based, compared with i + 1 below.
    const int selected = tbsOptions->currentIndex() + 1;
    // Bounded by both counts, so a tab without a panel is never indexed.
    for (int i = 0; i < tbsOptions->count() && i < kTabs; ++i) {
        QWidget *panel = picOptions[i];
        if (selected == i + 1) {
            panel->move(Tw(100), Tw(400));
            panel->setEnabled(true);
            panel->raise();
        } else {
            // Out of sight and disabled, so its controls take no input.
            panel->move(Tw(-20000), Tw(-20000));
            panel->setEnabled(false);
        }
    }
}

void opt::LoadJobSettings()
{
    // m_job is replaced whole by what the file yields.
    const JobSettingsStore::Loaded loaded = JobSettingsStore::Load(Paths::JobSettingsFile());
    m_job = loaded.settings;
    m_loading = true;
    for (const auto &refresh : m_jobRefreshers)
        refresh();
    m_loading = false;
    // All the values the file got wrong in one message, not a box for each.
    if (!loaded.warnings.isEmpty())
        MessageBoxSeam::warning(this, tr("Options"), loaded.warnings.join(QLatin1Char('\n')));
}

bool opt::LevelAcceptable(const QString &text)
{
    // One to three digits: "" and "1000" fail, while "007" passes.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
    return digits.match(text).hasMatch();
}

QString opt::LevelRule()
{
    return tr("階層ﾚﾍﾞﾙは 0 から 999 までの数字で入力してください。");
}

bool opt::Save()
{
    // Checked first, so a bad level stops both files from being written.
    if (!LevelAcceptable(ck_level->text())) {
        // Nothing is saved: the file keeps the last level that was a number.
        tbsOptions->setCurrentIndex(1);
        MessageBoxSeam::warning(this, tr("Options"),
                                LevelRule() + QLatin1Char('\n') + tr("今の値： \"%1\"").arg(ck_level->text()));
        ck_level->setFocus();
        ck_level->selectAll();
        return false;
    }
    // Both files are written even when one fails: each holds settings of its own.
    QStringList errors;
    QString error;
    if (!Def_Opt::SaveOptions(&error))
        errors << error;
    error.clear();
    if (!JobSettingsStore::Save(Paths::JobSettingsFile(), m_job, &error))
        errors << error;
    if (errors.isEmpty())
        return true;
    MessageBoxSeam::warning(this, tr("Options"), errors.join(QLatin1Char('\n')));
    return false;
}

void opt::c_savequit_Click()
{
    // A failed save keeps the window open: closing would reload the file and lose the edits.
    if (Save())
        close();
}

void opt::c_cancel_Click()
{
    close();
}

void opt::c_save_Click()
{
    Save();
}

// The split hands control back to the event loop while it runs, so the window may be closed and
// deleted before the call returns; the QPointers below let the code check what still exists.
void opt::c_split_Click()
{
    // The split yields to the UI between lines; a second split of the same file meanwhile
    // would write the same parts twice over.
    if (m_splitting)
        return;
    m_splitting = true;
    QPointer<opt> self(this);
    QPointer<QLabel> label(c_split2);
    QPointer<QPushButton> button(c_split);
    if (button)
        button->setEnabled(false);
    QString failure;
    // "Go" and "Done" are progress reports; any other report is an error text, and the last one is
    // kept for the warning.
    Def_Opt::SplitQueueFile([label, &failure](const QString &report) {
        const bool progress = report == QLatin1String("Go") || report == QLatin1String("Done");
        if (!progress)
            failure = report;
        if (label)
            label->setText(progress ? report : tr("ｴﾗｰ"));
    });
    // The window may have been closed while the split ran.
    if (button)
        button->setEnabled(true);
    // m_splitting is a member, so it is written only while the window exists.
    if (self)
        m_splitting = false;
    // Shown once the split has let go of the queue file: a job appending to it waits meanwhile.
    if (!failure.isEmpty())
        MessageBoxSeam::warning(self, tr("Options"), tr("分割できませんでした。") + QLatin1Char('\n') + failure);
}

void opt::c_aria2_Click()
{
    const Aria2Written written = WriteAria2BesideQueue();
    // Records that were left out are listed, a few of them, so the user knows what is missing.
    QString notes;
    // At most 10 notes are listed; with 13 notes, 10 lines are shown plus one line counting the
    // other 3.
    constexpr qsizetype kShownNotes = 10;
    for (qsizetype i = 0; i < written.notes.size() && i < kShownNotes; ++i)
        notes += QLatin1Char('\n') + written.notes.at(i);
    if (written.notes.size() > kShownNotes)
        notes += QLatin1Char('\n') + tr("ほか%1件").arg(written.notes.size() - kShownNotes);
    // On failure, the notes still follow the error text.
    if (!written.ok) {
        MessageBoxSeam::warning(this, tr("Options"), written.error + notes);
        return;
    }
    QString text = tr("aria2の入力ﾌｧｲﾙを書き出しました（%1件）：\n%2")
                       .arg(written.exported)
                       .arg(QDir::toNativeSeparators(written.path));
    if (!notes.isEmpty())
        text += QLatin1Char('\n') + tr("書き出さなかったﾚｺｰﾄﾞ：") + notes;
    MessageBoxSeam::information(this, tr("Options"), text);
}

void opt::OpenWithDesktop(const QString &path, const QString &error)
{
    // An empty path shows the caller's error text instead of opening anything.
    if (path.isEmpty()) {
        MessageBoxSeam::warning(this, tr("Options"), error);
        return;
    }
    if (!QFileInfo::exists(path)) {
        MessageBoxSeam::warning(this, tr("Options"), tr("%1: 見つかりません").arg(path));
        return;
    }
    if (!Lib_string::ShellOpen(path))
        MessageBoxSeam::warning(this, tr("Options"), tr("%1: 開けるﾌﾟﾛｸﾞﾗﾑがありません").arg(path));
}

void opt::c_foldTg_Click()
{
    // Trimmed, so a box holding only spaces counts as empty.
    const QString dir = ck_dir->text().trimmed();
    OpenWithDesktop(dir, tr("ﾀｰｹﾞｯﾄを保存するﾌｫﾙﾀﾞが指定されていません"));
}

void opt::c_foldEx_Click()
{
    OpenWithDesktop(Paths::LstDir(), QString());
}

void opt::c_reget_Click()
{
    QString error;
    const QString path = Def_Opt::QueueFilePath(&error);
    OpenWithDesktop(path, error);
}

void opt::Drive1_Change()
{
    const int index = Drive1->currentIndex();
    // −1 when the combo is empty.
    if (index < 0)
        return;
    // A place that cannot be read changes nothing, the list included.
    if (!Dir1_SetPath(Drive1->itemData(index).toString(), true)) {
        // Blocked so that going back to the old entry does not run this handler again.
        const QSignalBlocker block(Drive1);
        Drive1->setCurrentIndex(m_driveIndex);
        return;
    }
    m_driveIndex = index;
}

void opt::Dir1_ItemActivated(QListWidgetItem *item)
{
    if (item)
        Dir1_SetPath(item->data(Qt::UserRole).toString(), true);
}

bool opt::Dir1_SetPath(const QString &path, bool fireChange)
{
    bool ok = false;
    // An unreadable folder leaves the list and m_dir1Path as they were.
    const QStringList folders = Places::SubFolders(path, &ok);
    if (!ok)
        return false;
    // Stored absolute and cleaned, so the rows and ck_dir show one form of the path.
    m_dir1Path = QDir::cleanPath(QDir(path).absolutePath());
    Dir1->clear();
    auto add = [this](const QString &text, const QString &target) {
        auto *item = new QListWidgetItem(text, Dir1);
        item->setData(Qt::UserRole, target);
    };
    // The first row is the folder itself. ".." follows only when Places::Parent gives a parent;
    // each subfolder is indented four spaces. Every row keeps its full target path under
    // Qt::UserRole.
    add(m_dir1Path, m_dir1Path);
    const QString parent = Places::Parent(m_dir1Path);
    if (!parent.isEmpty())
        add(QStringLiteral(".."), parent);
    // Avoids a doubled slash: "/" gives "/name", while "/home" gives "/home/name".
    const QString base = m_dir1Path.endsWith(QLatin1Char('/')) ? m_dir1Path : m_dir1Path + QLatin1Char('/');
    for (const QString &name : folders)
        add(QStringLiteral("    ") + name, base + name);
    Dir1->setCurrentRow(0);
    // Setting ck_dir's text runs its BindText handler, which stores the folder in the record.
    if (fireChange)
        Dir1_Change();
    return true;
}

void opt::Dir1_Change()
{
    ck_dir->setText(QDir::toNativeSeparators(m_dir1Path));
}

// Only the options-record controls; the job-settings controls are refreshed by LoadJobSettings.
void opt::RefreshFromRecord()
{
    m_loading = true;
    for (const auto &refresh : m_refreshers)
        refresh();
    m_loading = false;
}
