/*
 * Maps a dataset's records to the rows a grid shows. compute() builds the record list from the
 * filter, the sort column and the group column. When grouping, it also builds the entry list of
 * header, data and footer rows and the per-group summary values. rebuild() runs compute() inside
 * either a model reset or a layout change, and the layout change re-anchors persistent indexes by
 * record number or group text. With no filter, sort or grouping the model stays in identity mode:
 * row n is record n and no lists are kept. Source resets and row insertions or removals all pass
 * through beginSourceReset/endSourceReset, which keep the model empty until the source is done.
 */
#include "gridproxymodel.h"

#include "datasetmodel.h"
#include "gridcolumn.h"

#include <QCollator>
#include <QCollatorSortKey>

#include <algorithm>

namespace {

// Group entries are negative so they cannot collide with indexes into m_records. Headers get odd
// magnitudes and footers even ones: group 0 gives -1 and -2, group 1 gives -3 and -4. groupOfRow
// recovers the group as (-e - 1) / 2 and kindAt the kind from (-e) % 2.
constexpr qint32 headerEntry(int group) { return -(2 * group + 1); }
constexpr qint32 footerEntry(int group) { return -(2 * group + 2); }

// Fields of these types are sorted by collated text; all others are sorted as numbers with nulls
// grouped together.
bool isText(const Field *f)
{
    return f->DataType() == FieldType::String || f->DataType() == FieldType::Memo
        || f->DataType() == FieldType::Blob;
}

}  // namespace

GridProxyModel::GridProxyModel(const QVector<GridColumn *> *columns, QObject *parent)
    : QAbstractTableModel(parent), m_columns(columns)
{
}

void GridProxyModel::setSourceModel(DatasetModel *source)
{
    // Drops every connection from the old source to this model, so that a replaced source can no
    // longer trigger resets here.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        connect(m_source, &QAbstractItemModel::modelAboutToBeReset, this,
                &GridProxyModel::beginSourceReset);
        connect(m_source, &QAbstractItemModel::modelReset, this,
                &GridProxyModel::endSourceReset);
        // Row insertions and removals are handled as full resets, because filtered, sorted or
        // grouped rows cannot be shifted one for one.
        connect(m_source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                &GridProxyModel::beginSourceReset);
        connect(m_source, &QAbstractItemModel::rowsInserted, this,
                &GridProxyModel::endSourceReset);
        connect(m_source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                &GridProxyModel::beginSourceReset);
        connect(m_source, &QAbstractItemModel::rowsRemoved, this,
                &GridProxyModel::endSourceReset);
        connect(m_source, &QAbstractItemModel::dataChanged, this,
                &GridProxyModel::sourceDataChanged);
    }
    rebuild(Change::Reset);
}

Dataset *GridProxyModel::dataset() const
{
    return m_source ? m_source->dataset() : nullptr;
}

void GridProxyModel::columnsChanged()
{
    rebuild(Change::Reset);
}

void GridProxyModel::columnChanged(int column)
{
    // The header is refreshed along with every cell of that column, because the column's caption
    // or display formatting may have changed.
    emit headerDataChanged(Qt::Horizontal, column, column);
    if (rowCount() > 0)
        emit dataChanged(index(0, column), index(rowCount() - 1, column));
}

// ------------------------------------------------------------------ filter, sort, group

void GridProxyModel::setFilterValues(const QString &fieldName, const QStringList &texts)
{
    m_filter.setValues(fieldName, texts);
    // Filtering keeps the same columns, so a layout change is enough, and selection can then
    // follow its records.
    rebuild(Change::Layout);
}

void GridProxyModel::clearFilter(const QString &fieldName)
{
    // Returns early when there is nothing to clear, so that no layout change is emitted and no
    // lists are rebuilt.
    if (!m_filter.isFiltered(fieldName))
        return;
    m_filter.clear(fieldName);
    rebuild(Change::Layout);
}

void GridProxyModel::clearAllFilters()
{
    if (m_filter.isEmpty())
        return;
    m_filter.clearAll();
    rebuild(Change::Layout);
}

