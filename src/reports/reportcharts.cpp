/*
 * Draws the two report charts from the records a DataGrid currently shows, read through its proxy
 * model so header filters and sort order count. The base view sets Turkish number labels, builds
 * the whole-number amount axis and writes the chart to a PNG file. OrdersPerDayChart sums TUTAR
 * per TARIH day, fills the asked range or the data's own span with zero days, and sizes its date
 * ticks to the widget width; a resize re-fits the ticks from the day count kept by the last
 * refresh. TopStocksChart keeps the ten records of the largest TUTAR, labels them by BARKOD and
 * ADI, and keeps the full names for its hover tooltips. setRange has to come before refresh for
 * the asked range to be drawn.
 */
#include "reportcharts.h"

#include "datagrid.h"
#include "dataset.h"
#include "gridproxymodel.h"
#include "numberformat.h"
#include "utils.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCursor>
#include <QDateTimeAxis>
#include <QHorizontalBarSeries>
#include <QLineSeries>
#include <QMap>
#include <QPixmap>
#include <QSaveFile>
#include <QSet>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

// Longer ranges than this draw the days that have orders, not every day of the range.
constexpr qint64 kLongestFilledRange = 3660;
// A longer label is cut to one character less and given an ellipsis, so no label exceeds this
// length: a 30-character label becomes 23 characters and "…".
constexpr int kLongestStockLabel = 24;

// Visits the records the grid shows, in its order, filters applied.
template <typename Visit> void forEachShownRecord(const DataGrid &grid, Visit &&visit)
{
    // recordAtIndex turns a row of the filtered view into a record number of the dataset, which is
    // what the visitors pass to Field::floatAt and stringAt.
    const GridProxyModel *rows = grid.proxyModel();
    const int count = rows->recordCount();
    for (int i = 0; i < count; ++i)
        visit(rows->recordAtIndex(i));
}

// The local midnight of the day in milliseconds since the epoch, the x value a QDateTimeAxis takes
// for that day; every point and axis bound uses it so points fall on the ticks.
qint64 msecsOf(const QDate &day)
{
    return day.startOfDay().toMSecsSinceEpoch();
}

}  // namespace

ReportChartView::ReportChartView(QWidget *parent) : QChartView(parent)
{
    setRenderHint(QPainter::Antialiasing);
    // Numbers on the axes use the Turkish locale's digit grouping and decimal marks.
    chart()->setLocalizeNumbers(true);
    chart()->setLocale(QLocale(QLocale::Turkish, QLocale::Turkey));
    chart()->legend()->hide();
    chart()->setMargins(QMargins(4, 4, 12, 4));
    setMinimumSize(360, 260);
}

// The axis is parented to the chart and shows no decimals; the caller still has to add it to the
// chart and attach it to its series.
QValueAxis *ReportChartView::amountAxis(double largest)
{
    auto *axis = new QValueAxis(chart());
    axis->setLabelFormat(QStringLiteral("%.0f"));
    setAmountRange(axis, largest);
    return axis;
}

void ReportChartView::setAmountRange(QValueAxis *axis, double largest)
{
    // Whole-number labels: below five the axis ticks each whole number (an empty report
    // reads 0 and 1), above it takes nice round steps.
    if (largest < 5) {
        // For 3.2 the top is 4, giving ticks 0, 1, 2, 3, 4; for 0 the top is 1, giving ticks 0 and
        // 1.
        const int top = std::max(1, int(std::ceil(largest)));
        axis->setRange(0, top);
        axis->setTickCount(top + 1);
        return;
    }
    axis->setTickCount(5);
    axis->setRange(0, largest);
    axis->applyNiceNumbers();
}

void ReportChartView::savePng(const QString &path)
{
    // grab captures the view at its current size, so the file matches what is on screen.
    const QPixmap picture = grab();
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // open, encode or commit leaves any existing file at the path untouched.
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit())
        throw std::runtime_error(
            QStringLiteral("Grafik kaydedilemedi: %1").arg(path).toStdString());
}

// ---------------------------------------------------------------------- orders per day

