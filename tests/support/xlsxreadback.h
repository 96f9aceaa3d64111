#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Reads the first sheet of an .xlsx workbook back with an independent reader (openpyxl),
// one list of cells per row: numbers in their shortest form with a point ("3195.86"),
// dates as "dd.MM.yyyy" (with " HH:mm:ss" when they hold a time), booleans TRUE/FALSE.
// A workbook the reader refuses is a test failure (a warning, and no rows).
QList<QStringList> readXlsxBack(const QString &path);

class Dataset;

// A caption and the dataset field under it.
struct ExportedColumn
{
    QString caption;
    QString field;
};

// Checks a sheet read back against the records it was exported from: row 1 + i holds
// records[i], and each of `columns` its value (text as it is, numbers and dates as the reader prints
// them). Returns the differences (none when the sheet is right; a refused workbook is one).
QStringList sheetDiffers(const QList<QStringList> &sheet, const Dataset &data,
                         const QList<int> &records, const QList<ExportedColumn> &columns);
