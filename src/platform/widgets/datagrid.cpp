/*
 * Puts a dataset on screen as a grid of columns. A DatasetModel reads the dataset, a
 * GridProxyModel filters, sorts, groups and sums its rows, and a GridTableView shows them with its
 * own header, row indicator, delegate and footer. The GridColumn objects are owned by m_owned and
 * listed in m_columns, whose address the proxy, view and delegate all keep, so the index in that
 * list is the logical column everywhere. Minimum widths are cached until rows, visibility, formats
 * or row height change, and m_applying tells user drags apart from resizes the grid makes itself.
 */
#include "datagrid.h"

#include "columnfitter.h"
#include "datasetmodel.h"
#include "griddelegate.h"
#include "gridfilterpopup.h"
#include "gridfooter.h"
#include "gridheaderview.h"
#include "gridproxymodel.h"
#include "gridrowindicator.h"
#include "gridtableview.h"
#include "gridxlsxexporter.h"

#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>

#include <limits>

// The proxy, view and delegate get the address of m_columns rather than a copy, so columns added
// later are seen by all of them.
DataGrid::DataGrid(QWidget *parent)
    : QWidget(parent),
      m_model(new DatasetModel(nullptr, this)),
      m_proxy(new GridProxyModel(&m_columns, this)),
      m_view(new GridTableView(&m_columns, m_proxy, this)),
      m_header(new GridHeaderView(m_view)),
      m_indicator(new GridRowIndicator(m_view)),
      m_delegate(new GridDelegate(&m_columns, m_proxy, &m_style, this)),
      m_footer(nullptr)
{
    m_proxy->setObjectName(QStringLiteral("rows"));
    // What the cells need changes with the records the list holds, not with the filters,
    // sorting or groups that show them. Connected before the proxy, so that the widths the
    // proxy's own reaction asks for are already worked out anew.
    const auto stale = [this] { invalidateMinimumWidths(); };
    connect(m_model, &QAbstractItemModel::modelReset, this, stale);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, stale);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, stale);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, stale);
    connect(m_model, &QAbstractItemModel::dataChanged, this, stale);
    m_proxy->setSourceModel(m_model);
    m_view->setHorizontalHeader(m_header);
    m_view->setVerticalHeader(m_indicator);
    m_view->setModel(m_proxy);
    m_view->setItemDelegate(m_delegate);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setCornerButtonEnabled(false);
    m_view->setWordWrap(true);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_header->setContextMenuPolicy(Qt::CustomContextMenu);
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    m_header->setStretchLastSection(false);
    // Default row height is the cell font's height plus 8, for example 16 + 8 = 24 pixels.
    m_indicator->setDefaultSectionSize(m_view->fontMetrics().height() + 8);
    // The first callback says whether a section gets a filter button, the second whether its field
    // is filtered now; both return false for a section index past the end of the column list.
    m_header->setFilterState(
        [this](int c) { return c < m_columns.size() && m_columns[c]->isFilterable(); },
        [this](int c) {
            return c < m_columns.size() && m_proxy->filter().isFiltered(m_columns[c]->fieldName());
        });

    m_footer = new GridFooter(m_view, m_proxy, &m_style, this);
    m_footer->setVisible(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    layout->addWidget(m_footer);
    setFocusProxy(m_view);

    // The selection model exists only once a model is set, so this connection has to follow
    // setModel.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &DataGrid::currentRowChanged);
    connect(m_proxy, &QAbstractItemModel::modelReset, this, &DataGrid::afterReset);
    // New footers change only their own part of the minimums; the cells' part stays.
    connect(m_proxy, &GridProxyModel::summariesChanged, this, &DataGrid::applyMinimumWidths);
    // Sorting and grouping move rows, so the group-header spans are rebuilt, and the current row
    // may now show another record.
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, [this] {
        applySpans();
        currentRowChanged();
    });
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        const int record = m_proxy->recordAt(index.row());
        // Rows that map to no record, where recordAt is negative, emit nothing.
        if (record >= 0)
            emit recordDoubleClicked(record);
    });
    connect(m_view, &GridTableView::groupToggled, this, &DataGrid::toggleGroup);
    connect(m_header, &GridHeaderView::filterButtonClicked, this, [this](int c) {
        // value() yields null for an index outside the list, and an empty field name is passed
        // then.
        showFilterPopup(m_columns.value(c) ? m_columns[c]->fieldName() : QString());
    });
    connect(m_header, &QHeaderView::sectionClicked, this, &DataGrid::headerClicked);
    connect(m_header, &QHeaderView::sectionResized, this, [this](int c, int, int size) {
        // Only user drags are remembered here; the grid's own resizes run with m_applying set and
        // remember their widths themselves. Hiding a section reports a size of 0, which must not
        // overwrite the width the column keeps for when it is shown again.
        if (!m_applying && c < m_columns.size() && size > 0)
            m_columns[c]->rememberWidth(size);
    });
    connect(m_header, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // A new menu is built on each request, so it shows the current visibility, and it deletes
        // itself once closed.
        QMenu *menu = createColumnChooserMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_header->mapToGlobal(pos));
    });
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // A right click first makes the clicked cell current, so the popup's actions see that row;
        // without a menu set, nothing pops up.
        const QModelIndex index = m_view->indexAt(pos);
        if (index.isValid())
            m_view->setCurrentIndex(index);
        if (m_popup)
            m_popup->popup(m_view->viewport()->mapToGlobal(pos));
    });
}

