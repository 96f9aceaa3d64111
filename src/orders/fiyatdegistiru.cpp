/*
 * A dialog for entering a new price and discount rate. Each key release in either edit re-reads
 * both texts, computes the net price with netPrice and shows it with its VAT-inclusive value.
 * "Değiştir" validates both amounts, writes the parsed numbers back into the edits and accepts;
 * "Vazgeç" rejects without reading anything.
 */
#include "fiyatdegistiru.h"

#include "amountedit.h"
#include "dialogs.h"
#include "numberformat.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Display format of both edits; readAmount strips the trailing "TL" this format adds, so what the
// edit shows can still be parsed.
const QString kEditFormat = QStringLiteral(",0.00 TL;-,0.00 TL");
const QString kPriceFormat = QStringLiteral("#,###,##00.00");

}  // namespace

Tfiyatdegistir::Tfiyatdegistir(QWidget *AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("fiyatdegistir"));
    setWindowTitle(QStringLiteral("Fiyat Değiştir"));
    setWindowFlags(kToolWindowFlags);
    resize(432, 246);

    _fiyat = new AmountEdit(this);
    _fiyat->setObjectName(QStringLiteral("_fiyat"));
    _fiyat->setDisplayFormat(kEditFormat);
    _iskonto = new AmountEdit(this);
    _iskonto->setObjectName(QStringLiteral("_iskonto"));
    _iskonto->setDisplayFormat(kEditFormat);
    // Button1Click checks the 0 to 100 range again itself, because it validates the parsed text
    // rather than relying on this cap.
    _iskonto->setMaximum(100);
    LBLNET = new QLabel(QStringLiteral("0"), this);
    LBLNET->setObjectName(QStringLiteral("LBLNET"));
    LABELKDV = new QLabel(QStringLiteral("0"), this);
    LABELKDV->setObjectName(QStringLiteral("LABELKDV"));
    for (QLabel *l : {LBLNET, LABELKDV}) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Fiyat:"), _fiyat);
    form->addRow(QStringLiteral("İndirim Oranı %:"), _iskonto);
    form->addRow(QStringLiteral("Net Fiyat:"), LBLNET);
    form->addRow(QStringLiteral("KDV Dahil Fiyat:"), LABELKDV);

    Button1 = new QPushButton(QStringLiteral("Değiştir"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("Vazgeç"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    // A click must not take the focus: leaving an edit would quietly put its old value
    // back over what the user typed, and that old value would be sent.
    Button1->setFocusPolicy(Qt::TabFocus);
    Button2->setFocusPolicy(Qt::TabFocus);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // The dialog filters both edits so that eventFilter sees their key releases and the labels
    // follow each keystroke.
    _fiyat->installEventFilter(this);
    _iskonto->installEventFilter(this);
    connect(Button1, &QPushButton::clicked, this, &Tfiyatdegistir::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

Tfiyatdegistir::~Tfiyatdegistir() = default;

bool Tfiyatdegistir::eventFilter(QObject *watched, QEvent *event)
{
    // The event is never consumed: the base result is returned, so the edits still receive every
    // key.
    if ((watched == _fiyat || watched == _iskonto) && event->type() == QEvent::KeyRelease)
        ShowNetPrice();
    return QDialog::eventFilter(watched, event);
}

double Tfiyatdegistir::netPrice(double price, double rate)
{
    // Example: price 250 and rate 10 give 250 - 10*250/100 = 225. A rate of 0 or below returns 250
    // unchanged.
    return rate > 0 ? price - rate * price / 100 : price;
}

bool Tfiyatdegistir::readAmount(const AmountEdit *edit, double *value)
{
    QString text = edit->text().trimmed();
    if (text.endsWith(QLatin1String("TL")))
        text.chop(2);
    text = text.trimmed();
    // Callers treat a false result differently: ShowNetPrice uses 0 in its place, while
    // Button1Click refuses the input.
    if (text.isEmpty())
        return false;
    return AmountEdit::parse(text, value);
}

void Tfiyatdegistir::ShowNetPrice()
{
    double price = 0, rate = 0;
    // A failed read may still have written into price, so it is reset to 0 explicitly.
    if (!readAmount(_fiyat, &price))
        price = 0;
    if (!readAmount(_iskonto, &rate))
        rate = 0;
    const double net = netPrice(price, rate);
    LBLNET->setText(FormatFloat(kPriceFormat, net));
    // Example: price 100 with rate 10 shows 90.00 as the net and 108.00 as the VAT-inclusive
    // price.
    LABELKDV->setText(FormatFloat(kPriceFormat, net * 1.2));
}

void Tfiyatdegistir::Button1Click()
{
    double price = 0, rate = 0;
    if (!readAmount(_fiyat, &price) || price < 0) {
        ShowWarningBox(QStringLiteral("Lütfen geçerli bir fiyat giriniz !"));
        _fiyat->setFocus();
        return;
    }
    if (!readAmount(_iskonto, &rate) || rate < 0 || rate > 100) {
        ShowWarningBox(QStringLiteral("Lütfen 0 ile 100 arasında bir indirim oranı giriniz !"));
        _iskonto->setFocus();
        return;
    }
    // The parsed numbers are written back so that the values the opener reads match the text that
    // was just validated.
    _fiyat->setValue(price);
    _iskonto->setValue(rate);
    accept();
}
