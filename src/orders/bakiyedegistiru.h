#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class SpinEdit;

// "Bakiye Değiştir": shows a back-order line and asks for its new open quantity. Closes
// with Accepted only for a whole number from 1 to what is still open (`acik`); the opener
// then reads `adet`.
class Tbakiyedegistir final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tbakiyedegistir)

public:
    explicit Tbakiyedegistir(QWidget *AOwner = nullptr);
    ~Tbakiyedegistir() override;

    double acik = 0;  // the line's open quantity; the new one may not exceed it

    QLabel *barkod;
    QLabel *adi;
    QLabel *finishkod;
    QLabel *marka;
    QLabel *model;
    QLabel *alinansiparis;
    QLabel *teslimedilen;
    QLabel *elimizde;
    QLabel *elimizdeCaption;
    QLabel *eskibakiye;
    SpinEdit *adet;
    QPushButton *Button1;
    QPushButton *Button2;

    void Button1Click();
    void Button2Click();
    // Whether `adet` holds a quantity that may be sent; warns when it does not.
    bool acceptableQuantity();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
};