DataGrid::~DataGrid()
{
    // The view must not paint or query rows while the columns go away.
    m_view->setModel(nullptr);
    m_model->setDataset(nullptr);
}

// ------------------------------------------------------------------ columns

GridColumn &DataGrid::addColumn(const QString &fieldName, const QString &caption)
{
    // m_owned holds ownership, while m_columns keeps the same pointers in the order that gives
    // each its logical index; the proxy is told so it can report the new column count.
    m_owned.push_back(std::make_unique<GridColumn>(this, fieldName, caption));
    m_columns.append(m_owned.back().get());
    m_proxy->columnsChanged();
    return *m_owned.back();
}

void DataGrid::addColumns(std::initializer_list<GridColumnSpec> specs)
{
    for (const GridColumnSpec &c : specs) {
        GridColumn &col = addColumn(QLatin1String(c.field), QString::fromUtf8(c.caption))
                              .setTag(c.tag)
                              .setVisible(c.visible)
                              .setCustomizable(c.customizable);
        // A width of 0 or less leaves the column to the fitting methods.
        if (c.width > 0)
            col.setWidth(c.width);
    }
}

GridColumn *DataGrid::column(const QString &fieldName) const
{
    // The lookup ignores case, and the first matching column wins.
    const int i = columnIndex(fieldName);
    return i >= 0 ? m_columns[i] : nullptr;
}

int DataGrid::columnIndex(const QString &fieldName) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i]->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList DataGrid::visibleFields() const
{
    QStringList fields;
    // Walks the visual order, so the list follows what the user sees after moving columns.
    for (int v = 0; v < m_header->count(); ++v) {
        const int c = m_header->logicalIndex(v);
        if (!m_header->isSectionHidden(c))
            fields << m_columns[c]->fieldName();
    }
    return fields;
}

// layout true means visibility or width changed and goes to the header; otherwise the column's
// content changed and the proxy refreshes it.
void DataGrid::columnChanged(GridColumn *column, bool layout)
{
    const int index = m_columns.indexOf(column);
    if (index < 0)
        return;
    if (layout) {
        applyColumn(index);
        // Spans start at the first shown column, which may have just changed.
        applySpans();
    } else {
        invalidateMinimumWidths();  // a new format or picture list shows other texts
        m_proxy->columnChanged(index);
    }
}

void DataGrid::applyColumn(int index)
{
    // The header can have fewer sections than there are columns until the proxy reports them.
    if (index >= m_header->count())
        return;
    const GridColumn &c = *m_columns[index];
    m_applying = true;
    // Hidden equal to visible means visibility is flipping; minimums are cached only for shown
    // columns, so the cache must be rebuilt.
    if (m_header->isSectionHidden(index) == c.isVisible())
        invalidateMinimumWidths();
    m_header->setSectionHidden(index, !c.isVisible());
    if (c.width() > 0)
        m_header->resizeSection(index, c.width());
    m_applying = false;
}

