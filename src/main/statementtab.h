#pragma once

#include "tabload.h"

#include <QObject>

class DataGrid;
class Dataset;
class QAction;
class QMenu;
class TForm1;

// The "Cari Ekstre" tab: the account's movements with a running balance computed here,
// loaded in the background each time the tab is shown, and the invoice or collection
// behind a row.
class StatementTab final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatementTab)

public:
    enum DocumentKind { NoDocument = 0, CollectionDocument = 1, InvoiceDocument = 2 };

    explicit StatementTab(TForm1 &form);

    void sccariekstreShow();
    // Runs on a worker; true when the statement could not be loaded (it is then unchanged).
    // The answer gets its balance and formats before it replaces the statement.
    bool LoadStatement();
    // BAKIYE and D of every row, summed down the rows in their order. An empty amount
    // counts as 0.
    static void ComputeStatementBalance(Dataset &statement);
    // 1 for exactly "Tahsilat" or "Tediye", 2 for a name containing "Fatura", else 0.
    static int DocumentKindOf(const QString &turadi);

    void H1Click();
    void cxGridDBTableView4DblClick();

    // On the shared connection, on the UI thread. A connection that does not open leaves
    // the target as it is and returns false; an error of the call passes to the caller.
    bool LoadInvoiceLines(Dataset &target, int idnosu);
    bool LoadInvoiceTotals(Dataset &target, int idnosu);
    bool LoadCollection(Dataset &target, int idnosu, int &sirano);
    void ShowInvoiceDetail(int idno);
    void ShowCollectionDetail(int idno);

    bool isLoading() const { return m_load.isLoading(); }

    DataGrid *cxGrid5;
    QMenu *popekstre;
    QAction *H1;

signals:
    void loadFinished();

private:
    void declareColumns();

    TForm1 &m_form;
    TabLoad m_load{this};
};
