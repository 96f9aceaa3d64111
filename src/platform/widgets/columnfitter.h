#pragma once

#include <QFontMetrics>

#include <vector>

class Field;
class GridColumn;
class GridProxyModel;

// Column widths: fitted to content, or shared out by weight.
class ColumnFitter
{
public:
    // unit = integer part of (gridWidth - 30) / sum of the weights; width = weight * unit.
    // Entries of hidden or weightless columns are -1 (left as they are); all -1 when the
    // weights sum to nothing or the grid is too narrow for a unit.
    static std::vector<int> weightedWidths(const std::vector<int> &weights,
                                           const std::vector<bool> &visible, int gridWidth);

    // The width that shows the widest cell of the column over the records the model lets
    // through, and its caption; -1 for custom-drawn columns, which keep their width.
    // Each distinct text is measured at most once: numbers by their extreme values, texts
    // by an estimate from cached character widths, then exactly for the few widest.
    static int bestFitWidth(const GridColumn &column, const GridProxyModel &model, int index,
                            const QFontMetrics &cellMetrics, int headerWidth);

    // The narrowest width that shows a column whole, in two parts; the minimum is the larger,
    // never more than kMaxWidth. What the cells need (the costly part), over every record
    // the list holds: numbers, dates and pictures in full, other texts in full unless they
    // wrap; wrapping texts with no word cut and, with a `rowHeight`, in no more lines than
    // the row holds (judged over the first kTextSampleRows records). 0 for custom-drawn
    // columns. And what the footer needs (0 without one).
    static int cellsMinimumWidth(const GridColumn &column, const GridProxyModel &model,
                                 int index, const QFontMetrics &cellMetrics, int rowHeight = 0);
    static int footerWidth(const GridProxyModel &model, int index,
                           const QFontMetrics &footerMetrics);

    // Raises each shown column (width >= 0) to its minimum; when the sum then exceeds
    // `available`, takes the excess back from the columns above their minimum, in proportion
    // to what they have to spare, never below it.
    static std::vector<int> settle(std::vector<int> widths, const std::vector<int> &minimums,
                                   int available);

    static constexpr int kMaxWidth = 800;
    static constexpr int kTextSampleRows = 3000;
};
