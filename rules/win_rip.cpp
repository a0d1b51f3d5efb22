/*
 * Implements the rule window as a view over the shared RipModel. The constructor builds the
 * controls at twips positions, fills the combo lists from the model and connects to its signals. A
 * model change marks the window stale and refreshes it only while it is visible; showEvent catches
 * up on a stale window. User edits flow back through editTextChanged and PushBoxEdit, and
 * m_updating keeps Refresh's own writes from echoing back to the model. Closing the window unloads
 * the model if it is still the current one, and the model's unloading or destruction detaches and
 * closes the window.
 */
#include "rules/win_rip.h"
#include "rules/rip_model.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString kFontFamily = u"ＭＳ Ｐゴシック"_s;

QPointer<rip> &liveWindow()
{
    // The QPointer becomes null once the window, deleted on close, is destroyed, so instance() and
    // exists() treat a closed window as gone.
    static QPointer<rip> window;
    return window;
}

// The design's face, or the platform's Japanese gothic face standing in for it.
QFont DesignFont()
{
    // The substitution is registered once per process, and only when the design face is not
    // installed.
    static const bool substituted = [] {
        if (!QFontDatabase::families().contains(kFontFamily))
            QFont::insertSubstitutions(kFontFamily, {u"IPAPGothic"_s, u"IPAGothic"_s, u"Noto Sans CJK JP"_s});
        return true;
    }();
    Q_UNUSED(substituted);
    QFont font(kFontFamily);
    font.setPointSize(9);
    font.setWeight(QFont::Normal);
    return font;
}

// The fields keep CR LF; the boxes show one line per line end.
QString ForDisplay(const QString &text)
{
    QString shown = text;
    shown.replace(u"\r\n"_s, u"\n"_s);
    return shown;
}

QString FromDisplay(const QString &text)
{
    QString field = text;
    // Folding to LF first keeps existing CR LF pairs from gaining a second CR, so "a\r\nb\nc"
    // becomes "a\r\nb\r\nc".
    field.replace(u"\r\n"_s, u"\n"_s);
    field.replace(u"\n"_s, u"\r\n"_s);
    return field;
}

} // namespace

rip *rip::instance(bool create)
{
    QPointer<rip> &window = liveWindow();
    // A new window starts hidden; showing it is up to the caller.
    if (!window && create)
        window = new rip;
    return window;
}

bool rip::exists()
{
    return !liveWindow().isNull();
}

int rip::Tw(double twips)
{
    // lround rounds to the nearest pixel, for example 4455 twips to 297 pixels and 675 twips to 45
    // pixels.
    return int(std::lround(twips / 15.0));
}