void DataGrid::applyAllColumns()
{
    for (int i = 0; i < m_columns.size(); ++i)
        applyColumn(i);
}

void DataGrid::applySpans()
{
    // Old spans are cleared first, so that they disappear when grouping is turned off.
    m_view->clearSpans();
    if (m_proxy->groupColumn() < 0)
        return;
    int first = -1;
    for (int v = 0; v < m_header->count() && first < 0; ++v)
        if (!m_header->isSectionHidden(m_header->logicalIndex(v)))
            first = m_header->logicalIndex(v);
    if (first < 0)
        return;
    // The span runs from that logical index to the last column: with 6 columns and first at 2 it
    // covers 4; one column or fewer needs no span.
    const int span = m_columns.size() - first;
    if (span <= 1)
        return;
    const int rows = m_proxy->rowCount();
    for (int r = 0; r < rows; ++r)
        if (m_proxy->kindAt(r) == GridProxyModel::RowKind::GroupHeader)
            m_view->setSpan(r, first, 1, span);
}

// ------------------------------------------------------------------ data

void DataGrid::setDataset(Dataset *dataset)
{
    // Null does not forget the last dataset, so attach() can bring back what detach() took off.
    if (dataset)
        m_boundDataset = dataset;
    m_model->setDataset(dataset);
}

Dataset *DataGrid::dataset() const
{
    return m_model->dataset();
}

void DataGrid::detach()
{
    m_model->setDataset(nullptr);
}

void DataGrid::attach()
{
    m_model->setDataset(m_boundDataset);
}

void DataGrid::beginUpdate()
{
    // Calls nest: only the outermost begin disables painting and only its matching end enables it
    // again; an end with no begin does nothing.
    if (m_updateDepth++ == 0)
        setUpdatesEnabled(false);
}

void DataGrid::endUpdate()
{
    if (m_updateDepth > 0 && --m_updateDepth == 0)
        setUpdatesEnabled(true);
}

void DataGrid::afterReset()
{
    // Order matters: visibility and widths go to the header before minimums are worked out, since
    // minimums skip hidden sections, and spans come last.
    invalidateMinimumWidths();
    applyAllColumns();
    applyMinimumWidths();
    applySpans();
    // A new list starts on its first row, like after opening the dataset.
    if (m_proxy->rowCount() > 0 && !m_view->currentIndex().isValid()) {
        // The first shown focusable column in visual order, or column 0 if none qualifies.
        int column = 0;
        for (int v = 0; v < m_header->count(); ++v) {
            const int c = m_header->logicalIndex(v);
            if (!m_header->isSectionHidden(c) && m_columns[c]->isFocusable()) {
                column = c;
                break;
            }
        }
        m_view->setCurrentIndex(m_proxy->index(0, column));
    }
    // Runs even when the current cell was kept, because after a reset it may show another record.
    currentRowChanged();
}

void DataGrid::currentRowChanged()
{
    const QModelIndex current = m_view->currentIndex();
    m_indicator->setFocusedRow(current.isValid() ? current.row() : -1);
    const int record = current.isValid() ? m_proxy->recordAt(current.row()) : -1;
    // An unchanged record neither moves the cursor nor emits the signal again.
    if (record == m_focusedRecord)
        return;
    m_focusedRecord = record;
    // The windows read the focused line through the dataset's cursor.
    Dataset *ds = dataset();
    // The cursor is moved only in Browse state; in any other state it is left alone while the
    // signal still fires.
    if (record >= 0 && ds && ds->state() == Dataset::State::Browse)
        ds->SetRecNo(record);
    emit FocusedRecordChanged(record);
}

// ------------------------------------------------------------------ behaviour

void DataGrid::setSortingAllowed(bool allowed)
{
    m_sortingAllowed = allowed;
    m_header->setSortIndicatorShown(allowed);
    // Turning sorting off also drops any sort in force.
    if (!allowed)
        m_proxy->setSortColumn(-1, Qt::AscendingOrder);
}

