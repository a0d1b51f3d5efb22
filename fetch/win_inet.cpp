/*
 * Builds the fetch window as a view over the InetModel instance: a first row of labelled boxes and
 * buttons, an editable address box, a read-only page pane and a three-panel status bar, all placed
 * in twips turned into pixels. Box and address edits go straight to the model's setters, and the
 * buttons forward to the model's click handlers. The model's changed and htmlChanged signals drive
 * showModel and showHtml. Every resize goes through Form_Resize, which recomputes the status bar,
 * the first row, the address box and the page pane.
 */
#include "fetch/win_inet.h"
#include "fetch/inet_model.h"
#include "app/win_status_texts.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>

#include <algorithm>
#include <cstdlib>

namespace {

int Px(int twips)
{
    // Integer division truncates, so 795 twips at 15 per pixel gives 53 px and 20 twips gives 1
    // px.
    return twips / inet::kTwipsPerPixel;
}

template<typename W>
W *Place(W *w, const char *name, int left, int top, int width, int height)
{
    w->setObjectName(QLatin1String(name));
    w->setGeometry(Px(left), Px(top), Px(width), Px(height));
    return w;
}

// setText on equal text would still move the cursor to the end, so a model echo of the user's own
// edit would disturb typing.
void SetIfChanged(QLineEdit *edit, const QString &text)
{
    if (edit->text() != text)
        edit->setText(text);
}

} // namespace

inet::inet(QWidget *parent) : QWidget(parent), m_model(InetModel::instance())
{
    setObjectName(QStringLiteral("inet"));
    // The main window's size: the design's twips hold its text without cutting it.
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);

    // The boxes and buttons of the first row, each box named by a label before it; the
    // buttons are as wide as their captions need.
    m_top = new QWidget(this);
    m_top->setObjectName(QStringLiteral("topRow"));
    auto *row = new QHBoxLayout(m_top);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    // Each caption is the buddy of its box, and a fixed gap of 4 px follows every pair.
    auto box = [this, row](const char *name, const QString &label, const QString &tip, int widthTwips) {
        auto *caption = new QLabel(label, m_top);
        caption->setObjectName(QLatin1String(name) + QStringLiteral("Label"));
        caption->setToolTip(tip);
        auto *edit = new QLineEdit(m_top);
        edit->setObjectName(QLatin1String(name));
        edit->setToolTip(tip);
        edit->setFixedWidth(Px(widthTwips));
        caption->setBuddy(edit);
        row->addWidget(caption);
        row->addWidget(edit);
        row->addSpacing(4);
        return edit;
    };
    m_dataMax = box("DataMax", tr("最大ｻｲｽﾞ"), tr("読込むHTMLの最大サイズ： 0 < size < 524288"), 795);
    m_retry = box("retry", tr("試行"), tr("ｲﾝﾀｰﾈｯﾄｱｸｾｽのﾘﾄﾗｲ数"), 345);
    m_timeout = box("timeout", tr("秒"), tr("ｲﾝﾀｰﾈｯﾄｱｸｾｽのﾀｲﾑｱｳﾄ(秒数)"), 345);
    auto button = [this, row](const char *name, const QString &caption, const QString &tip, int widthTwips) {
        auto *b = new QPushButton(caption, m_top);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        // The design width is a floor: a caption that needs more pixels widens the button.
        b->setMinimumWidth(std::max(Px(widthTwips), b->sizeHint().width()));
        row->addWidget(b);
        return b;
    };
    m_get = button("Get", tr("www > html > sjis"), tr("HTMLを取得し、SJISに変換"), 1545);
    m_browser = button("Browser", tr("browser"), tr("ブラウザで見る"), 795);
    m_skip = button("Skip", tr("skip"), tr("Skipする"), 465);
    row->addSpacing(6);
    // The requests a running job has under way, pages fetched ahead included.
    m_inFlight = new QLabel(m_top);
    m_inFlight->setObjectName(QStringLiteral("inFlight"));
    m_inFlight->setToolTip(tr("巡回中に取得しているﾍﾟｰｼﾞの数（先読みを含む）"));
    // Reserves room for a two-digit count, so the row does not shift as the count rises and falls.
    m_inFlight->setMinimumWidth(m_inFlight->fontMetrics().horizontalAdvance(tr("取得中: %1").arg(64)) + 4);
    row->addWidget(m_inFlight);
    row->addStretch(1);
    // The row starts at Px(30) = 2 px, so 20 - 2 = 18 px ends it exactly at the address box's top,
    // Px(300) = 20 px.
    m_top->setFixedHeight(Px(300) - 2);

    m_url = Place(new QComboBox(this), "URL", 30, 300, 5055, 300);
    m_url->setEditable(true);
    // Typed addresses are never added to the list, which keeps only the sample addresses.
    m_url->setInsertPolicy(QComboBox::NoInsert);
    m_url->addItems(InetModel::SampleAddresses());

    m_html = Place(new QPlainTextEdit(this), "HTML", 30, 630, 5025, 1515);
    m_html->setToolTip(tr("取得したHTML(SJIS)"));
    m_html->setReadOnly(true);
    m_html->setLineWrapMode(QPlainTextEdit::NoWrap);

    m_status = new QStatusBar(this);
    m_status->setObjectName(QStringLiteral("Status1"));
    m_status->setSizeGripEnabled(false);
    const char *names[3] = {"Panel1", "Panel2", "Panel3"};
    const QString tips[3] = {tr("漢字コード"), tr("サイズ"), tr("状態")};
    // The kanji code and the size are short; the state, which says why a fetch failed,
    // gets the rest of the bar.
    const QString widest[2] = {QStringLiteral("SJIS"), QStringLiteral("525312")};
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(m_status);
        m_panels[i]->setObjectName(QLatin1String(names[i]));
        m_panels[i]->setToolTip(tips[i]);
        m_panels[i]->setTextFormat(Qt::PlainText);
        // Named, a panel's text changes raise no name-change notice each time.
        m_panels[i]->setAccessibleName(tips[i]);
        // The first two panels are as wide as their widest expected text plus 12 px; the third
        // ignores its size hint, so a long failure text cannot widen the window.
        if (i < 2)
            m_panels[i]->setFixedWidth(m_panels[i]->fontMetrics().horizontalAdvance(widest[i]) + 12);
        else
            m_panels[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_status->addWidget(m_panels[i], i == 2 ? 1 : 0);
    }

    connect(m_dataMax, &QLineEdit::textEdited, m_model, &InetModel::setDataMax);
    connect(m_retry, &QLineEdit::textEdited, m_model, &InetModel::setRetry);
    connect(m_timeout, &QLineEdit::textEdited, m_model, &InetModel::setTimeout);
    // showModel's setEditText also emits editTextChanged; the comparison keeps that echo from
    // calling setURL again.
    connect(m_url, &QComboBox::editTextChanged, this, [this](const QString &text) {
        if (text != m_model->URL)
            m_model->setURL(text);
    });
    connect(m_get, &QPushButton::clicked, this, &inet::Get_Click);
    connect(m_skip, &QPushButton::clicked, this, &inet::Skip_Click);
    connect(m_browser, &QPushButton::clicked, this, &inet::Browser_Click);
    connect(m_model, &InetModel::changed, this, &inet::showModel);
    connect(m_model, &InetModel::htmlChanged, this, &inet::showHtml);

    // Fills the widgets once from the model, because the signals only report later changes.
    showModel();
    showHtml();
    // Wide enough for the first row whole.
    resize(std::max(Px(6390), m_top->sizeHint().width() + Px(60)), Px(3030));
    Form_Resize();
}