rip::rip()
{
    setObjectName(u"rip"_s);
    setWindowTitle(u"rip"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    const QFont font = DesignFont();
    setFont(font);

    Cmd1 = new QComboBox(this);
    Cmd1->setObjectName(u"Cmd1"_s);
    Cmd1->setEditable(true);
    Cmd1->setInsertPolicy(QComboBox::NoInsert);

    ripButton = new QPushButton(u"rip"_s, this);
    ripButton->setObjectName(u"ripButton"_s);
    ripButton->setToolTip(u"変換"_s);

    URL1 = new QComboBox(this);
    URL1->setObjectName(u"URL1"_s);
    URL1->setEditable(true);
    URL1->setInsertPolicy(QComboBox::NoInsert);

    txBefore = new QPlainTextEdit(this);
    txBefore->setObjectName(u"txBefore"_s);
    txBefore->setToolTip(u"変換前のHTML"_s);
    txBefore->setLineWrapMode(QPlainTextEdit::NoWrap);

    txAfter = new QPlainTextEdit(this);
    txAfter->setObjectName(u"txAfter"_s);
    txAfter->setToolTip(u"変換後のHTML"_s);
    txAfter->setLineWrapMode(QPlainTextEdit::NoWrap);

    Status1 = new QStatusBar(this);
    Status1->setObjectName(u"Status1"_s);
    Status1->setSizeGripEnabled(false);
    // The first two panels keep minimum widths of 60 and 40 pixels with no stretch. The third has
    // no minimum and stretch 1, so it takes the rest of the bar.
    const int panelWidths[3] = {60, 40, 0};
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(Status1);
        m_panels[i]->setObjectName(u"Panel%1"_s.arg(i + 1));
        m_panels[i]->setFrameShape(QFrame::Panel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
        if (panelWidths[i] > 0)
            m_panels[i]->setMinimumWidth(panelWidths[i]);
        Status1->addPermanentWidget(m_panels[i], panelWidths[i] > 0 ? 0 : 1);
    }

    for (QWidget *control : {static_cast<QWidget *>(Cmd1), static_cast<QWidget *>(ripButton),
                             static_cast<QWidget *>(URL1), static_cast<QWidget *>(txBefore),
                             static_cast<QWidget *>(txAfter), static_cast<QWidget *>(Status1)})
        control->setFont(font);
    for (QLabel *panel : m_panels)
        panel->setFont(font);

    // Place stores each rectangle under the control's object name, so the names must be set first;
    // Form_Resize reads them back through twips().
    Place(Cmd1, 30, 30, 4455, 300);
    Place(ripButton, 4560, 30, 675, 255);
    Place(URL1, 30, 360, 5205, 300);
    Place(txBefore, 0, 690, 5265, 2265);
    Place(txAfter, 0, 2970, 5265, 2355);
    resize(Tw(5325), Tw(5625));

    // The fields: loading them (Form_Load) fills the catalogue and the input.
    m_model = RipModel::instance();
    Cmd1->addItems(m_model->cmdList());
    URL1->addItems(m_model->urlList());
    // With no entry chosen, the edit text comes only from the model through Refresh.
    Cmd1->setCurrentIndex(-1);
    URL1->setCurrentIndex(-1);

    // While the window is hidden a change only sets m_stale, and showEvent refreshes it later.
    connect(m_model, &RipModel::changed, this, [this] {
        m_stale = true;
        if (isVisible())
            Refresh();
    });
    connect(m_model, &RipModel::findRequested, this, &rip::FindInBoxes);
    // Both the model's unloading and its destruction lead to Detach, which does nothing once
    // m_model is null.
    connect(m_model, &RipModel::unloading, this, &rip::Detach);
    connect(m_model, &QObject::destroyed, this, &rip::Detach);

    connect(ripButton, &QPushButton::clicked, this, &rip::ripButton_Click);
    // m_updating is true while Refresh sets the edit text, so the model's own value is not written
    // back to it.
    connect(Cmd1, &QComboBox::editTextChanged, this, [this](const QString &text) {
        if (!m_updating && m_model)
            m_model->setCmd1(text);
    });
    connect(URL1, &QComboBox::editTextChanged, this, [this](const QString &text) {
        if (!m_updating && m_model)
            m_model->setURL1(text);
    });
    // setPlainText in Refresh also fires textChanged; PushBoxEdit ignores it while m_updating is
    // set.
    connect(txBefore, &QPlainTextEdit::textChanged, this, [this] { PushBoxEdit(txBefore); });
    connect(txAfter, &QPlainTextEdit::textChanged, this, [this] { PushBoxEdit(txAfter); });

    Refresh();
}

rip::~rip() = default;

void rip::Place(QWidget *control, double left, double top, double width, double height)
{
    m_twips.insert(control->objectName(), QRectF(left, top, width, height));
    // A zero or negative width or height is raised to 1 pixel.
    control->setGeometry(Tw(left), Tw(top), std::max(1, Tw(width)), std::max(1, Tw(height)));
}

QRectF rip::twips(const QString &controlName) const
{
    // An unknown name gives a null, all-zero rectangle.
    return m_twips.value(controlName);
}

QString rip::panelText(int panel) const
{
    // A panel number outside 1 to 3 gives an empty string.
    if (panel < 1 || panel > 3)
        return QString();
    return m_panels[panel - 1]->text();
}

void rip::Form_Resize(double W, double H)
{
    setWindowTitle(u"rip << "_s + QDir::toNativeSeparators(QDir::currentPath()));
    const QRectF cmd = twips(u"Cmd1"_s);
    const QRectF button = twips(u"ripButton"_s);
    const QRectF url = twips(u"URL1"_s);
    const QRectF before = twips(u"txBefore"_s);
    const QRectF after = twips(u"txAfter"_s);
    // Absolute values keep every size positive in a very small window.
    Place(ripButton, std::abs(W - 800), button.top(), button.width(), button.height());
    Place(Cmd1, cmd.left(), cmd.top(), std::abs(W - 900), cmd.height());
    Place(URL1, url.left(), url.top(), std::abs(W - 60), url.height());
    // At the design size W = 5325 and H = 5625, the button's left edge is 4525 and Cmd1's width is
    // 4425. Each box is |5625 − 1000| / 2 + 30 = 2342.5 twips high, and txAfter's top is 3022.5.
    // Every other top comes from the stored rectangles.
    const double boxHeight = std::abs(H - 1000) / 2 + 30;
    Place(txBefore, before.left(), before.top(), std::abs(W - 10), boxHeight);
    Place(txAfter, after.left(), boxHeight + 680, std::abs(W - 10), boxHeight);
    const int barHeight = Tw(285);
    // The status bar spans the bottom edge and is 19 pixels high (285 / 15).
    Status1->setGeometry(0, height() - barHeight, width(), barHeight);
}

void rip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Pixels times 15 give twips, the reverse of Tw.
    Form_Resize(width() * 15.0, height() * 15.0);
}

