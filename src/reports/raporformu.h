#pragma once

#include "dataset.h"

#include <QDialog>

#include <functional>
#include <memory>

class DataGrid;
class DatePicker;
class DbxReader;
class OrdersPerDayChart;
class QLabel;
class QPushButton;
class QSplitter;
class ReportChartView;
class ServerConnection;
class TabControl;
class TopStocksChart;
class TServerMethods1Client;
class TSonucBilgisi;

// "Raporlar": a sales representative's orders taken (grouped by representative) and stocks
// sold over a date range, each as a grid with a chart beside it. "Göster" loads the report of
// the visible tab only, on the UI thread over the window's own connection; each tab keeps its
// last result until the window closes.
class Traporform final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Traporform)

public:
    explicit Traporform(QWidget *AOwner = nullptr);
    ~Traporform() override;

    std::unique_ptr<ServerConnection> bag;  // a clone made for this window by the opener
    TSonucBilgisi *sbilgi = nullptr;        // the session record; not owned

    Dataset siparis;
    Dataset stok;

    void Button1Click();
    void ShowOrdersTaken();
    void ShowStocksSold();
    void SaveOrdersExcel();
    void SaveStocksExcel();
    void SaveOrdersChart();
    void SaveStocksChart();

    QLabel *Label1;
    DatePicker *tarih1;
    DatePicker *tarih2;
    QPushButton *Button1;
    TabControl *PageControl1;
    QWidget *tabsiparis;
    QWidget *tabstok;
    DataGrid *cxGrid1;
    DataGrid *cxGrid2;
    OrdersPerDayChart *siparisgrafik;
    TopStocksChart *stokgrafik;
    QPushButton *siparisexcel;
    QPushButton *stokexcel;
    QPushButton *siparisgrafikkaydet;
    QPushButton *stokgrafikkaydet;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    QWidget *buildTab(DataGrid *&grid, const char *gridName, ReportChartView *chart,
                      QPushButton *&excel, const char *excelName, QPushButton *&saveChart,
                      const char *saveChartName);
    void declareOrderColumns();
    void declareStockColumns();
    // Runs one report call on `bag` into `target`. False when the connection could not be
    // opened (the attempts have shown their errors); a failed call throws.
    bool Load(Dataset &target,
              const std::function<DbxReader *(TServerMethods1Client &, TSonucBilgisi *)> &call);
    void SaveChart(ReportChartView &chart);

    QList<QSplitter *> m_splitters;
    bool m_shown = false;
};
