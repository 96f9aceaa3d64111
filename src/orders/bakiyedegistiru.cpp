/*
 * Builds the dialog that asks for a new open quantity for one back-order line. An upper group
 * shows the stock's texts, and a lower group shows its amounts and a spin edit for the new value.
 * The opener fills the labels, runs the dialog and reads `adet` after Accepted. Both the Değiştir
 * button and Enter in the spin edit go through acceptableQuantity, which warns and keeps the
 * dialog open while the text cannot be read as a number in range.
 */
#include "bakiyedegistiru.h"

#include "dialogs.h"
#include "spinedit.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Bold plain-text value label, so server text containing markup or '&' is shown as it is.
QLabel *valueLabel(const char *name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);  // texts come from the server
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

}  // namespace

Tbakiyedegistir::Tbakiyedegistir(QWidget *AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("bakiyedegistir"));
    setWindowTitle(QStringLiteral("Bakiye Değiştir"));
    // Tool window flags, with a starting size of 545 by 320.
    setWindowFlags(kToolWindowFlags);
    resize(545, 320);

    auto *upper = new QGroupBox(this);
    upper->setObjectName(QStringLiteral("Panel1"));
    auto *top = new QFormLayout(upper);
    barkod = valueLabel("barkod", upper);
    adi = valueLabel("adi", upper);
    adi->setWordWrap(true);
    finishkod = valueLabel("finishkod", upper);
    marka = valueLabel("marka", upper);
    model = valueLabel("model", upper);
    top->addRow(QStringLiteral("Barkod:"), barkod);
    top->addRow(QStringLiteral("Açıklama:"), adi);
    top->addRow(QStringLiteral("Finish Kod:"), finishkod);
    top->addRow(QStringLiteral("Marka:"), marka);
    top->addRow(QStringLiteral("Model:"), model);

    auto *lower = new QGroupBox(this);
    lower->setObjectName(QStringLiteral("Panel2"));
    auto *bottom = new QFormLayout(lower);
    alinansiparis = valueLabel("alinansiparis", lower);
    teslimedilen = valueLabel("teslimedilen", lower);
    elimizde = valueLabel("elimizde", lower);
    // The caption is a member of its own so the opener can hide it together with its value, as it
    // does for customer type 0.
    elimizdeCaption = new QLabel(QStringLiteral("Elimizde:"), lower);
    eskibakiye = valueLabel("eskibakiye", lower);
    // The range is 1 to 1000 and the edit starts at 1, so an untouched edit offers 1.
    adet = new SpinEdit(1, 1000, lower);
    adet->setObjectName(QStringLiteral("adet"));
    adet->setValue(1);
    QPalette light = adet->palette();
    light.setColor(QPalette::Base, QColor(0xF6, 0xF8, 0xFB));
    adet->setPalette(light);
    bottom->addRow(QStringLiteral("Alınan sipariş:"), alinansiparis);
    bottom->addRow(QStringLiteral("Teslim Edilen:"), teslimedilen);
    bottom->addRow(elimizdeCaption, elimizde);
    bottom->addRow(QStringLiteral("Eski bakiye:"), eskibakiye);
    bottom->addRow(QStringLiteral("Yeni bakiye:"), adet);

    Button1 = new QPushButton(QStringLiteral("Değiştir"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("Vazgeç"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(upper);
    layout->addWidget(lower);
    layout->addLayout(buttons);

    // Lets eventFilter handle Enter typed in the spin edit.
    adet->installEventFilter(this);
    connect(Button1, &QPushButton::clicked, this, &Tbakiyedegistir::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tbakiyedegistir::Button2Click);
}

Tbakiyedegistir::~Tbakiyedegistir() = default;

void Tbakiyedegistir::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Focuses and selects the whole value when shown, so typing replaces it at once.
    adet->setFocus();
    adet->selectAll();
}

bool Tbakiyedegistir::acceptableQuantity()
{
    // A cleared or half-typed edit would otherwise send the last value it held.
    if (adet->hasAcceptableInput())
        return true;
    // The message shows the edit's real maximum, so it stays right if the range changes.
    ShowWarningBox(QStringLiteral("Yeni bakiye 1 ile %1 arasında bir sayı olmalıdır !")
                       .arg(adet->maximum()));
    // Puts the focus back on the edit so the value can be corrected.
    adet->setFocus();
    return false;
}

void Tbakiyedegistir::Button1Click()
{
    if (acceptableQuantity())
        accept();
}

void Tbakiyedegistir::Button2Click()
{
    // Vazgeç closes the dialog with Rejected.
    reject();
}

bool Tbakiyedegistir::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == adet && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Commits the typed text into the value before it is checked. For example, Enter with
            // "25" typed is judged and accepted as 25, not as the previous value.
            adet->interpretText();
            if (acceptableQuantity())
                accept();
            return true;  // consumed, also when refused
        }
    }
    return QDialog::eventFilter(watched, event);
}
