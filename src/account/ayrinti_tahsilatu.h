#pragma once

#include "dataset.h"

#include <QDialog>

class DataGrid;
class QPushButton;
class ServerConnection;

// "Evrak Ayrıntı": one collection or payment. The opener fills `TAH`, calls EnIyile, shows
// "PDF Al" when the payment has a card receipt, sets `con` and `sirano` and shows the window.
class Tayrinti_tahsilat final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tayrinti_tahsilat)

public:
    explicit Tayrinti_tahsilat(QWidget *AOwner);
    ~Tayrinti_tahsilat() override;

    void EnIyile();
    void KapatClick();
    void Button2Click();
    // Fetches the receipt and opens it with the desktop's PDF viewer. Only a complete
    // transfer replaces the file; a failed one leaves the earlier file and opens nothing.
    // A connection that does not open raises its error.
    void belgeyazClick();

    Dataset TAH;
    ServerConnection *con = nullptr;
    int sirano = 0;

    DataGrid *cxGrid2;
    QPushButton *Kapat;
    QPushButton *Button2;
    QPushButton *belgeyaz;
};
