#pragma once

#include <QString>
#include <QVector>

#include <functional>
#include <vector>

class GridColumn;
class GridProxyModel;

// Writes what a grid shows to an .xlsx workbook: the given columns with their captions, every
// record that passes the filters in grid order (groups expanded, each after its group row),
// and the footer summaries. Numbers stay numbers with the grid's display format, dates stay
// dates. The file appears complete or not at all (QSaveFile); failures throw
// std::runtime_error with a message for the user. Touches nothing of the GUI: it may run on
// a worker thread while the model and its dataset stay unchanged.
class GridXlsxExporter
{
public:
    struct ColumnOut
    {
        int column;       // index into the grid's columns
        int pixelWidth;   // for the sheet's column width
    };

    // `progress` hears every few thousand records how many of all are written, on the
    // thread that writes; when it answers false, writing stops, no file is left and write
    // returns false. True when the file is written.
    static bool write(const GridProxyModel &model, const QVector<GridColumn *> &columns,
                      const std::vector<ColumnOut> &shown, const QString &path,
                      const std::function<bool(qint64 done, qint64 total)> &progress = {});

    // "#,###,##0.00" -> "#,##0.00": the spreadsheet form of a display picture.
    static QString excelNumberFormat(const QString &displayFormat);
};
