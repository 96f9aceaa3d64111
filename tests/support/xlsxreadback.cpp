/*
 * Reads an exported workbook back through a Python script that prints its rows as JSON, and
 * compares those rows with the dataset records they were exported from. asRead() renders each
 * dataset value in the text the script prints, so sheetDiffers() compares plain strings. Columns
 * are found by caption in the first row, and records[i] is matched against row 1 + i.
 */
#include "xlsxreadback.h"

#include "dataset.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QProcess>

#include <cmath>

QList<QStringList> readXlsxBack(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TELVIN_XLSX_READER), path});
    // A timeout, crash or nonzero exit yields an empty list, which sheetDiffers() then reports as
    // "no sheet".
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit
        || p.exitCode() != 0) {
        qWarning().noquote() << "openpyxl refused" << path << p.readAllStandardError();
        return {};
    }
    QList<QStringList> rows;
    // Output that is not a JSON array gives no rows, and any cell that is not a JSON string
    // becomes an empty string.
    for (const QJsonValue &row : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray())
            cells << cell.toString();
        rows << cells;
    }
    return rows;
}

namespace {

// As the reader prints a number: whole numbers without a point, others in the shortest text
// that reads back the same.
QString numberAsRead(double value)
{
    // Whole values below 1e15 print without a point, e.g. 3.0 as "3"; fractions and larger values
    // use the shortest form that reads back the same, e.g. 0.25 as "0.25".
    if (value == std::trunc(value) && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// A value as the reader prints it: dates as "dd.MM.yyyy" (with the time when there is one).
QString asRead(const Field &field, int record)
{
    switch (field.DataType()) {
    case FieldType::String:
    case FieldType::Memo: return field.stringAt(record);
    case FieldType::Date:
    case FieldType::DateTime: {
        const QDateTime at = dayNumberToDateTime(field.floatAt(record));
        // A value exactly at midnight prints the date alone; any other time of day adds hours,
        // minutes and seconds.
        return at.time() == QTime(0, 0) ? at.toString(QStringLiteral("dd.MM.yyyy"))
                                        : at.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    }
    // Integer, currency, boolean and other kinds all go through numberAsRead on their float value.
    default: return numberAsRead(field.floatAt(record));
    }
}

}  // namespace

QStringList sheetDiffers(const QList<QStringList> &sheet, const Dataset &data,
                         const QList<int> &records, const QList<ExportedColumn> &columns)
{
    if (sheet.isEmpty())
        return {QStringLiteral("no sheet")};
    if (records.isEmpty())
        return {QStringLiteral("no records to compare")};
    // Row 0 holds the captions, so the sheet needs one row more than there are records; extra rows
    // below are not compared.
    if (sheet.size() < 1 + records.size())
        return {QStringLiteral("%1 rows for %2 records").arg(sheet.size() - 1).arg(records.size())};
    const QStringList &captions = sheet.first();
    QStringList differences;
    for (const ExportedColumn &c : columns) {
        const int at = captions.indexOf(c.caption);
        if (at < 0) {
            // A missing caption is reported once for the column, listing the captions that exist,
            // and that column's cells are skipped.
            differences << QStringLiteral("no column \"%1\" in %2").arg(c.caption, captions.join(u','));
            continue;
        }
        const Field &field = data.FieldByName(c.field);
        for (int i = 0; i < records.size(); ++i) {
            const QString expected = asRead(field, records[i]);
            // value() gives an empty string for a row shorter than the column index, which is
            // reported unless an empty value was expected.
            const QString cell = sheet[1 + i].value(at);
            if (cell != expected)
                differences << QStringLiteral("row %1, %2: %3 instead of %4")
                                   .arg(1 + i).arg(c.caption, cell, expected);
        }
    }
    return differences;
}
