#pragma once
#include <QWidget>

class InetModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

// The fetch window: a view of InetModel. Edits go straight into the model, and the model's
// fields, panels and page text are shown as they change, whether the fetch was started
// here or by the crawl.
class inet : public QWidget
{
    Q_OBJECT
public:
    explicit inet(QWidget *parent = nullptr);

    // Sizes in twips for an inner area in twips; the absolute values keep them positive
    // when the window is made very small.
    struct Layout
    {
        int urlWidth;
        int htmlWidth;
        int htmlHeight;
    };
    static Layout LayoutFor(int innerWidthTwips, int innerHeightTwips);
    static constexpr int kTwipsPerPixel = 15;

    void Get_Click();
    void Skip_Click();
    void Browser_Click();
    void Form_Resize();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showModel();
    void showHtml();

    InetModel *m_model;
    QWidget *m_top;
    QLabel *m_inFlight;
    QLineEdit *m_dataMax;
    QLineEdit *m_retry;
    QLineEdit *m_timeout;
    QPushButton *m_get;
    QPushButton *m_browser;
    QPushButton *m_skip;
    QComboBox *m_url;
    QPlainTextEdit *m_html;
    QStatusBar *m_status;
    QLabel *m_panels[3];
};