QStringList GridProxyModel::distinctTexts(int column) const
{
    const Dataset *ds = dataset();
    if (!ds || column < 0 || column >= m_columns->size())
        return {};
    const GridColumn &col = *m_columns->at(column);
    // Like a spreadsheet: the values offered are those the other columns' filters pass.
    GridFilter others = m_filter;
    others.clear(col.fieldName());
    // With no other filter left, no row list is built and the null pointer is passed on instead.
    if (others.isEmpty())
        return GridFilter::distinctTexts(*ds, col, nullptr);
    const std::vector<int> rows = others.apply(*ds, *m_columns, nullptr);
    return GridFilter::distinctTexts(*ds, col, &rows);
}

void GridProxyModel::setSortColumn(int column, Qt::SortOrder order)
{
    if (column == m_sortColumn && order == m_sortOrder)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    rebuild(Change::Layout);
}

void GridProxyModel::setGroupColumn(int column)
{
    if (column == m_groupColumn)
        return;
    // The toggled keys are values of the old group column, so they are discarded. A reset is used
    // because rows change kind, not just order.
    m_groupColumn = column;
    m_toggled.clear();
    rebuild(Change::Reset);
}

void GridProxyModel::setGroupSummaries(const QVector<GridSummary> &summaries)
{
    m_groupSummaries = summaries;
    rebuild(Change::Reset);
}

QString GridProxyModel::groupText(int group) const
{
    return group >= 0 && group < groupCount() ? m_groups[size_t(group)].text : QString();
}

int GridProxyModel::groupRecordCount(int group) const
{
    return group >= 0 && group < groupCount() ? m_groups[size_t(group)].count : 0;
}

bool GridProxyModel::expandedByKey(const QString &key) const
{
    // m_toggled holds the exceptions to m_defaultExpanded. Under the default "expanded", a key
    // found in the set is collapsed, and any other key is expanded.
    return m_toggled.contains(key) ? !m_defaultExpanded : m_defaultExpanded;
}

bool GridProxyModel::isGroupExpanded(int group) const
{
    return group >= 0 && group < groupCount() && expandedByKey(m_groups[size_t(group)].text);
}

void GridProxyModel::setGroupExpanded(int group, bool expanded)
{
    if (group < 0 || group >= groupCount() || isGroupExpanded(group) == expanded)
        return;
    const QString &key = m_groups[size_t(group)].text;
    // Keeps the set minimal. Expanding a group while the default is expanded removes its key;
    // expanding it while the default is collapsed adds the key.
    if (expanded == m_defaultExpanded)
        m_toggled.remove(key);
    else
        m_toggled.insert(key);
    rebuild(Change::Layout);
}

void GridProxyModel::setGroupFootersAlwaysVisible(bool always)
{
    if (m_footersAlwaysVisible == always)
        return;
    m_footersAlwaysVisible = always;
    // Without grouping there are no footer rows, so nothing needs rebuilding.
    if (m_groupColumn >= 0)
        rebuild(Change::Layout);
}

void GridProxyModel::expandAll()
{
    // Changes the default and forgets every per-group exception, so all groups follow the new
    // state.
    m_defaultExpanded = true;
    m_toggled.clear();
    if (m_groupColumn >= 0)
        rebuild(Change::Layout);
}

void GridProxyModel::collapseAll()
{
    m_defaultExpanded = false;
    m_toggled.clear();
    if (m_groupColumn >= 0)
        rebuild(Change::Layout);
}

int GridProxyModel::groupOfRow(int row) const
{
    if (m_groupColumn < 0 || row < 0 || row >= int(m_entries.size()))
        return -1;
    const qint32 e = m_entries[size_t(row)];
    // Data entries (>= 0) are not group rows. Header -3 and footer -4 both map to group 1.
    return e >= 0 ? -1 : (-e - 1) / 2;
}

