#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class SpinEdit;

// "Bakiye Değiştir": shows a back-order line and asks for its new open quantity, a whole
// number from 1 to 1000 (more than is open orders more of the line). Closes with Accepted
// only for a readable number; the opener then reads `adet`.
class Tbakiyedegistir final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tbakiyedegistir)

public:
    explicit Tbakiyedegistir(QWidget *AOwner = nullptr);
    ~Tbakiyedegistir() override;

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
