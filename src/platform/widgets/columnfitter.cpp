#include "columnfitter.h"

#include "dataset.h"
#include "griddelegate.h"
#include "gridcolumn.h"
#include "gridproxymodel.h"

#include <QApplication>
#include <QHash>
#include <QSet>
#include <QStyle>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The records a width is judged over: a list, or the records 0..count-1 when `list` is null.
struct Rows
{
    const int *list;
    int count;
    int at(int i) const { return list ? list[i] : i; }
};

Rows shownRows(const GridProxyModel &model)
{
    return {model.recordList(), model.recordCount()};
}

// Advance widths of single characters in 1/64 px, cached for the first 0x3000 code points.
// Fractional advances add up to the unshaped width of a text; shaping (kerning, ligatures)
// moves that by a little, which the callers allow for.
class CharWidths
{
public:
    static constexpr int kUnit = 64;

    explicit CharWidths(const QFontMetrics &fm) : m_fm(fm), m_cache(kCached, -1) {}

    int width(char16_t u)
    {
        if (Q_UNLIKELY(u >= kCached))
            return advance(u);
        int w = m_cache[u];
        if (Q_UNLIKELY(w < 0))
            w = m_cache[u] = advance(u);
        return w;
    }

    static int pixels(int units) { return (units + kUnit - 1) / kUnit; }

private:
    static constexpr char16_t kCached = 0x3000;
    int advance(char16_t u) const { return qRound(m_fm.horizontalAdvance(QChar(u)) * kUnit); }

    QFontMetricsF m_fm;
    std::vector<int> m_cache;
};

int widestLine(const QFontMetrics &fm, const QString &text)
{
    if (!text.contains(u'\n'))
        return fm.horizontalAdvance(text);
    int w = 0;
    for (QStringView line : QStringView(text).split(u'\n'))
        w = std::max(w, fm.horizontalAdvance(line.toString()));
    return w;
}

// The estimated width of the widest piece of `text`: its widest line, or with `words` its
// widest word (a wrapping cell breaks at blanks and line ends, never inside a word).
int estimatePieces(CharWidths &chars, QStringView text, bool words)
{
    int widest = 0;
    int current = 0;
    for (const char16_t *p = text.utf16(), *end = p + text.size(); p != end; ++p) {
        if (*p == u'\n' || (words && *p == u' ')) {
            widest = std::max(widest, current);
            current = 0;
        } else {
            current += chars.width(*p);
        }
    }
    return std::max(widest, current);
}

int widestPiece(const QFontMetrics &fm, const QString &text, bool words)
{
    if (!words)
        return widestLine(fm, text);
    int widest = 0;
    for (QStringView line : QStringView(text).split(u'\n'))
        for (QStringView word : line.split(u' ', Qt::SkipEmptyParts))
            widest = std::max(widest, fm.horizontalAdvance(word.toString()));
    return widest;
}

bool keepsText(const Field &field)
{
    return field.DataType() == FieldType::String || field.DataType() == FieldType::Memo;
}

// `f(record, estimate)` for each non-null text cell among the first `maxRecords` of `rows`,
// read in place where the field keeps text.
template <typename F>
void estimateCells(CharWidths &chars, const Field &field, Rows rows, bool words, int maxRecords,
                   F &&f)
{
    const int n = std::min(rows.count, maxRecords);
    if (keepsText(field)) {
        field.forEachText(rows.list, n, [&](int record, QStringView text) {
            f(record, estimatePieces(chars, text, words));
        });
        return;
    }
    for (int i = 0; i < n; ++i) {
        const int record = rows.at(i);
        if (!field.isNullAt(record))
            f(record, estimatePieces(chars, field.stringAt(record), words));
    }
}

// Texts: estimate every cell from character widths, then measure exactly only the texts
// whose estimate comes near the widest (shaping and kerning move widths by a few percent).
// With `words` the widest word counts instead of the widest line.
constexpr int kExactTexts = 24;

