#pragma once

#include "dataset.h"

#include <QDialog>

class DataGrid;
class DataPacket;
class QPushButton;

// "Stok Hareketleri": the documents in which one stock moved for the account, shown as the
// server's packet defines them (no amount format). Read-only.
class Thareket_stok final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Thareket_stok)

public:
    // Creates the window and loads the packet into `har`.
    Thareket_stok(QWidget *AOwner, const DataPacket &_data);
    ~Thareket_stok() override;

    Dataset har;
    DataGrid *cxGrid1;
    QPushButton *Button1;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void declareColumns();
};