OrdersPerDayChart::OrdersPerDayChart(QWidget *parent)
    : ReportChartView(parent), m_series(new QLineSeries(this)), m_days(new QDateTimeAxis(this))
{
    setObjectName(QStringLiteral("siparisgrafik"));
    chart()->setTitle(QStringLiteral("Günlere Göre Alınan Siparişler (TL)"));
    m_series->setName(QStringLiteral("Sipariş Tutarı"));
    m_series->setPointsVisible(true);
    chart()->addSeries(m_series);
    m_days->setFormat(QStringLiteral("dd.MM.yy"));
    chart()->addAxis(m_days, Qt::AlignBottom);
    m_series->attachAxis(m_days);
    // Starting at zero, the amount axis reads 0 to 1 until the first refresh.
    m_amounts = amountAxis(0);
    chart()->addAxis(m_amounts, Qt::AlignLeft);
    m_series->attachAxis(m_amounts);
}

void OrdersPerDayChart::setRange(const QDate &from, const QDate &to)
{
    m_from = from;
    m_to = to;
}

void OrdersPerDayChart::refresh(const DataGrid &grid)
{
    // QMap keeps the days sorted, so firstKey and lastKey give the span of the data.
    QMap<QDate, double> perDay;
    const Dataset *data = grid.dataset();
    const Field *day = data ? data->FindField(QStringLiteral("TARIH")) : nullptr;
    const Field *amount = data ? data->FindField(QStringLiteral("TUTAR")) : nullptr;
    // Without both fields no sums are made, and the chart shows only the zero days of the asked
    // range.
    if (day && amount) {
        forEachShownRecord(grid, [&](int r) {
            double &sum = perDay[dayNumberToDate(day->floatAt(r))];
            sum = Round2(sum + amount->floatAt(r));
        });
    }
    QDate first = m_from;
    QDate last = m_to;
    // Orders replace the asked range with their own first and last day when that range is unset,
    // reversed or longer than kLongestFilledRange days; with no orders, a bad range stays and no
    // points are drawn.
    if (!perDay.isEmpty()
        && (!first.isValid() || !last.isValid() || first > last
            || first.daysTo(last) > kLongestFilledRange)) {
        first = perDay.firstKey();
        last = perDay.lastKey();
    }
    QList<QPointF> points;
    double largest = 0;
    if (first.isValid() && last.isValid() && first <= last) {
        // Filling every day turns a 31-day range with orders on two days into 31 points, 29 of
        // them zero; only a data span beyond the limit draws just the days with orders, joined
        // directly.
        const bool everyDay = first.daysTo(last) <= kLongestFilledRange;
        if (everyDay) {
            for (QDate d = first; d <= last; d = d.addDays(1))
                points.append(QPointF(msecsOf(d), perDay.value(d)));
        } else {
            for (auto i = perDay.cbegin(); i != perDay.cend(); ++i)
                points.append(QPointF(msecsOf(i.key()), i.value()));
        }
        for (const QPointF &p : points)
            largest = std::max(largest, p.y());
    }
    m_series->replace(points);
    // One day still gets an axis of some width.
    const QDate axisFirst = first.isValid() && first <= last ? first : QDate::currentDate();
    const QDate axisLast = first.isValid() && first <= last ? last : axisFirst;
    // A zero-width axis is avoided by widening a single day by one day on each side.
    if (axisFirst == axisLast)
        m_days->setRange(axisFirst.addDays(-1).startOfDay(), axisLast.addDays(1).startOfDay());
    else
        m_days->setRange(axisFirst.startOfDay(), axisLast.startOfDay());
    // The count is inclusive: a single day gives 1, and three consecutive days give 3.
    m_dayCount = int(axisFirst.daysTo(axisLast)) + 1;
    fitTicks();
    setAmountRange(m_amounts, largest);
}

void OrdersPerDayChart::fitTicks()
{
    // As many dates as fit the width whole, about 90 pixels apart.
    const int fitting = std::max(3, width() / 90);
    // fitting is never below 3, so the upper bound of clamp is never below its lower bound. Seven
    // days at 900 pixels give min(10, 32) and seven ticks; at 400 pixels they give four.
    m_days->setTickCount(std::clamp(m_dayCount, 3, std::min(fitting, 32)));
}

void OrdersPerDayChart::resizeEvent(QResizeEvent *event)
{
    ReportChartView::resizeEvent(event);
    // The tick count depends on the width, so it is worked out again after every resize.
    fitTicks();
}

// ---------------------------------------------------------------------- top stocks