inet::Layout inet::LayoutFor(int w, int h)
{
    // Each argument is a pixel size times 15. A 426 px by 202 px window gives 6390 and 3030 twips,
    // so urlWidth is 6350, htmlWidth is 6340 and htmlHeight is 2130. A width of 30 twips gives 10,
    // not -10.
    return {std::abs(w - 40), std::abs(w - 50), std::abs(h - 900)};
}

void inet::Get_Click()
{
    m_model->Get_Click();
}

void inet::Skip_Click()
{
    m_model->Skip_Click();
}

void inet::Browser_Click()
{
    m_model->Browser_Click();
}

void inet::Form_Resize()
{
    // Refreshed on every resize, so the title follows the current directory.
    setWindowTitle(tr("inet << ") + QDir::toNativeSeparators(QDir::currentPath()));
    const int statusHeight = m_status->sizeHint().height();
    // The status bar takes its hinted height across the whole width, at the bottom.
    m_status->setGeometry(0, height() - statusHeight, width(), statusHeight);
    // The first row keeps a 2 px inset on each side, and its width is clamped at 0 for tiny
    // windows.
    m_top->setGeometry(Px(30), Px(30), std::max(0, width() - Px(60)), m_top->height());
    // Only the sizes change here: the address box and the page pane keep the positions Place gave
    // them.
    const Layout l = LayoutFor(width() * kTwipsPerPixel, height() * kTwipsPerPixel);
    m_url->resize(Px(l.urlWidth), m_url->height());
    m_html->resize(Px(l.htmlWidth), Px(l.htmlHeight));
}

void inet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void inet::showModel()
{
    SetIfChanged(m_dataMax, m_model->DataMax);
    SetIfChanged(m_retry, m_model->retry);
    SetIfChanged(m_timeout, m_model->timeout);
    if (m_url->currentText() != m_model->URL)
        m_url->setEditText(m_model->URL);
    for (int i = 0; i < 3; ++i) {
        // The model numbers its panels 1 to 3, while m_panels counts from 0.
        const QString shown = StatusTexts::Shown(m_model->panel(i + 1));
        if (m_panels[i]->text() != shown)
            m_panels[i]->setText(shown);
    }
    // An empty text hides the count whenever nothing is in flight.
    const QString flight = m_model->inFlight() > 0 ? tr("取得中: %1").arg(m_model->inFlight()) : QString();
    if (m_inFlight->text() != flight)
        m_inFlight->setText(flight);
}


void inet::showHtml()
{
    // Unlike showModel, this replaces the whole text every time, which also resets the pane's
    // scroll position.
    m_html->setPlainText(m_model->HTML);
}