QString GridProxyModel::groupSummaryText(int group, int column) const
{
    if (group < 0 || group >= groupCount() || column < 0 || column >= m_columns->size())
        return QString();
    const Group &g = m_groups[size_t(group)];
    const QString &name = m_columns->at(column)->fieldName();
    QStringList parts;
    // g.sums runs parallel to m_groupSummaries, because compute pushes one value per group summary
    // in order. Index i therefore selects the same summary in both.
    for (int i = 0; i < m_groupSummaries.size(); ++i) {
        const GridSummary &s = m_groupSummaries[i];
        if (s.columnName().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const Dataset *ds = dataset();
        const Field *f = ds ? ds->FindField(s.fieldName()) : nullptr;
        parts << s.text(g.sums[size_t(i)], g.count, f);
    }
    return parts.join(QStringLiteral("  "));
}

// ------------------------------------------------------------------ summaries

void GridProxyModel::setSummaries(const QVector<GridSummary> &summaries)
{
    m_summaries = summaries;
    computeSummaries();
    emit summariesChanged();
}

double GridProxyModel::summaryValue(int index) const
{
    return index >= 0 && index < int(m_summaryValues.size()) ? m_summaryValues[size_t(index)]
                                                             : 0.0;
}

QString GridProxyModel::summaryText(int index) const
{
    if (index < 0 || index >= m_summaries.size())
        return QString();
    const Dataset *ds = dataset();
    const Field *f = ds ? ds->FindField(m_summaries[index].fieldName()) : nullptr;
    return m_summaries[index].text(summaryValue(index), recordCount(), f);
}

QString GridProxyModel::footerText(int column) const
{
    if (column < 0 || column >= m_columns->size())
        return QString();
    const QString &name = m_columns->at(column)->fieldName();
    QStringList parts;
    for (int i = 0; i < m_summaries.size(); ++i)
        if (!m_summaries[i].columnName().isEmpty()
            && m_summaries[i].columnName().compare(name, Qt::CaseInsensitive) == 0)
            parts << summaryText(i);
    return parts.join(QStringLiteral("  "));
}

void GridProxyModel::computeSummaries()
{
    m_summaryValues.assign(size_t(m_summaries.size()), 0.0);
    const Dataset *ds = dataset();
    if (!ds)
        return;
    // A null list tells compute to use records 0..count-1. In grouped mode m_records also holds
    // the records of collapsed groups, so the totals cover every record that passes the filters.
    const int *rows = m_identity ? nullptr : m_records.data();
    const int count = recordCount();
    for (int i = 0; i < m_summaries.size(); ++i) {
        const GridSummary &s = m_summaries[i];
        m_summaryValues[size_t(i)] = s.compute(ds->FindField(s.fieldName()), rows, count);
    }
}

// ------------------------------------------------------------------ rows

bool GridProxyModel::isIdentity() const
{
    return m_filter.isEmpty() && m_sortColumn < 0 && m_groupColumn < 0;
}

void GridProxyModel::resolveFields()
{
    m_fields.assign(size_t(m_columns->size()), nullptr);
    const Dataset *ds = dataset();
    if (!ds)
        return;
    for (int c = 0; c < m_columns->size(); ++c)
        m_fields[size_t(c)] = ds->FindField(m_columns->at(c)->fieldName());
}

void GridProxyModel::sortRecords(std::vector<int> &records, int column,
                                 Qt::SortOrder order) const
{
    // A column bound to no field leaves the list in its current order.
    const Field *f = column >= 0 && column < int(m_fields.size()) ? m_fields[size_t(column)]
                                                                   : nullptr;
    if (!f)
        return;
    const bool desc = order == Qt::DescendingOrder;
    if (isText(f)) {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::vector<QCollatorSortKey> keys;
        const int n = dataset()->RecordCount();
        // slot maps a record number to its precomputed key, so each string is collated only once
        // rather than at every comparison. It is sized by the dataset's record count because the
        // entries of records are record numbers.
        std::vector<int> slot(size_t(n), -1);
        keys.reserve(records.size());
        for (int r : records) {
            slot[size_t(r)] = int(keys.size());
            keys.push_back(collator.sortKey(f->stringAt(r)));
        }
        // stable_sort keeps equal keys in their incoming order. compute relies on this: sorting by
        // the group column after the sort column keeps the sort order inside each group.
        std::stable_sort(records.begin(), records.end(), [&](int a, int b) {
            const int cmp = keys[size_t(slot[size_t(a)])].compare(keys[size_t(slot[size_t(b)])]);
            return desc ? cmp > 0 : cmp < 0;
        });
        return;
    }
    std::stable_sort(records.begin(), records.end(), [&](int a, int b) {
        const bool na = f->isNullAt(a);
        const bool nb = f->isNullAt(b);
        // Nulls come first when ascending and last when descending. Two nulls compare equal and
        // keep their order.
        if (na || nb)
            return desc ? (nb && !na) : (na && !nb);
        const double x = f->floatAt(a);
        const double y = f->floatAt(b);
        return desc ? x > y : x < y;
    });
}

void GridProxyModel::compute()
{
    // Fields are rebound by name each time, since columns or the dataset may have changed since
    // the last build.
    resolveFields();
    m_records.clear();
    m_entries.clear();
    m_groups.clear();
    m_rowOfRecordValid = false;
    const Dataset *ds = dataset();
    // With no dataset the model behaves as identity mode with zero rows.
    m_identity = !ds || isIdentity();
    m_identityCount = ds ? ds->RecordCount() : 0;
    if (!m_identity) {
        m_records = m_filter.isEmpty() ? std::vector<int>() : m_filter.apply(*ds, *m_columns,
                                                                             nullptr);
        if (m_filter.isEmpty()) {
            m_records.resize(size_t(ds->RecordCount()));
            for (int i = 0; i < ds->RecordCount(); ++i)
                m_records[size_t(i)] = i;
        }
        if (m_sortColumn >= 0)
            sortRecords(m_records, m_sortColumn, m_sortOrder);
        const Field *gf = m_groupColumn >= 0 && m_groupColumn < int(m_fields.size())
            ? m_fields[size_t(m_groupColumn)] : nullptr;
        if (m_groupColumn >= 0) {
            // Sorting by the group column brings equal values together, so groups can be cut from
            // consecutive records.
            sortRecords(m_records, m_groupColumn, Qt::AscendingOrder);
            const GridColumn &gc = *m_columns->at(m_groupColumn);
            for (size_t i = 0; i < m_records.size(); ++i) {
                // Without a bound field every key is a null string, so all records fall into a
                // single group.
                const QString key = gf ? gc.textAt(*gf, m_records[i]) : QString();
                if (m_groups.empty() || m_groups.back().text != key) {
                    Group g;
                    g.text = key;
                    g.first = int(i);
                    m_groups.push_back(std::move(g));
                }
                ++m_groups.back().count;
            }
            for (size_t gi = 0; gi < m_groups.size(); ++gi) {
                Group &g = m_groups[gi];
                // In an entry, a data row stores an index into m_records, not a record number. For
                // example, with groups A of 2 records and B of 1, one group summary, B collapsed
                // and footers not always shown, the entries are [-1, 0, 1, -2, -3].
                g.headerRow = int(m_entries.size());
                m_entries.push_back(headerEntry(int(gi)));
                for (int k = 0; k < m_groupSummaries.size(); ++k) {
                    const GridSummary &s = m_groupSummaries[k];
                    // Group sums cover all of a group's records even when the group is collapsed.
                    g.sums.push_back(s.compute(ds->FindField(s.fieldName()),
                                               m_records.data() + g.first, g.count));
                }
                const bool expanded = expandedByKey(g.text);
                if (expanded) {
                    for (int k = 0; k < g.count; ++k)
                        m_entries.push_back(g.first + k);
                }
                // A footer is added only when there are group summaries to show, and then only for
                // expanded groups unless footers are always visible.
                if (!m_groupSummaries.isEmpty() && (expanded || m_footersAlwaysVisible))
                    m_entries.push_back(footerEntry(int(gi)));
            }
        }
    }
    computeSummaries();
}

void GridProxyModel::rebuild(Change change)
{
    // During a source change endSourceReset computes everything once, so intermediate rebuilds are
    // skipped.
    if (m_inSourceReset)
        return;
    if (change == Change::Reset) {
        beginResetModel();
        compute();
        endResetModel();
        emit summariesChanged();
        emit rowsRebuilt();
        return;
    }
    // Keep selection and focus on the same records (or group rows) across the change.
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    // Each persistent index is remembered by its record and, for group rows, by its group text,
    // because its row number is not stable across compute().
    struct Anchor { int record; QString group; int column; };
    QVector<Anchor> anchors;
    anchors.reserve(before.size());
    for (const QModelIndex &i : before) {
        const int g = groupOfRow(i.row());
        anchors.append({recordAt(i.row()), g >= 0 ? groupText(g) : QString(), i.column()});
    }
    compute();
    QModelIndexList after;
    after.reserve(before.size());
    for (const Anchor &a : anchors) {
        int row = -1;
        QString group = a.group;
        if (a.record >= 0) {
            row = rowOfRecord(a.record);
            // A record folded into a collapsed group leaves the focus on its group row.
            const Field *gf = fieldOf(m_groupColumn);
            // The record is looked up by its current value in the group column, so that its
            // group's header row can receive the focus. The bound check guards against records
            // that no longer exist.
            if (row < 0 && gf && a.record < dataset()->RecordCount())
                group = m_columns->at(m_groupColumn)->textAt(*gf, a.record);
        }
        if (row < 0 && !group.isNull()) {
            for (const Group &g : m_groups)
                if (g.text == group)
                    row = g.headerRow;
        }
        // Anchors that match no row become invalid indexes, which drops them from the selection.
        after.append(row >= 0 ? index(row, a.column) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
    emit summariesChanged();
    emit rowsRebuilt();
}

void GridProxyModel::beginSourceReset()
{
    // Several about-to signals can arrive before their matching end. Only the first one opens the
    // reset, so that begin and end calls stay paired.
    if (m_inSourceReset)
        return;
    beginResetModel();
    m_inSourceReset = true;
    // Nothing may be read from the dataset until the source has finished its change.
    m_identity = true;
    m_identityCount = 0;
    m_records.clear();
    m_entries.clear();
    m_groups.clear();
    m_rowOfRecordValid = false;
}

void GridProxyModel::endSourceReset()
{
    // An end without a matching begin still gets a complete reset.
    if (!m_inSourceReset) {
        rebuild(Change::Reset);
        return;
    }
    m_inSourceReset = false;
    compute();
    endResetModel();
    emit summariesChanged();
    emit rowsRebuilt();
}

void GridProxyModel::sourceDataChanged(const QModelIndex &topLeft,
                                       const QModelIndex &bottomRight)
{
    // Changed values can change which rows pass the filters, their order and their groups, so the
    // lists are rebuilt.
    if (!m_identity) {
        rebuild(Change::Layout);
        return;
    }
    if (topLeft.isValid() && bottomRight.isValid() && columnCount() > 0)
        emit dataChanged(index(topLeft.row(), 0), index(bottomRight.row(), columnCount() - 1));
    computeSummaries();
    emit summariesChanged();
}

GridProxyModel::RowKind GridProxyModel::kindAt(int row) const
{
    if (m_groupColumn < 0 || m_identity)
        return RowKind::Data;
    if (row < 0 || row >= int(m_entries.size()))
        return RowKind::Data;
    const qint32 e = m_entries[size_t(row)];
    if (e >= 0)
        return RowKind::Data;
    // An odd magnitude marks a header row and an even one a footer row.
    return (-e) % 2 == 1 ? RowKind::GroupHeader : RowKind::GroupFooter;
}

int GridProxyModel::recordAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return -1;
    if (m_identity)
        return row;
    if (m_groupColumn < 0)
        return m_records[size_t(row)];
    const qint32 e = m_entries[size_t(row)];
    // A group entry has no record, so -1 is returned.
    return e >= 0 ? m_records[size_t(e)] : -1;
}

int GridProxyModel::rowOfRecord(int record) const
{
    if (m_identity)
        return record >= 0 && record < m_identityCount ? record : -1;
    // The inverse map is rebuilt lazily after each compute. It stays -1 for records that are
    // filtered out or hidden in collapsed groups.
    if (!m_rowOfRecordValid) {
        const Dataset *ds = dataset();
        m_rowOfRecord.assign(size_t(ds ? ds->RecordCount() : 0), -1);
        const int rows = rowCount();
        for (int r = 0; r < rows; ++r) {
            const int rec = recordAt(r);
            if (rec >= 0 && rec < int(m_rowOfRecord.size()))
                m_rowOfRecord[size_t(rec)] = r;
        }
        m_rowOfRecordValid = true;
    }
    return record >= 0 && record < int(m_rowOfRecord.size()) ? m_rowOfRecord[size_t(record)]
                                                             : -1;
}

int GridProxyModel::recordCount() const
{
    return m_identity ? m_identityCount : int(m_records.size());
}

int GridProxyModel::recordAtIndex(int i) const
{
    if (i < 0 || i >= recordCount())
        return -1;
    // In grouped mode this index runs over m_records in group order, so it includes records of
    // collapsed groups that have no row.
    return m_identity ? i : m_records[size_t(i)];
}

const Field *GridProxyModel::fieldOf(int column) const
{
    return column >= 0 && column < int(m_fields.size()) ? m_fields[size_t(column)] : nullptr;
}

int GridProxyModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    if (m_identity)
        return m_identityCount;
    return m_groupColumn >= 0 ? int(m_entries.size()) : int(m_records.size());
}

int GridProxyModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns->size();
}

