#pragma once

#include "dataset.h"

#include <QDialog>

#include <memory>

class DataGrid;
class QPushButton;
class ServerConnection;
class TSonucBilgisi;

// "Sipariş Hareketleri": the order lines of the current account, of one stock or (stokno 0)
// of every stock, with what of them is still open. Read-only; filled once by Getir.
class Ttumsiparisler final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Ttumsiparisler)

public:
    explicit Ttumsiparisler(QWidget *AOwner = nullptr);
    ~Ttumsiparisler() override;

    // The whole opening from a menu: a window over a clone of `bagc`, columns by the user
    // type, the list, then modal. An error of the load is sent to the default error report
    // and the window does not open. Returns whether it was shown.
    static bool Open(QWidget *owner, const ServerConnection &bagc, const TSonucBilgisi &sbilgi,
                     int stokno);

    std::unique_ptr<ServerConnection> bagim;  // a clone made for this window
    const TSonucBilgisi *bilgi = nullptr;     // the session record; not owned
    int stokno = 0;

    Dataset bakiyesepet;
    DataGrid *cxGrid1;
    QPushButton *Button1;
    QPushButton *Button2;

    void ApplyUserType(int musteriTipi);
    void Getir();
    void Goster();
    void Button2Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void declareColumns();
    void stretchColumns();
    QVector<int> m_designWidths;
};
