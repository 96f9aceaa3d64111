#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Reads the first sheet of an .xlsx workbook back with xlsx2csv, one list of cells per row.
QList<QStringList> readXlsxBack(const QString &path);
