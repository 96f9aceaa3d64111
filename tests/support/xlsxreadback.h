#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Reads the first sheet of an .xlsx workbook back with an independent reader (openpyxl),
// one list of cells per row: numbers in their shortest form with a point ("3195.86"),
// dates as "dd.MM.yyyy" (with " HH:mm:ss" when they hold a time), booleans TRUE/FALSE.
// A workbook the reader refuses is a test failure (a warning, and no rows).
QList<QStringList> readXlsxBack(const QString &path);
