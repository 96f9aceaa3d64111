#pragma once

#include "tabload.h"

#include <QObject>

class DataGrid;
class Dataset;
class QAction;
class QMenu;
class TForm1;
class TSiparisDipAyrinti;

// The "Önceki Siparişler" tab: the account's orders, loaded in the background each time the
// tab is shown, and the order detail window opened from them.
class PreviousOrdersTab final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreviousOrdersTab)

public:
    explicit PreviousOrdersTab(TForm1 &form);

    void soncekiShow();
    // Runs on a worker; true when the list could not be loaded (the list is then unchanged).
    bool LoadPreviousOrders();
    void S1Click();
    void cxGridDBTableView2DblClick();
    // On the shared connection, on the UI thread. A connection that does not open leaves the
    // target as it is; an error of the call itself passes to the caller.
    void LoadOrderLines(Dataset &target, int idnosu);
    void LoadOrderFooter(TSiparisDipAyrinti &target, int siranosu);
    bool isLoading() const { return m_load.isLoading(); }

    DataGrid *cxGrid3;
    QMenu *poponceki;
    QAction *S1;
    QAction *SipariBakiyeleriniz1;
    QAction *T1;

signals:
    void loadFinished();

private:
    void declareColumns();
    void buildMenu();
    void openOrder(int idno);

    TForm1 &m_form;
    TabLoad m_load{this};
};