void DataGrid::sortBy(const QString &fieldName, Qt::SortOrder order)
{
    const int c = columnIndex(fieldName);
    if (!m_sortingAllowed)
        return;
    // An unknown field gives -1, which goes to the proxy as the sort column while the header's
    // indicator is left as it is.
    m_proxy->setSortColumn(c, order);
    if (c >= 0)
        m_header->setSortIndicator(c, order);
}

void DataGrid::headerClicked(int logical)
{
    if (!m_sortingAllowed || logical < 0 || logical >= m_columns.size())
        return;
    // A second click on the column sorted ascending turns it descending; any other click,
    // including one on a descending column, sorts ascending.
    const Qt::SortOrder order = m_proxy->sortColumn() == logical
            && m_proxy->sortOrder() == Qt::AscendingOrder
        ? Qt::DescendingOrder : Qt::AscendingOrder;
    sortBy(m_columns[logical]->fieldName(), order);
}

void DataGrid::setFilterButtonsVisible(bool visible)
{
    m_header->setFilterButtonsVisible(visible);
}

void DataGrid::setIncrementalSearch(bool enabled)
{
    m_view->setIncrementalSearch(enabled);
}

QString DataGrid::searchText() const
{
    return m_view->searchText();
}

void DataGrid::setMultiSelect(bool multi)
{
    m_view->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection
                                   : QAbstractItemView::SingleSelection);
}

void DataGrid::setPopupMenu(QMenu *menu)
{
    m_popup = menu;
}

// ------------------------------------------------------------------ filters

void DataGrid::setColumnFilter(const QString &fieldName, const QStringList &texts)
{
    m_proxy->setFilterValues(fieldName, texts);
    // Repaints the header so its filter buttons show whether each field is filtered now.
    m_header->viewport()->update();
    emit filterChanged();
}

void DataGrid::clearColumnFilter(const QString &fieldName)
{
    m_proxy->clearFilter(fieldName);
    m_header->viewport()->update();
    emit filterChanged();
}

void DataGrid::clearFilter()
{
    m_proxy->clearAllFilters();
    m_header->viewport()->update();
    emit filterChanged();
}

bool DataGrid::isFiltered() const
{
    return !m_proxy->filter().isEmpty();
}

QStringList DataGrid::filterValues(const QString &fieldName) const
{
    return m_proxy->filter().values(fieldName);
}

QStringList DataGrid::distinctValues(const QString &fieldName) const
{
    return m_proxy->distinctTexts(columnIndex(fieldName));
}

GridFilterPopup *DataGrid::showFilterPopup(const QString &fieldName)
{
    const int c = columnIndex(fieldName);
    if (c < 0)
        return nullptr;
    const bool filtered = m_proxy->filter().isFiltered(fieldName);
    auto *popup = new GridFilterPopup(distinctValues(fieldName), filterValues(fieldName),
                                      filtered, this);
    // The lambdas capture the field name by value, so the popup still acts on the right column if
    // columns change while it is open.
    connect(popup, &GridFilterPopup::applied, this, [this, fieldName](const QStringList &v) {
        setColumnFilter(fieldName, v);
    });
    connect(popup, &GridFilterPopup::cleared, this,
            [this, fieldName] { clearColumnFilter(fieldName); });
    // Opens right below the column's header section, at its left edge in viewport coordinates.
    const QPoint below(m_header->sectionViewportPosition(c), m_header->height());
    popup->move(m_header->viewport()->mapToGlobal(below));
    popup->show();
    return popup;
}

QMenu *DataGrid::createColumnChooserMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("columnChooser"));
    for (GridColumn *c : m_columns) {
        // Columns that are not customizable stay out of the menu, so the user cannot hide them.
        if (!c->isCustomizable())
            continue;
        QAction *a = menu->addAction(c->displayCaption());
        a->setCheckable(true);
        a->setChecked(c->isVisible());
        a->setData(c->fieldName());
        connect(a, &QAction::toggled, this, [c](bool on) { c->setVisible(on); });
    }
    return menu;
}

// ------------------------------------------------------------------ summaries

