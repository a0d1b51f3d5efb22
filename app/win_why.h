#pragma once
#include "app/why_model.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class WhyTable;

// The why-view: every link the last job harvested, with what became of it, read from the
// job log, so it shows a finished job's folder as well as a running job. A fate filter
// with counts, a search over the link and its page, and a button that opens the page a
// link was found on.
class why : public QWidget
{
    Q_OBJECT
public:
    explicit why(QWidget *parent = nullptr);
    ~why() override;

    // The fate as the view names it, with its detail where that adds to it.
    static QString FateText(const QString &fate, const QString &detail);

    // Rows shown, after the filter and the search.
    int rowCount() const;
    JobLog::Link linkAt(int row) const;
    const WhyModel &model() const { return m_model; }

public slots:
    // Reads the job log again; the filter, the search and, where it is still there, the
    // selected link stay.
    void Reload_Click();
    // Reads only what a running job added to the log since; the filter stays.
    void Refresh();
    // Opens the page the selected link was found on.
    void OpenPage_Click();

private:
    void FillFates();
    void ApplyFilter();
    void SelectionChanged();

    WhyModel m_model;
    WhyTable *m_rows = nullptr;
    QComboBox *m_fate = nullptr;
    QLineEdit *m_search = nullptr;
    QTableView *m_table = nullptr;
    QPushButton *m_open = nullptr;
    QPushButton *m_reload = nullptr;
    QLabel *m_count = nullptr;
    QString m_error;   // why there is nothing to show, empty when the log was read
};
