/*
 * Shows the job log's links in a table narrowed by fate and by text. WhyModel m_model holds every
 * link read from the log, and WhyTable m_rows holds only the rows that pass the filter.
 * Reload_Click and Refresh read into m_model. FillFates then rebuilds the fate list with its
 * counts, and ApplyFilter copies the filtered links into m_rows, selects the previous link again
 * and updates the count line. A selected row enables the open button, which hands that link's page
 * to the shell.
 */
#include "app/win_why.h"

#include "app/crawl.h"
#include "util/lib_string.h"
#include "util/paths.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// The filtered links as the table shows them: link, fate, detail, page.
class WhyTable : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // A model reset, not row inserts: the view drops its old rows and selection, which ApplyFilter
    // then restores by URL and page.
    void setLinks(QList<JobLog::Link> links)
    {
        beginResetModel();
        m_links = std::move(links);
        endResetModel();
    }
    const QList<JobLog::Link> &links() const { return m_links; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_links.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 4; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_links.size())
            return {};
        const JobLog::Link &l = m_links.at(index.row());
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
            switch (index.column()) {
            case 0: return l.url;
            case 1: return why::FateText(l.fate, l.detail);
            // An added link's detail is its level, already shown in the fate column, so the detail
            // column stays empty for it.
            case 2: return l.fate == Crawler::FateAdded ? QString() : l.detail;
            case 3: return l.page;
            }
        }
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        switch (section) {
        case 0: return why::tr("ﾘﾝｸ");
        case 1: return why::tr("行方");
        case 2: return why::tr("詳細");
        case 3: return why::tr("見つけたﾍﾟｰｼﾞ");
        }
        return {};
    }

private:
    QList<JobLog::Link> m_links;
};

why::why(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("why"));
    // Reload_Click sets the title again, so a reload after the current folder changed names the
    // new one.
    setWindowTitle(tr("why << ") + QDir::toNativeSeparators(QDir::currentPath()));
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);

    m_fate = new QComboBox(this);
    m_fate->setObjectName(QStringLiteral("fate"));
    m_fate->setToolTip(tr("行方で絞り込む（かっこ内は件数）"));
    m_fate->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setClearButtonEnabled(true);
    m_search->setPlaceholderText(tr("ﾘﾝｸかﾍﾟｰｼﾞの文字で検索"));
    m_search->setToolTip(tr("ﾘﾝｸか見つけたﾍﾟｰｼﾞのURLにこの文字を含むものだけ（大文字小文字は区別しない）"));
    m_open = new QPushButton(tr("ﾍﾟｰｼﾞを開く"), this);
    m_open->setObjectName(QStringLiteral("openPage"));
    m_open->setToolTip(tr("選んだﾘﾝｸを見つけたﾍﾟｰｼﾞをﾌﾞﾗｳｻﾞで開く"));
    m_open->setEnabled(false);
    m_reload = new QPushButton(tr("再読込"), this);
    m_reload->setObjectName(QStringLiteral("reload"));
    m_reload->setToolTip(tr("ｼﾞｮﾌﾞのﾛｸﾞ（lst/log.lst）を読み直す"));
    m_reload->setShortcut(QKeySequence::Refresh);

    m_rows = new WhyTable(this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("links"));
    m_table->setModel(m_rows);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->setVisible(false);
    // Rows are one text line high plus 4 px: with a 13 px line, the rows are 17 px.
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
    m_table->horizontalHeader()->setStretchLastSection(true);
    // The link first and widest: it is what the user looks for.
    const QFontMetrics metrics(m_table->font());
    // Widths are counted in average characters, 48, 26 and 9 for the first three columns; the last
    // column stretches over what is left.
    m_table->horizontalHeader()->resizeSection(0, metrics.averageCharWidth() * 48);
    m_table->horizontalHeader()->resizeSection(1, metrics.averageCharWidth() * 26);
    m_table->horizontalHeader()->resizeSection(2, metrics.averageCharWidth() * 9);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("count"));
    m_count->setTextFormat(Qt::PlainText);
    m_count->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto *top = new QHBoxLayout;
    top->addWidget(m_fate);
    top->addWidget(m_search, 1);
    top->addWidget(m_open);
    top->addWidget(m_reload);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addLayout(top);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_count);
    resize(900, 420);

    // Both the fate list and the search re-run the filter on every change; FillFates blocks the
    // list's signals while it refills it.
    connect(m_fate, &QComboBox::currentIndexChanged, this, &why::ApplyFilter);
    connect(m_search, &QLineEdit::textChanged, this, &why::ApplyFilter);
    connect(m_open, &QPushButton::clicked, this, &why::OpenPage_Click);
    connect(m_reload, &QPushButton::clicked, this, &why::Reload_Click);
    // The selection model belongs to the model set above, so this connection has to come after
    // setModel.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &why::SelectionChanged);
    // A double click or Enter on a row, as the platform activates items.
    connect(m_table, &QTableView::activated, this, &why::OpenPage_Click);

    Reload_Click();
}

