/*
 * Keeps a grid's header filters as a list of conditions, one per field name compared
 * case-insensitively, each holding the cell texts a row may show. apply narrows a row list one
 * condition at a time, so conditions on different fields combine as an and. Text fields are
 * matched on their raw strings. Other fields are matched on the column's formatted text, with a
 * numeric prefilter and a per-value cache so that few cells are formatted. distinctTexts builds
 * the texts a column's filter can choose from.
 */
#include "gridfilter.h"

#include "dataset.h"
#include "gridcolumn.h"

#include <QCollator>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cstring>
#include <map>

namespace {

bool isTextField(const Field &f)
{
    return f.DataType() == FieldType::String || f.DataType() == FieldType::Memo
        || f.DataType() == FieldType::Blob;
}

// A key that identifies a non-text cell's value: nulls get a key no double produces.
quint64 valueKey(const Field &f, int row)
{
    if (f.isNullAt(row))
        return ~quint64(0);
    const double d = f.floatAt(row);
    quint64 bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

bool isNumberField(const Field &f)
{
    return f.DataType() == FieldType::Integer || f.DataType() == FieldType::LargeInt
        || f.DataType() == FieldType::Float || f.DataType() == FieldType::Currency;
}

const GridColumn *columnOf(const QVector<GridColumn *> &columns, const QString &fieldName)
{
    // Returns the first declared column whose field name matches ignoring case, or null. Callers
    // then use the field's own display text.
    for (const GridColumn *c : columns)
        if (c->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

}  // namespace

bool GridFilter::isFiltered(const QString &fieldName) const
{
    for (const Condition &c : m_conditions)
        if (c.fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QStringList GridFilter::values(const QString &fieldName) const
{
    for (const Condition &c : m_conditions)
        if (c.fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return QStringList(c.texts.begin(), c.texts.end());
    return {};
}

QStringList GridFilter::fieldNames() const
{
    QStringList names;
    for (const Condition &c : m_conditions)
        names << c.fieldName;
    return names;
}

void GridFilter::setValues(const QString &fieldName, const QStringList &texts)
{
    // Removing the old condition first keeps one condition per field; the new one goes to the end
    // of the order.
    clear(fieldName);
    m_conditions.append({fieldName, QSet<QString>(texts.begin(), texts.end())});
}

void GridFilter::clear(const QString &fieldName)
{
    m_conditions.erase(std::remove_if(m_conditions.begin(), m_conditions.end(),
                                      [&](const Condition &c) {
                                          return c.fieldName.compare(
                                                     fieldName, Qt::CaseInsensitive) == 0;
                                      }),
                       m_conditions.end());
}

std::vector<int> GridFilter::apply(const Dataset &dataset, const QVector<GridColumn *> &columns,
                                   const std::vector<int> *candidates) const
{
    std::vector<int> rows;
    // With candidates the result keeps their order; without them it starts from every record in
    // dataset order.
    if (candidates) {
        rows = *candidates;
    } else {
        rows.resize(size_t(dataset.RecordCount()));
        for (int i = 0; i < dataset.RecordCount(); ++i)
            rows[size_t(i)] = i;
    }
    for (const Condition &cond : m_conditions) {
        const Field *field = dataset.FindField(cond.fieldName);
        const GridColumn *column = columnOf(columns, cond.fieldName);
        // Every row is kept when the empty text is among the chosen ones; otherwise all rows are
        // dropped, and later conditions still run.
        if (!field) {
            // A filter on a field the data no longer has passes nothing but empty cells.
            if (!cond.texts.contains(QString()))
                rows.clear();
            continue;
        }
        std::vector<int> kept;
        kept.reserve(rows.size());
        // Image columns show pictures chosen by value, so even on a text field they take the
        // formatted-text route below.
        if (isTextField(*field) && (!column || column->kind() != ColumnKind::ImageByValue)) {
            if (field->DataType() == FieldType::Blob) {
                for (int row : rows)
                    if (cond.texts.contains(field->stringAt(row)))
                        kept.push_back(row);
            } else {
                // Read in place: no text is copied for the rows that do not pass.
                QSet<QStringView> texts;
                texts.reserve(cond.texts.size());
                for (const QString &t : cond.texts)
                    texts.insert(t);
                const bool nulls = cond.texts.contains(QString());
                // Indexed by record, not by position in rows. Rows the callback does not visit
                // keep this start value, which is whether the empty text was chosen.
                std::vector<char> pass(size_t(dataset.RecordCount()), nulls);
                field->forEachText(rows.data(), int(rows.size()), [&](int row, QStringView text) {
                    pass[size_t(row)] = texts.contains(text);
                });
                for (int row : rows)
                    if (size_t(row) < pass.size() && pass[size_t(row)])
                        kept.push_back(row);
            }
        } else {
            // Numbers: the texts parse back to values, and a cell can only show one of them
            // when its value lies within rounding of it; only those cells are formatted.
            std::vector<double> targets;
            // Only numeric fields outside image columns are prefiltered. Any text that fails to
            // parse turns the prefilter off, so every cell is then formatted and compared.
            bool parsed = isNumberField(*field)
                && (!column || column->kind() != ColumnKind::ImageByValue);
            const QLocale locale;
            for (auto it = cond.texts.cbegin(); parsed && it != cond.texts.cend(); ++it) {
                if (it->isEmpty())
                    continue;
                bool ok = false;
                QString plain = *it;
                // Group separators are removed before parsing with the default locale: where '.'
                // groups digits and ',' is the decimal mark, "2.585,92" gives 2585.92. Empty texts
                // add no target.
                targets.push_back(locale.toDouble(plain.remove(locale.groupSeparator()), &ok));
                parsed = ok;
            }
            std::sort(targets.begin(), targets.end());
            QHash<quint64, bool> passes;
            for (int row : rows) {
                if (parsed && !field->isNullAt(row)) {
                    const double v = field->floatAt(row);
                    // Skips a cell with no target within 1.0 of its value. With targets {12}, a
                    // cell of 10.4 finds 12 as the first target not below 9.4, and 12 > 11.4, so
                    // that cell is never formatted. Null cells always go on to the text test.
                    const auto near = std::lower_bound(targets.begin(), targets.end(), v - 1.0);
                    if (near == targets.end() || *near > v + 1.0)
                        continue;
                }
                // Cells with the same value share one key, as do all nulls, so each distinct value
                // is formatted and looked up once per condition.
                const quint64 key = valueKey(*field, row);
                auto it = passes.constFind(key);
                if (it == passes.constEnd()) {
                    const QString text = column ? column->textAt(*field, row)
                                                : field->displayTextAt(row);
                    it = passes.insert(key, cond.texts.contains(text));
                }
                if (*it)
                    kept.push_back(row);
            }
        }
        rows.swap(kept);
    }
    return rows;
}

QStringList GridFilter::distinctTexts(const Dataset &dataset, const GridColumn &column,
                                      const std::vector<int> *rows)
{
    const Field *field = dataset.FindField(column.fieldName());
    if (!field)
        return {};
    const int count = rows ? int(rows->size()) : dataset.RecordCount();
    auto rowAt = [&](int i) { return rows ? (*rows)[size_t(i)] : i; };
    // Text cells are listed by their raw strings, once each, in case-insensitive collation order.
    if (isTextField(*field) && column.kind() != ColumnKind::ImageByValue) {
        QSet<QString> seen;
        for (int i = 0; i < count; ++i)
            seen.insert(field->stringAt(rowAt(i)));
        QStringList texts(seen.begin(), seen.end());
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::sort(texts.begin(), texts.end(), collator);
        return texts;
    }
    // Numbers, dates and flags: one text per distinct value, in value order (nulls first).
    std::map<double, int> byValue;
    // emplace keeps the first row seen for each value, while nullRow ends as the last null row.
    // Either row serves, because only its formatted text is used.
    int nullRow = -1;
    for (int i = 0; i < count; ++i) {
        const int row = rowAt(i);
        if (field->isNullAt(row))
            nullRow = row;
        else
            byValue.emplace(field->floatAt(row), row);
    }
    QStringList texts;
    QSet<QString> seen;
    auto add = [&](int row) {
        const QString text = column.textAt(*field, row);
        // Distinct values can format alike, e.g. 1.001 and 1.004 both shown with two decimals. The
        // text is then listed once, at its lowest value.
        if (!seen.contains(text)) {
            seen.insert(text);
            texts << text;
        }
    };
    if (nullRow >= 0)
        add(nullRow);
    for (const auto &entry : byValue)
        add(entry.second);
    return texts;
}