int widestText(const GridColumn &col, const Field &field, Rows rows, const QFontMetrics &fm,
               bool words = false, int maxRecords = INT_MAX)
{
    CharWidths chars(fm);
    int bestEstimate = 0;
    std::vector<std::pair<int, int>> candidates;  // (estimate, record)
    estimateCells(chars, field, rows, words, maxRecords, [&](int record, int est) {
        if (est * 10 >= bestEstimate * 9) {
            candidates.emplace_back(est, record);
            if (est > bestEstimate) {
                bestEstimate = est;
                // Drop what can no longer come near, so the list stays short.
                if (candidates.size() > 64) {
                    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                                    [&](const auto &c) {
                                                        return c.first * 10 < bestEstimate * 9;
                                                    }),
                                     candidates.end());
                }
            }
        }
    });
    // Widest estimates first. Only the first few are measured exactly: an estimate misses
    // no more than shaping adds, and the most it added to those measured bounds the rest.
    std::sort(candidates.begin(), candidates.end(),
              [](const auto &a, const auto &b) { return a.first > b.first; });
    QSet<QString> measured;
    int widest = 0;
    double excess = 0;  // the most shaping added to an estimate, as a share of it
    for (const auto &c : candidates) {
        const double bound = c.first * (1 + excess) / CharWidths::kUnit + 1;
        if (bound <= widest || widest >= ColumnFitter::kMaxWidth)
            break;
        if (measured.size() >= kExactTexts) {
            widest = std::max(widest, int(std::ceil(bound)));
            break;
        }
        const QString text = col.textAt(field, c.second);
        if (measured.contains(text))
            continue;
        measured.insert(text);
        const int exact = widestPiece(fm, text, words);
        widest = std::max(widest, exact);
        if (c.first > 0)
            excess = std::max(excess, double(exact) * CharWidths::kUnit / c.first - 1);
    }
    return widest;
}

// Wrapping texts must also fit the row's height: the narrowest width at which the longest
// texts (the likeliest to need more lines) wrap into the lines the row holds.
int wrappedTextWidth(const GridColumn &col, const Field &field, Rows rows,
                     const QFontMetrics &fm, int atLeast, int height, int maxRecords)
{
    CharWidths chars(fm);
    std::vector<std::pair<int, int>> longest;  // (estimate, record)
    estimateCells(chars, field, rows, false, maxRecords,
                  [&](int record, int est) { longest.emplace_back(est, record); });
    const size_t keep = std::min<size_t>(longest.size(), 16);
    std::partial_sort(longest.begin(), longest.begin() + keep, longest.end(),
                      [](const auto &a, const auto &b) { return a.first > b.first; });
    const auto fits = [&](const QString &text, int width) {
        return fm.boundingRect(QRect(0, 0, width, INT_MAX / 2), Qt::TextWordWrap, text).height()
            <= height;
    };
    int width = atLeast;
    for (size_t k = 0; k < keep; ++k) {
        // A text that fits on one line needs no wrapping at all; estimates run a few
        // percent off the shaped width, so keep a margin before trusting one.
        if (CharWidths::pixels(longest[k].first) * 21 / 20 < width)
            break;  // and so do all shorter ones
        const QString text = col.textAt(field, longest[k].second);
        if (fits(text, width))
            continue;
        int lo = width;  // does not fit
        int hi = std::min(ColumnFitter::kMaxWidth, widestLine(fm, text) + 1);
        if (!fits(text, hi))
            continue;  // more lines than the row holds at any width
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            (fits(text, mid) ? hi : lo) = mid;
        }
        width = hi;
    }
    return width;
}