why::~why() = default;

// Compares the fate with each known constant in turn; an added link shows its level, e.g. detail
// "2" gives 追加（ﾚﾍﾞﾙ 2）.
QString why::FateText(const QString &fate, const QString &detail)
{
    if (fate == Crawler::FateAdded)
        return tr("追加（ﾚﾍﾞﾙ %1）").arg(detail);
    if (fate == Crawler::FateTarget)
        return tr("ﾀｰｹﾞｯﾄとして書き出し");
    if (fate == Crawler::FateListed)
        return tr("巡回ﾌｧｲﾙに既にある");
    if (fate == Crawler::FateExcluded)
        return tr("除外ﾘｽﾄで除外");
    if (fate == Crawler::FateDepth)
        return tr("階層ﾚﾍﾞﾙの制限で除外");
    if (fate == Crawler::FateBelowRoot)
        return tr("ﾙｰﾄの下位の階層でないので除外");
    if (fate == Crawler::FateOutsideDomain)
        return tr("別ﾄﾞﾒｲﾝなので除外");
    if (fate == Crawler::FateTooLong)
        return tr("URLが長すぎるので除外");
    // A fate of a newer program: shown as the log writes it.
    return fate;
}

int why::rowCount() const
{
    return m_rows->rowCount();
}

JobLog::Link why::linkAt(int row) const
{
    // QList::value gives an empty Link for a row out of range, such as -1, so callers get an empty
    // URL and page.
    return m_rows->links().value(row);
}

void why::FillFates()
{
    // The fate is remembered by its data, so the same fate is chosen again after the rebuild; a
    // fate no longer found, or none, falls back to entry 0, all links.
    const QString current = m_fate->currentData().toString();
    // Blocked so that clearing and refilling do not run ApplyFilter on a half-built list; the
    // callers run it once afterwards.
    const QSignalBlocker block(m_fate);
    m_fate->clear();
    m_fate->addItem(tr("すべて (%1)").arg(m_model.links().size()), QString());
    const QList<int> counts = m_model.Counts();
    for (qsizetype i = 0; i < WhyModel::Fates().size(); ++i) {
        const QString &fate = WhyModel::Fates().at(i);
        // The level of an added link belongs to each link, not to the filter.
        const QString name = fate == Crawler::FateAdded ? tr("追加") : FateText(fate, QString());
        m_fate->addItem(tr("%1 (%2)").arg(name).arg(counts.at(i)), fate);
    }
    const int keep = m_fate->findData(current);
    m_fate->setCurrentIndex(keep < 0 ? 0 : keep);
}

void why::Reload_Click()
{
    setWindowTitle(tr("why << ") + QDir::toNativeSeparators(QDir::currentPath()));
    QString error;
    // On failure m_error keeps the reason, and the list and table are still refilled from what the
    // model holds; on success it is cleared.
    m_error = m_model.Load(Paths::JobLog(), &error) ? QString() : error;
    FillFates();
    ApplyFilter();
}

void why::Refresh()
{
    QString error;
    m_error = m_model.Refresh(&error) ? QString() : error;
    FillFates();
    ApplyFilter();
}

void why::ApplyFilter()
{
    // The selected link is taken before the rows are replaced; with no current row it is the empty
    // Link of row -1, and the search below is skipped.
    const JobLog::Link selected = linkAt(m_table->currentIndex().isValid() ? m_table->currentIndex().row() : -1);
    m_rows->setLinks(m_model.Filtered(m_fate->currentData().toString(), m_search->text()));
    int again = -1;
    for (int row = 0; row < m_rows->rowCount() && !selected.url.isEmpty(); ++row) {
        const JobLog::Link &l = m_rows->links().at(row);
        // Both URL and page must match, so a link found on another page is not selected in its
        // place.
        if (l.url == selected.url && l.page == selected.page) {
            again = row;
            break;
        }
    }
    if (again >= 0)
        m_table->selectRow(again);
    // Run directly, so the open button matches the new rows whether or not the reset emitted a
    // selection change.
    SelectionChanged();
    // An error replaces the count; otherwise the line gives the total, then the rows shown, e.g.
    // 120 links with 15 passing gives 120 件中 15 件.
    if (!m_error.isEmpty())
        m_count->setText(tr("表示するﾘﾝｸがありません： %1").arg(m_error));
    else
        m_count->setText(tr("%1 件中 %2 件").arg(m_model.links().size()).arg(m_rows->rowCount()));
}

void why::SelectionChanged()
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    m_open->setEnabled(!rows.isEmpty());
}

void why::OpenPage_Click()
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    const QString page = linkAt(rows.first().row()).page;
    if (page.isEmpty())
        return;
    // A failure is reported in the count line, which the next ApplyFilter overwrites.
    if (!Lib_string::ShellOpen(page))
        m_count->setText(tr("%1: 開けるﾌﾟﾛｸﾞﾗﾑがありません").arg(page));
}
