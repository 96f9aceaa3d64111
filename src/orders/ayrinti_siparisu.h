#pragma once

#include "baglantiu.h"
#include "dataset.h"

#include <QDialog>

class DataGrid;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// "Sipariş Ayrıntısı": the lines of one order with their totals, its state, delivery and
// cargo, and the notes of both sides. The opener fills `sepet` and `asagi`, then calls
// SepetHesapla and shows the window.
class Tayrinti_siparis final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tayrinti_siparis)

public:
    explicit Tayrinti_siparis(QWidget *AOwner);
    ~Tayrinti_siparis() override;

    // Totals of all lines into the labels, then the footer and the window's place.
    void SepetHesapla();
    void FillOrderFooter();
    void Button2Click();
    void cxGrid2Resize();

    TSiparisDipAyrinti asagi;
    Dataset sepet;

    DataGrid *cxGrid2;
    QGroupBox *sGroupBox1;
    QLabel *_sipdurun;
    QLabel *_teslimcinsi;
    QLabel *_kargocinsi;
    QLabel *_kargo;
    QLabel *_veren;
    QPlainTextEdit *_sizin;
    QPlainTextEdit *_bizim;
    QGroupBox *GroupBox2;
    QLabel *aratoplaml;
    QLabel *indiriml;
    QLabel *nettutarl;
    QLabel *vergil;
    QLabel *geneltoplaml;
    QPushButton *Button1;
    QPushButton *Button2;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLayout();
    void declareColumns();
};