int DataGrid::addSummary(SummaryKind kind, const QString &fieldName, const QString &format)
{
    // Returns the index to pass to summaryValue and summaryText; a bound summary also shows the
    // footer.
    m_summaries.append(GridSummary(kind, fieldName, fieldName, format));
    m_proxy->setSummaries(m_summaries);
    m_footer->setVisible(true);
    return m_summaries.size() - 1;
}

int DataGrid::addUnboundSummary(SummaryKind kind, const QString &fieldName,
                                const QString &format)
{
    // Unlike addSummary, the second name is empty and the footer's visibility is left alone.
    m_summaries.append(GridSummary(kind, fieldName, QString(), format));
    m_proxy->setSummaries(m_summaries);
    return m_summaries.size() - 1;
}

double DataGrid::summaryValue(int index) const
{
    return m_proxy->summaryValue(index);
}

QString DataGrid::summaryText(int index) const
{
    return m_proxy->summaryText(index);
}

QString DataGrid::footerText(const QString &fieldName) const
{
    return m_proxy->footerText(columnIndex(fieldName));
}

void DataGrid::setFooterVisible(bool visible)
{
    m_footer->setVisible(visible);
}

// ------------------------------------------------------------------ grouping

void DataGrid::setGroupColumn(const QString &fieldName)
{
    // An empty name clears grouping; an unknown name also gives -1 through columnIndex.
    m_proxy->setGroupColumn(fieldName.isEmpty() ? -1 : columnIndex(fieldName));
}

QString DataGrid::groupColumn() const
{
    const int c = m_proxy->groupColumn();
    return c >= 0 ? m_columns[c]->fieldName() : QString();
}

void DataGrid::addGroupSummary(SummaryKind kind, const QString &fieldName, const QString &format)
{
    m_groupSummaries.append(GridSummary(kind, fieldName, fieldName, format));
    m_proxy->setGroupSummaries(m_groupSummaries);
}

int DataGrid::groupCount() const
{
    return m_proxy->groupCount();
}

void DataGrid::expandAll()
{
    m_proxy->expandAll();
}

void DataGrid::collapseAll()
{
    m_proxy->collapseAll();
}

void DataGrid::setGroupFootersAlwaysVisible(bool always)
{
    m_proxy->setGroupFootersAlwaysVisible(always);
}

void DataGrid::toggleGroup(int row)
{
    // Rows outside any group give a negative index and are ignored.
    const int g = m_proxy->groupOfRow(row);
    if (g >= 0)
        m_proxy->setGroupExpanded(g, !m_proxy->isGroupExpanded(g));
}

// ------------------------------------------------------------------ focus

int DataGrid::focusedRecord() const
{
    const QModelIndex current = m_view->currentIndex();
    return current.isValid() ? m_proxy->recordAt(current.row()) : -1;
}

bool DataGrid::setFocusedRecord(int record)
{
    const int row = m_proxy->rowOfRecord(record);
    // False when the record has no row in the list as shown now.
    if (row < 0)
        return false;
    // The current column is kept, or column 0 when there is no current cell.
    const int column = m_view->currentIndex().isValid() ? m_view->currentIndex().column() : 0;
    m_view->setCurrentIndex(m_proxy->index(row, column));
    m_view->scrollTo(m_view->currentIndex());
    return true;
}

QString DataGrid::focusedField() const
{
    const QModelIndex current = m_view->currentIndex();
    return current.isValid() ? m_columns[current.column()]->fieldName() : QString();
}

void DataGrid::setFocusedField(const QString &fieldName)
{
    const int c = columnIndex(fieldName);
    if (c < 0)
        return;
    const int row = m_view->currentIndex().isValid() ? m_view->currentIndex().row() : 0;
    // With no rows nothing is set.
    if (row < m_proxy->rowCount())
        m_view->setCurrentIndex(m_proxy->index(row, c));
}

int DataGrid::rowCount() const
{
    return m_proxy->rowCount();
}

int DataGrid::recordCount() const
{
    return m_proxy->recordCount();
}

QList<int> DataGrid::selectedRecords() const
{
    QList<int> records;
    // One index per selected row; rows with no record are dropped and the rest are sorted by
    // record number.
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    for (const QModelIndex &i : rows) {
        const int r = m_proxy->recordAt(i.row());
        if (r >= 0)
            records << r;
    }
    std::sort(records.begin(), records.end());
    return records;
}

