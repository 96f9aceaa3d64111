#pragma once

#include <QDialog>

class AmountEdit;
class QLabel;
class QPushButton;

// "Fiyat Değiştir": a new unit price and first discount rate for a back-order line, with the
// resulting net and VAT-inclusive price. Closes with Accepted only when both edits hold a
// readable amount (a price of 0 or more, a rate from 0 to 100); the opener then reads `_fiyat`
// and `_iskonto`.
class Tfiyatdegistir final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tfiyatdegistir)

public:
    explicit Tfiyatdegistir(QWidget *AOwner = nullptr);
    ~Tfiyatdegistir() override;

    AmountEdit *_fiyat;
    AmountEdit *_iskonto;
    QLabel *LBLNET;
    QLabel *LABELKDV;
    QPushButton *Button1;
    QPushButton *Button2;

    void ShowNetPrice();
    void Button1Click();

    // Net of a price after one discount rate; a rate of 0 or below leaves the price.
    static double netPrice(double price, double rate);
    // Reads an edit's text as typed (the " TL" of its display format allowed); false when
    // it is no number.
    static bool readAmount(const AmountEdit *edit, double *value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