TopStocksChart::TopStocksChart(QWidget *parent)
    : ReportChartView(parent), m_series(new QHorizontalBarSeries(this)),
      m_amounts(new QBarSet(QStringLiteral("Tutar"), this)),
      m_stocks(new QBarCategoryAxis(this))
{
    setObjectName(QStringLiteral("stokgrafik"));
    chart()->setTitle(QStringLiteral("En Çok Satılan 10 Stok (Tutar, TL)"));
    m_series->append(m_amounts);
    chart()->addSeries(m_series);
    chart()->addAxis(m_stocks, Qt::AlignLeft);
    m_series->attachAxis(m_stocks);
    m_values = amountAxis(0);
    chart()->addAxis(m_values, Qt::AlignBottom);
    m_series->attachAxis(m_values);
    // A shortened name shows whole, with its amount, over its bar.
    connect(m_amounts, &QBarSet::hovered, this, [this](bool over, int index) {
        // A hover off the bar, or one whose index the last refresh did not label, only hides the
        // tooltip.
        if (!over || index < 0 || index >= m_fullNames.size()) {
            QToolTip::hideText();
            return;
        }
        QToolTip::showText(QCursor::pos(),
                           m_fullNames[index] + QStringLiteral(": ")
                               + FormatFloat(kAmountFormat, m_amounts->at(index)),
                           this);
    });
}

QStringList TopStocksChart::categories() const
{
    return m_stocks->categories();
}

void TopStocksChart::refresh(const DataGrid &grid)
{
    struct Stock
    {
        int record;
        double amount;
    };
    std::vector<Stock> stocks;
    const Dataset *data = grid.dataset();
    const Field *amount = data ? data->FindField(QStringLiteral("TUTAR")) : nullptr;
    const Field *code = data ? data->FindField(QStringLiteral("BARKOD")) : nullptr;
    const Field *name = data ? data->FindField(QStringLiteral("ADI")) : nullptr;
    // Without a TUTAR field nothing is collected, and refresh empties the bars and categories.
    if (amount)
        forEachShownRecord(grid, [&](int r) { stocks.push_back({r, amount->floatAt(r)}); });
    // Only the first `shown` entries are put in descending order; out of 25 records the 10 largest
    // come first, and records with equal amounts keep no set order.
    const size_t shown = std::min(stocks.size(), size_t(kStocks));
    std::partial_sort(stocks.begin(), stocks.begin() + long(shown), stocks.end(),
                      [](const Stock &a, const Stock &b) { return a.amount > b.amount; });
    stocks.resize(shown);

    QStringList labels;
    QStringList fullNames;
    QSet<QString> taken;
    QList<qreal> values;
    double largest = 0;
    // The axis lists its categories from the bottom up: the largest goes last.
    for (auto s = stocks.rbegin(); s != stocks.rend(); ++s) {
        // The code first: the axis cuts long labels to its width, and two stocks whose names
        // begin alike would read the same; the whole name is in the bar's tooltip.
        const QString stockCode = code ? code->stringAt(s->record).trimmed() : QString();
        const QString stockName = name ? name->stringAt(s->record).trimmed() : QString();
        QString label = stockCode.isEmpty() ? stockName
            : stockName.isEmpty()           ? stockCode
                                            : stockCode + QStringLiteral(" ") + stockName;
        if (label.size() > kLongestStockLabel)
            label = label.left(kLongestStockLabel - 1).trimmed() + QChar(0x2026);
        // The axis needs each category once.
        const QString base = label;
        // Repeated labels get a counter: a second "X" becomes "X (2)" and a third "X (3)"; the
        // loop also steps past any label already made that way.
        for (int n = 2; taken.contains(label); ++n)
            label = QStringLiteral("%1 (%2)").arg(base).arg(n);
        taken.insert(label);
        labels.append(label);
        // The tooltip shows the name as stored, untrimmed; when there is no ADI field it falls
        // back to the label.
        fullNames.append(name ? name->stringAt(s->record) : label);
        values.append(s->amount);
        largest = std::max(largest, s->amount);
    }
    // The values are replaced inside the existing bar set, so the hover connection made in the
    // constructor stays in place.
    m_amounts->remove(0, m_amounts->count());
    m_amounts->append(values);
    // Categories are rebuilt in the same bottom-up order as the values, so each label stays beside
    // its bar.
    m_stocks->clear();
    m_stocks->append(labels);
    m_fullNames = fullNames;
    setAmountRange(m_values, largest);
}