// ------------------------------------------------------------------ look

void DataGrid::setRowHeight(int height)
{
    if (height != m_indicator->defaultSectionSize())
        invalidateMinimumWidths();  // wrapping texts need another width for other heights
    m_indicator->setDefaultSectionSize(height);
}

int DataGrid::rowHeight() const
{
    return m_indicator->defaultSectionSize();
}

void DataGrid::setHeaderHeight(int height)
{
    m_header->setFixedHeight(height);
}

void DataGrid::setRowIndicatorVisible(bool visible)
{
    m_indicator->setVisible(visible);
}

void DataGrid::setRowIndicatorWidth(int width)
{
    m_indicator->setIndicatorWidth(width);
}

void DataGrid::setGridStyle(const GridStyle &style)
{
    m_style = style;
    m_view->viewport()->update();
    m_footer->update();
}

// ------------------------------------------------------------------ widths

int DataGrid::headerFitWidth(int column) const
{
    const GridColumn &c = *m_columns[column];
    // Caption plus 14 for padding, plus room for a filter button if one is shown and 14 for the
    // sort arrow: a 60-pixel caption in a sortable grid without buttons gives 60 + 14 + 14 = 88.
    int w = m_header->fontMetrics().horizontalAdvance(c.displayCaption()) + 14;
    if (m_header->filterButtonsVisible() && c.isFilterable())
        w += GridHeaderView::kButtonSize + 6;
    if (m_sortingAllowed)
        w += 14;
    return w;
}

std::vector<int> DataGrid::minimumWidths() const
{
    const int n = m_columns.size();
    // Rebuilt when invalidated or when the number of columns changed since the cache was filled.
    if (!m_minimumsValid || m_minimums.size() != size_t(n)) {
        // What the captions and the cells need, over the rows: kept until the rows change.
        const QFontMetrics cell(m_view->font());
        const QFontMetrics caption(m_header->font());
        m_captionMinimums.assign(size_t(n), 0);
        m_minimums.assign(size_t(n), 0);
        for (int c = 0; c < n; ++c) {
            if (c >= m_header->count() || m_header->isSectionHidden(c))
                continue;
            // The caption may wrap and its filter button hide, but no word of it is cut.
            int word = 0;
            for (const QString &w :
                 m_columns[c]->displayCaption().split(u' ', Qt::SkipEmptyParts))
                word = std::max(word, caption.horizontalAdvance(w));
            // A caption "Unit price" whose words measure 30 and 38 pixels needs 38 + 10 = 48.
            m_captionMinimums[size_t(c)] = word + 10;
            if (m_columns[c]->kind() != ColumnKind::Custom)
                m_minimums[size_t(c)] = ColumnFitter::cellsMinimumWidth(*m_columns[c], *m_proxy,
                                                                        c, cell, rowHeight());
        }
        m_minimumsValid = true;
    }
    // The footer's part is measured on every call and not cached, since summaries change without
    // the rows changing.
    const QFontMetrics footer(m_footer->font());
    std::vector<int> minimums(size_t(n), 0);
    for (int c = 0; c < n; ++c) {
        if (c >= m_header->count() || m_header->isSectionHidden(c))
            continue;
        // Example: cells 120 and footer 900 give min(800, 900) = 800; with a caption minimum of 60
        // the column needs 800. The caption's part is not capped by kMaxWidth.
        const int cells = m_columns[c]->kind() == ColumnKind::Custom
            ? 0
            : std::min(ColumnFitter::kMaxWidth,
                       std::max(m_minimums[size_t(c)],
                                ColumnFitter::footerWidth(*m_proxy, c, footer)));
        minimums[size_t(c)] = std::max(m_captionMinimums[size_t(c)], cells);
    }
    return minimums;
}

