#include "fetch/win_inet.h"
#include "fetch/inet_model.h"
#include "app/win_status_texts.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>

#include <cstdlib>

namespace {

int Px(int twips)
{
    return twips / inet::kTwipsPerPixel;
}

template<typename W>
W *Place(W *w, const char *name, int left, int top, int width, int height)
{
    w->setObjectName(QLatin1String(name));
    w->setGeometry(Px(left), Px(top), Px(width), Px(height));
    return w;
}

void SetIfChanged(QLineEdit *edit, const QString &text)
{
    if (edit->text() != text)
        edit->setText(text);
}

} // namespace

inet::inet(QWidget *parent) : QWidget(parent), m_model(InetModel::instance())
{
    setObjectName(QStringLiteral("inet"));
    resize(Px(6390), Px(3030));

    m_dataMax = Place(new QLineEdit(this), "DataMax", 30, 30, 795, 240);
    m_dataMax->setToolTip(tr("読込むHTMLの最大サイズ： 0 < size < 524288"));
    m_retry = Place(new QLineEdit(this), "retry", 870, 30, 345, 240);
    m_retry->setToolTip(tr("ｲﾝﾀｰﾈｯﾄｱｸｾｽのﾘﾄﾗｲ数"));
    m_timeout = Place(new QLineEdit(this), "timeout", 1260, 30, 345, 240);
    m_timeout->setToolTip(tr("ｲﾝﾀｰﾈｯﾄｱｸｾｽのﾀｲﾑｱｳﾄ(秒数)"));

    m_get = Place(new QPushButton(tr("www > html > sjis"), this), "Get", 2130, 30, 1545, 225);
    m_get->setToolTip(tr("HTMLを取得し、SJISに変換"));
    m_browser = Place(new QPushButton(tr("browser"), this), "Browser", 3750, 30, 795, 225);
    m_browser->setToolTip(tr("ブラウザで見る"));
    m_skip = Place(new QPushButton(tr("skip"), this), "Skip", 4620, 30, 465, 225);
    m_skip->setToolTip(tr("Skipする"));

    m_url = Place(new QComboBox(this), "URL", 30, 300, 5055, 300);
    m_url->setEditable(true);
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
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(m_status);
        m_panels[i]->setObjectName(QLatin1String(names[i]));
        m_panels[i]->setToolTip(tips[i]);
        m_panels[i]->setTextFormat(Qt::PlainText);
        // Named, a panel's text changes raise no name-change notice each time.
        m_panels[i]->setAccessibleName(tips[i]);
        m_status->addWidget(m_panels[i], i == 2 ? 3 : 1);
    }

    connect(m_dataMax, &QLineEdit::textEdited, m_model, &InetModel::setDataMax);
    connect(m_retry, &QLineEdit::textEdited, m_model, &InetModel::setRetry);
    connect(m_timeout, &QLineEdit::textEdited, m_model, &InetModel::setTimeout);
    connect(m_url, &QComboBox::editTextChanged, this, [this](const QString &text) {
        if (text != m_model->URL)
            m_model->setURL(text);
    });
    connect(m_get, &QPushButton::clicked, this, &inet::Get_Click);
    connect(m_skip, &QPushButton::clicked, this, &inet::Skip_Click);
    connect(m_browser, &QPushButton::clicked, this, &inet::Browser_Click);
    connect(m_model, &InetModel::changed, this, &inet::showModel);
    connect(m_model, &InetModel::htmlChanged, this, &inet::showHtml);

    showModel();
    showHtml();
    Form_Resize();
}

inet::Layout inet::LayoutFor(int w, int h)
{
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
    setWindowTitle(tr("inet << ") + QDir::toNativeSeparators(QDir::currentPath()));
    const int statusHeight = m_status->sizeHint().height();
    m_status->setGeometry(0, height() - statusHeight, width(), statusHeight);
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
        const QString shown = StatusTexts::Shown(m_model->panel(i + 1));
        if (m_panels[i]->text() != shown)
            m_panels[i]->setText(shown);
    }
}

void inet::showHtml()
{
    m_html->setPlainText(m_model->HTML);
}
