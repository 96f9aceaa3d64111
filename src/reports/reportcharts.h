#pragma once

#include <QChartView>
#include <QDate>
#include <QLocale>

class DataGrid;
class QBarCategoryAxis;
class QBarSet;
class QDateTimeAxis;
class QHorizontalBarSeries;
class QLineSeries;
class QValueAxis;

// A chart of the rows a report grid shows, its header filters applied. The window calls
// refresh after every load and filter change. Amounts are labelled in Turkish number format.
class ReportChartView : public QChartView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReportChartView)

public:
    explicit ReportChartView(QWidget *parent = nullptr);

    virtual void refresh(const DataGrid &grid) = 0;

    // Writes the chart as shown to a PNG file; throws std::runtime_error with a message for
    // the user when it cannot.
    void savePng(const QString &path);

protected:
    QValueAxis *amountAxis(double largest);
    static void setAmountRange(QValueAxis *axis, double largest);
};

// The amount of the orders taken on each day of the report's range; days without orders
// count as zero, so gaps show as gaps.
class OrdersPerDayChart final : public ReportChartView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OrdersPerDayChart)

public:
    explicit OrdersPerDayChart(QWidget *parent = nullptr);

    void setRange(const QDate &from, const QDate &to);  // the range the report was asked for
    void refresh(const DataGrid &grid) override;

    QLineSeries *series() const { return m_series; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitTicks();

    QLineSeries *m_series;
    QDateTimeAxis *m_days;
    QValueAxis *m_amounts = nullptr;
    QDate m_from;
    QDate m_to;
    int m_dayCount = 1;
};

// The ten stocks of the largest amount, the largest on top.
class TopStocksChart final : public ReportChartView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TopStocksChart)

public:
    static constexpr int kStocks = 10;

    explicit TopStocksChart(QWidget *parent = nullptr);

    void refresh(const DataGrid &grid) override;

    QBarSet *amounts() const { return m_amounts; }  // bottom to top: smallest first
    QStringList categories() const;

private:
    QHorizontalBarSeries *m_series;
    QBarSet *m_amounts;
    QBarCategoryAxis *m_stocks;
    QValueAxis *m_values = nullptr;
    QStringList m_fullNames;  // bottom to top, as the categories
};
