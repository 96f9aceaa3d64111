/*
 * Computes one footer summary over a field's rows and turns the result into text. compute gives a
 * count, sum or average. text chooses a format in order: the summary's own, then the field's
 * numeric display picture, then an amount picture for averages, and otherwise a locale number.
 */
#include "gridsummary.h"

#include "dataset.h"
#include "numberformat.h"

#include <QLocale>

GridSummary::GridSummary(SummaryKind kind, const QString &fieldName, const QString &columnName,
                         const QString &format)
    : m_kind(kind), m_fieldName(fieldName), m_columnName(columnName), m_format(format)
{
}

double GridSummary::compute(const Field *field, const int *rows, int count) const
{
    // A count needs no field: with 3 rows it returns 3.0 even when field is null, while any other
    // kind without a field gives 0.
    if (m_kind == SummaryKind::Count || !field)
        return m_kind == SummaryKind::Count ? count : 0.0;
    double sum = 0;
    // With a row list, rows holds count record indexes to read; without one, the first count
    // records are summed in order.
    if (rows) {
        for (int i = 0; i < count; ++i)
            sum += field->floatAt(rows[i]);
    } else {
        for (int i = 0; i < count; ++i)
            sum += field->floatAt(i);
    }
    if (m_kind == SummaryKind::Average)
        return count > 0 ? sum / count : 0.0;
    return sum;
}

QString GridSummary::text(double value, int count, const Field *field) const
{
    // An empty set has no average, so the text is blank rather than showing the 0 that compute
    // returns.
    if (m_kind == SummaryKind::Average && count == 0)
        return QString();
    if (!m_format.isEmpty())
        return FormatFloat(m_format, value);
    if (m_kind == SummaryKind::Count)
        return QLocale().toString(qint64(value));
    if (field && !field->DisplayFormat().isEmpty() && field->isNumeric())
        return FormatFloat(field->DisplayFormat(), value);
    // An average of amounts the server sent without a picture: cents, as the amounts have,
    // not the many decimals a division gives.
    if (m_kind == SummaryKind::Average && field
        && (field->DataType() == FieldType::Float || field->DataType() == FieldType::Currency))
        return FormatFloat(kAmountFormat, value);
    return QLocale().toString(value, 'g', 15);
}
