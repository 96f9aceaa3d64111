#pragma once

#include "dataset.h"

#include <QDialog>

class DataGrid;
class QGroupBox;
class QLabel;
class QPushButton;

// "Evrak Ayrıntısı": the lines of one invoice and its totals. The opener fills `fatura` and
// `alt`, calls EnIyile and shows the window.
class Tayrinti_fatura final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tayrinti_fatura)

public:
    explicit Tayrinti_fatura(QWidget *AOwner);
    ~Tayrinti_fatura() override;

    // Best fit of the columns, then the labels, the window's place and the amount formats.
    void EnIyile();
    void KapatClick();
    void Button2Click();

    Dataset fatura;
    Dataset alt;

    DataGrid *cxGrid2;
    QGroupBox *GroupBox1;
    QLabel *_tarih;
    QLabel *_evrakcinsi;
    QLabel *_saticiadi;
    QLabel *_evrakno;
    QLabel *_vadegun;
    QGroupBox *GroupBox2;
    QLabel *aratoplaml;
    QLabel *indiriml;
    QLabel *nettutarl;
    QLabel *vergil;
    QLabel *geneltoplaml;
    QPushButton *Kapat;
    QPushButton *Button2;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FillDocumentInfo();
    void buildLayout();
    void declareColumns();
};