QVariant GridProxyModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return QVariant();
    const int column = index.column();
    const GridColumn &col = *m_columns->at(column);
    const RowKind kind = kindAt(index.row());
    // RowKindRole is answered for every row kind before any other role, so a delegate can choose
    // how to paint a row first.
    if (role == RowKindRole)
        return int(kind);
    if (kind != RowKind::Data) {
        const int g = groupOfRow(index.row());
        if (role == GroupExpandedRole)
            return isGroupExpanded(g);
        if (role == RecordRole)
            return -1;
        if (role != Qt::DisplayRole)
            return QVariant();
        if (kind == RowKind::GroupHeader) {
            const GridColumn &gc = *m_columns->at(m_groupColumn);
            // A group header shows in every column as "caption : value", for example "City :
            // Paris".
            return gc.displayCaption() + QStringLiteral(" : ") + groupText(g);
        }
        return groupSummaryText(g, column);
    }
    const int record = recordAt(index.row());
    if (role == RecordRole)
        return record;
    const Field *f = fieldOf(column);
    switch (role) {
    case Qt::DisplayRole: return f ? col.textAt(*f, record) : QString();
    case Qt::EditRole:
    // Editing and raw access both receive the field's stored value rather than the formatted text.
    case DatasetModel::RawValueRole: return f ? f->valueAt(record) : QVariant();
    case Qt::TextAlignmentRole:
        // An explicit column alignment wins. Otherwise numeric fields align right and all others
        // align left.
        if (col.hasAlignment() || !f)
            return QVariant::fromValue(col.alignment());
        return QVariant::fromValue(f->isNumeric() ? Qt::AlignRight | Qt::AlignVCenter
                                                  : Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::CheckStateRole:
        // Only checkbox columns bound to a field report a check state, which is derived from the
        // raw value.
        if (col.kind() == ColumnKind::CheckBox && f)
            return col.checkStateOf(f->valueAt(record));
        return QVariant();
    default: return QVariant();
    }
}

QVariant GridProxyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections outside the column list fall back to the base class defaults.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns->size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const GridColumn &col = *m_columns->at(section);
    if (role == Qt::DisplayRole)
        return col.displayCaption();
    if (role == DatasetModel::FieldNameRole)
        return col.fieldName();
    return QVariant();
}

Qt::ItemFlags GridProxyModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Cells are never editable through this model.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