// Widens what the rows shown now need; in a grid shared out by weight, the room comes from
// the columns that have some to spare.
void DataGrid::applyMinimumWidths()
{
    // Without a section for every column there is nothing to resize yet.
    if (m_columns.isEmpty() || m_header->count() < m_columns.size())
        return;
    // Hidden columns stay -1, which settle passes through untouched.
    std::vector<int> widths(size_t(m_columns.size()), -1);
    for (int c = 0; c < m_columns.size(); ++c)
        if (!m_header->isSectionHidden(c))
            widths[size_t(c)] = m_header->sectionSize(c);
    const std::vector<int> settled = ColumnFitter::settle(
        widths, minimumWidths(), m_weighted ? width() - 30 : std::numeric_limits<int>::max());
    m_applying = true;
    for (int c = 0; c < m_columns.size(); ++c) {
        const int w = settled[size_t(c)];
        // Hidden or unchanged columns are skipped; the rest are remembered here because m_applying
        // keeps the sectionResized handler from doing it.
        if (w < 0 || w == widths[size_t(c)])
            continue;
        m_columns[c]->rememberWidth(w);
        m_header->resizeSection(c, w);
    }
    m_applying = false;
}

void DataGrid::bestFit()
{
    // Leaves weighted mode, so later calls to applyMinimumWidths widen columns without squeezing
    // the rest into the grid's width.
    m_weighted = false;
    const QFontMetrics fm(m_view->font());
    const std::vector<int> minimums = minimumWidths();
    m_applying = true;
    for (int c = 0; c < m_columns.size(); ++c) {
        if (m_header->isSectionHidden(c))
            continue;
        // bestFitWidth gives -1 for a custom-drawn column, so its width comes from its minimum
        // alone, which then is its caption's part.
        const int w = std::max(ColumnFitter::bestFitWidth(*m_columns[c], *m_proxy, c, fm,
                                                           headerFitWidth(c)),
                                minimums[size_t(c)]);
        if (w > 0) {
            m_columns[c]->rememberWidth(w);
            m_header->resizeSection(c, w);
        }
    }
    m_applying = false;
}

void DataGrid::fitColumnsByTag(int screenWidth)
{
    if (screenWidth < kWeightScreenWidth) {
        bestFit();
        return;
    }
    std::vector<int> weights;
    std::vector<bool> visible;
    for (int c = 0; c < m_columns.size(); ++c) {
        // A column's tag serves as its weight.
        weights.push_back(m_columns[c]->tag());
        visible.push_back(!m_header->isSectionHidden(c));
    }
    m_weighted = true;
    // Grid 1030 wide, weights 1, 2, 2: unit 1000 / 5 = 200, giving 200, 400, 400. With a minimum
    // of 260 for the first and 0 for the others, the sum 1060 exceeds 1000, and the 60 is taken
    // equally from the two columns that have 400 each to spare: 260, 370, 370.
    const std::vector<int> widths = ColumnFitter::settle(
        ColumnFitter::weightedWidths(weights, visible, width()), minimumWidths(), width() - 30);
    // All columns are resized with painting held off, so the grid repaints once.
    beginUpdate();
    m_applying = true;
    for (int c = 0; c < m_columns.size(); ++c) {
        if (widths[size_t(c)] < 0)
            continue;
        m_columns[c]->rememberWidth(widths[size_t(c)]);
        m_header->resizeSection(c, widths[size_t(c)]);
    }
    m_applying = false;
    endUpdate();
}

void FitColumnsByTag(DataGrid &grid)
{
    const QScreen *screen = grid.screen();
    // Without a screen the width passed is 0.
    grid.fitColumnsByTag(screen ? screen->geometry().width() : 0);
}

// ------------------------------------------------------------------ export

bool DataGrid::exportToXlsx(const QString &path,
                            const std::function<bool(qint64, qint64)> &progress) const
{
    // Exports the shown columns in their on-screen order, each with its current pixel width.
    std::vector<GridXlsxExporter::ColumnOut> shown;
    for (int v = 0; v < m_header->count(); ++v) {
        const int c = m_header->logicalIndex(v);
        if (!m_header->isSectionHidden(c))
            shown.push_back({c, m_header->sectionSize(c)});
    }
    return GridXlsxExporter::write(*m_proxy, m_columns, shown, path, progress);
}

QTableView *DataGrid::view() const
{
    return m_view;
}