void rip::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    Form_Resize(width() * 15.0, height() * 15.0);
    if (m_stale)
        Refresh();
}

void rip::closeEvent(QCloseEvent *event)
{
    RipModel *model = m_model;
    if (model) {
        // The window disconnects before unloading, so the model's unloading signal no longer
        // reaches it.
        disconnect(model, nullptr, this, nullptr);
        m_model = nullptr;
        // Only the fields this window shows; a newer load belongs to someone else.
        if (RipModel::loaded() && RipModel::instance() == model)
            RipModel::unload();
    }
    event->accept();
}

void rip::Detach()
{
    if (!m_model)
        return;
    disconnect(m_model, nullptr, this, nullptr);
    m_model = nullptr;
    // close() runs closeEvent, which finds m_model null and so does not unload again.
    close();
}

void rip::SetStatus(int panel, const QString &text)
{
    if (m_model)
        m_model->SetStatus(panel, text);
}

void rip::ripButton_Click()
{
    if (!m_model)
        return;
    m_model->ripButton_Click();
}

void rip::Refresh()
{
    if (!m_model)
        return;
    m_updating = true;
    // Text is set only when it differs, which avoids resetting the edit and firing editTextChanged
    // for no change.
    if (Cmd1->currentText() != m_model->Cmd1())
        Cmd1->setEditText(m_model->Cmd1());
    if (URL1->currentText() != m_model->URL1())
        URL1->setEditText(m_model->URL1());
    // The comparison uses the stored CR LF field, not the box's LF text. An equal field skips
    // setPlainText, which would reset the cursor and the scroll position.
    if (m_shownBefore != m_model->txBefore()) {
        m_shownBefore = m_model->txBefore();
        txBefore->setPlainText(ForDisplay(m_shownBefore));
    }
    if (m_shownAfter != m_model->txAfter()) {
        m_shownAfter = m_model->txAfter();
        txAfter->setPlainText(ForDisplay(m_shownAfter));
    }
    for (int i = 0; i < 3; ++i)
        m_panels[i]->setText(m_model->panel(i + 1));
    m_updating = false;
    m_stale = false;
}

void rip::PushBoxEdit(QPlainTextEdit *box)
{
    if (m_updating || !m_model)
        return;
    // The box's LF lines are turned back into the CR LF form the fields keep.
    const QString field = FromDisplay(box->toPlainText());
    m_updating = true;
    if (box == txBefore) {
        // The stored text is updated before the model is told, so a Refresh set off by its change
        // signal finds the field equal and leaves the box alone.
        m_shownBefore = field;
        m_model->setTxBefore(field);
    } else {
        m_shownAfter = field;
        m_model->setTxAfter(field);
    }
    m_updating = false;
}

void rip::FindInBoxes(const QString &word)
{
    // The boxes first take the current fields, so the search runs on what the model holds.
    Refresh();
    for (QPlainTextEdit *box : {txBefore, txAfter}) {
        // Each box's cursor moves to the start, then find selects the first case-sensitive match.
        // A box without the word keeps its cursor at the start.
        QTextCursor start(box->document());
        start.movePosition(QTextCursor::Start);
        box->setTextCursor(start);
        box->find(word, QTextDocument::FindCaseSensitively);
    }
}