// Numbers: with one format the longest text belongs to the largest or the most negative
// value; figures have equal widths in text fonts, so those two texts decide.
int widestNumber(const GridColumn &col, const Field &field, Rows rows, const QFontMetrics &fm)
{
    // The extremes first, in a loop of nothing else; then the first records holding them.
    double maxV = -1;  // of the magnitudes: below every one
    double minV = std::numeric_limits<double>::infinity();
    field.forEachNumber(rows.list, rows.count, [&](int, double v) {
        maxV = std::max(maxV, std::fabs(v));
        minV = std::min(minV, v);
    });
    int maxRec = -1;
    int minRec = -1;
    if (maxV >= 0) {
        field.forEachNumber(rows.list, rows.count, [&](int record, double v) {
            if (maxRec < 0 && std::fabs(v) == maxV)
                maxRec = record;
            if (minRec < 0 && v == minV)
                minRec = record;
        });
    }
    int widest = 0;
    for (int record : {maxRec, minRec})
        if (record >= 0)
            widest = std::max(widest, fm.horizontalAdvance(col.textAt(field, record)));
    return widest;
}

// Dates, flags and pictures with descriptions: few distinct values, each measured once.
int widestDistinct(const GridColumn &col, const Field &field, Rows rows, const QFontMetrics &fm)
{
    // Runs of one value (a day's rows) are common: the previous key skips the set. Figures
    // have equal widths, so of the texts that differ in their digits only ("01.03.2024",
    // "17.11.2025") one is measured.
    QSet<quint64> seen;
    QSet<QString> shapes;
    quint64 last = 0;
    bool any = false;
    int widest = 0;
    const auto see = [&](int record, double d) {
        quint64 key = 0;
        std::memcpy(&key, &d, sizeof key);
        if ((any && key == last) || seen.size() > 4096)
            return;
        any = true;
        last = key;
        if (seen.contains(key))
            return;
        seen.insert(key);
        const QString text = col.textAt(field, record);
        QString shape = text;
        for (QChar &c : shape)
            if (c >= u'0' && c <= u'9')
                c = u'0';
        if (shapes.contains(shape))
            return;
        shapes.insert(shape);
        widest = std::max(widest, fm.horizontalAdvance(text));
    };
    if (field.isNumeric() || field.DataType() == FieldType::Date
        || field.DataType() == FieldType::DateTime || field.DataType() == FieldType::Boolean) {
        int values = 0;
        field.forEachNumber(rows.list, rows.count, [&](int record, double d) {
            ++values;
            see(record, d);
        });
        // An empty cell may still show a text (a picture's description): once is enough.
        for (int i = 0; values < rows.count && i < rows.count; ++i) {
            if (field.isNullAt(rows.at(i))) {
                see(rows.at(i), std::nan(""));
                break;
            }
        }
        return widest;
    }
    for (int i = 0; i < rows.count; ++i) {
        const int record = rows.at(i);
        see(record, field.isNullAt(record) ? std::nan("") : field.floatAt(record));
    }
    return widest;
}

// What the widest cell of a column shows over `rows`, without margins.
int contentWidth(const GridColumn &col, const Field *field, Rows rows, const QFontMetrics &fm)
{
    int content = 0;
    switch (col.kind()) {
    case ColumnKind::Custom: return 0;
    case ColumnKind::CheckBox:
        content = QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth);
        break;
    case ColumnKind::ImageByValue: {
        int picture = 0;
        for (const GridImageItem &item : col.images())
            picture = std::max(picture, int(item.picture.deviceIndependentSize().width()));
        content = picture;
        if (col.showsImageDescription() && field)
            content += GridDelegate::kTextMargin + widestDistinct(col, *field, rows, fm);
        break;
    }
    case ColumnKind::Text:
    case ColumnKind::Memo:
        if (!field)
            break;
        switch (field->DataType()) {
        case FieldType::String:
        case FieldType::Memo:
        case FieldType::Blob: content = widestText(col, *field, rows, fm); break;
        case FieldType::Integer:
        case FieldType::LargeInt:
        case FieldType::Float:
        case FieldType::Currency: content = widestNumber(col, *field, rows, fm); break;
        case FieldType::Boolean:
        case FieldType::Date:
        case FieldType::DateTime: content = widestDistinct(col, *field, rows, fm); break;
        }
        break;
    }
    return content;
}

}  // namespace

