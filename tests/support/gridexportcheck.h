#pragma once

#include "datagrid.h"
#include "dataset.h"
#include "gridproxymodel.h"
#include "xlsxreadback.h"

// Reads back the workbook exported from `grid` (ungrouped) and checks it against the grid's
// records in the order the grid shows them; the differences, none when it is right.
inline QStringList exportDiffers(const DataGrid &grid, const QString &path,
                                 const QList<ExportedColumn> &columns)
{
    QList<int> records;
    const GridProxyModel *model = grid.proxyModel();
    for (int i = 0; i < model->recordCount(); ++i)
        records << model->recordAtIndex(i);
    if (!grid.dataset())
        return {QStringLiteral("the grid shows no dataset")};
    return sheetDiffers(readXlsxBack(path), *grid.dataset(), records, columns);
}
