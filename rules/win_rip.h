#pragma once
#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QWidget>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class RipModel;

// The rule window: a view of the rule engine's fields (RipModel). It shows each stage's
// result while it is visible, passes the user's edits to the fields and runs the rule on
// ripButton. Closing it unloads the fields, so the next use loads them afresh.
class rip : public QWidget
{
    Q_OBJECT
public:
    // The live window; when there is none and create is true, a new one is made hidden.
    static rip *instance(bool create = true);
    static bool exists();
    ~rip() override;

    // Twips of the window's design to pixels (15 twips to the pixel).
    static int Tw(double twips);

    // W and H: the inner width and height in twips.
    void Form_Resize(double W, double H);
    void ripButton_Click();
    void SetStatus(int panel, const QString &text);

    // A control's position and size in twips as Form_Resize or the design left it.
    QRectF twips(const QString &controlName) const;
    QString panelText(int panel) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    rip();
    void Place(QWidget *control, double left, double top, double width, double height);
    void Refresh();
    void FindInBoxes(const QString &word);
    void PushBoxEdit(QPlainTextEdit *box);
    void Detach();

    QPointer<RipModel> m_model;
    QComboBox *Cmd1 = nullptr;
    QPushButton *ripButton = nullptr;
    QComboBox *URL1 = nullptr;
    QPlainTextEdit *txBefore = nullptr;
    QPlainTextEdit *txAfter = nullptr;
    QStatusBar *Status1 = nullptr;
    QLabel *m_panels[3] = {};
    QHash<QString, QRectF> m_twips;
    // The field texts the boxes show now, so an unchanged field is not set again.
    QString m_shownBefore;
    QString m_shownAfter;
    bool m_updating = false;
    bool m_stale = true;
};