std::vector<int> ColumnFitter::weightedWidths(const std::vector<int> &weights,
                                              const std::vector<bool> &visible, int gridWidth)
{
    std::vector<int> widths(weights.size(), -1);
    int sum = 0;
    for (size_t i = 0; i < weights.size(); ++i)
        if (visible[i] && weights[i] > 0)
            sum += weights[i];
    if (sum <= 0)
        return widths;
    const int unit = (gridWidth - 30) / sum;
    if (unit <= 0)
        return widths;
    for (size_t i = 0; i < weights.size(); ++i)
        if (visible[i] && weights[i] > 0)
            widths[i] = weights[i] * unit;
    return widths;
}

int ColumnFitter::footerWidth(const GridProxyModel &model, int column,
                              const QFontMetrics &footerMetrics)
{
    const QString footer = model.footerText(column);
    return footer.isEmpty() ? 0 : footerMetrics.horizontalAdvance(footer) + 2 * 3 + 4;
}

int ColumnFitter::cellsMinimumWidth(const GridColumn &col, const GridProxyModel &model,
                                    int column, const QFontMetrics &fm, int rowHeight)
{
    const Field *field = model.fieldOf(column);
    if (col.kind() == ColumnKind::Custom)
        return 0;
    // Every record the list holds, not only those a filter lets through: the minimum then
    // stays valid while filters, sorting and groups change (nothing shown can need more).
    const Rows all {nullptr, field ? field->loadedCount() : 0};
    const int margins = 2 * GridDelegate::kTextMargin + 2;
    int content = 0;
    const bool wrappingText = (col.kind() == ColumnKind::Text || col.kind() == ColumnKind::Memo)
        && col.wordWrap() && field
        && (field->DataType() == FieldType::String || field->DataType() == FieldType::Memo
            || field->DataType() == FieldType::Blob);
    if (wrappingText) {
        // Texts are weighed over the first rows only: the minimum is worked out on the UI
        // thread whenever a list arrives, and a search answer may hold 100,000 rows.
        const int word = widestText(col, *field, all, fm, true, kTextSampleRows);
        // Rows of one line cannot wrap: there the whole text must fit.
        const bool rowsWrap = rowHeight - 2 >= 2 * fm.height();
        if (rowHeight <= 0)
            content = word;
        else if (rowsWrap)
            content = wrappedTextWidth(col, *field, all, fm, word, rowHeight - 2,
                                       kTextSampleRows);
        else
            content = std::max(word, widestText(col, *field, all, fm, false, kTextSampleRows));
        content += margins;
    }
    else
        content = contentWidth(col, field, all, fm) + margins;
    return std::min(kMaxWidth, content);
}

std::vector<int> ColumnFitter::settle(std::vector<int> widths, const std::vector<int> &minimums,
                                      int available)
{
    long long total = 0;
    long long spare = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        if (widths[i] < 0)
            continue;
        const int min = i < minimums.size() ? minimums[i] : 0;
        widths[i] = std::max(widths[i], min);
        total += widths[i];
        spare += widths[i] - min;
    }
    const long long excess = total - available;
    if (excess <= 0 || spare <= 0)
        return widths;
    const double share = std::min(1.0, double(excess) / double(spare));
    for (size_t i = 0; i < widths.size(); ++i) {
        if (widths[i] < 0)
            continue;
        const int min = i < minimums.size() ? minimums[i] : 0;
        // Rounding up: the sum must come under the available width, not just near it.
        const int take = int(std::ceil((widths[i] - min) * share));
        widths[i] = std::max(min, widths[i] - take);
    }
    return widths;
}

int ColumnFitter::bestFitWidth(const GridColumn &col, const GridProxyModel &model, int column,
                               const QFontMetrics &fm, int headerWidth)
{
    if (col.kind() == ColumnKind::Custom)
        return -1;
    const int margins = 2 * GridDelegate::kTextMargin + 2;
    const int content = contentWidth(col, model.fieldOf(column), shownRows(model), fm);
    return std::min(kMaxWidth, std::max(content + margins, headerWidth));
}
