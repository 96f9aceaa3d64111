/*
 * The "Sepete Ekle" dialog for one stock line. It shows the item's identity fields and picture,
 * the quantity, the unit price and four discount rates, plus the discount, VAT-included unit price
 * and total derived from them. Every amount edit starts read-only until unlockEditing opens the
 * price and the rates. A quantity change, or a key release in any amount edit, reruns Recalculate,
 * which reads typed text through amountOf and applies ComputeLine. FormShow runs on the first
 * showing only. confirm checks the quantity, turns typed text into values, recomputes and accepts,
 * leaving the results in the edits for the opener.
 */
#include "stokayarintiu.h"

#include "amountedit.h"
#include "animatedpicture.h"
#include "asyncresimu.h"
#include "config.h"
#include "spinedit.h"
#include "utils.h"

#include <QBuffer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Shown until a stock picture replaces it: a framed landscape sign, drawn once.
const QByteArray &placeholderPicture()
{
    // Built on the first call and kept as PNG bytes in a function-local static; later calls return
    // the same bytes.
    static const QByteArray png = [] {
        QImage image(240, 180, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(0xf2, 0xf2, 0xf2));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0xb0, 0xb0, 0xb0), 4));
        p.drawRoundedRect(QRectF(50, 35, 140, 110), 10, 10);
        p.setBrush(QColor(0xb0, 0xb0, 0xb0));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(150, 70), 12, 12);
        p.drawPolygon(QPolygonF({QPointF(62, 133), QPointF(105, 80), QPointF(135, 115),
                                 QPointF(152, 98), QPointF(178, 133)}));
        p.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }();
    return png;
}

// What an amount edit holds for the arithmetic: the text the user is typing when he has
// changed it, otherwise the stored value (which may carry more than the two decimals shown).
double amountOf(const AmountEdit *edit)
{
    // A read-only or unmodified edit gives its stored value, and so does typed text that does not
    // parse.
    double value = edit->value();
    if (!edit->isReadOnly() && edit->isModified() && !AmountEdit::parse(edit->text(), &value))
        value = edit->value();
    return value;
}

bool isEnter(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// Selectable with the mouse, not editable.
QLabel *valueLabel(const char *name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Every amount edit starts read-only; unlockEditing opens the price and rate edits.
AmountEdit *amountEdit(const char *name, QWidget *parent)
{
    auto *edit = new AmountEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    return edit;
}

// A null name leaves the label unnamed.
QLabel *caption(const QString &text, const char *name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    if (name)
        label->setObjectName(QLatin1String(name));
    return label;
}

}  // namespace

// Delegates with stokno 0.
Tstokayarinti::Tstokayarinti(QWidget *owner) : Tstokayarinti(owner, 0)
{
}

Tstokayarinti::Tstokayarinti(QWidget *owner, int _stokno) : QDialog(owner), stokno(_stokno)
{
    setObjectName(QStringLiteral("stokayarinti"));
    setWindowTitle(QStringLiteral("Sepete Ekle"));
    resize(560, 660);

    auto *info = new QWidget(this);
    info->setObjectName(QStringLiteral("Panel1"));
    auto *infoGrid = new QGridLayout(info);
    barkod = valueLabel("barkod", info);
    adi = valueLabel("adi", info);
    finishkod = valueLabel("finishkod", info);
    marka = valueLabel("marka", info);
    model = valueLabel("model", info);
    const QList<QPair<QString, QLabel *>> infoRows = {
        {QStringLiteral("Barkod:"), barkod},        {QStringLiteral("Açıklama:"), adi},
        {QStringLiteral("Finish Kod:"), finishkod}, {QStringLiteral("Marka:"), marka},
        {QStringLiteral("Model:"), model}};
    for (int row = 0; row < infoRows.size(); ++row) {
        infoGrid->addWidget(caption(infoRows[row].first, nullptr, info), row, 0);
        infoGrid->addWidget(infoRows[row].second, row, 1);
    }
    infoGrid->setColumnStretch(1, 1);

    // The web picture lies over the placeholder (or the server's picture) in the same cell.
    auto *pictureArea = new QWidget(this);
    auto *pictureGrid = new QGridLayout(pictureArea);
    pictureGrid->setContentsMargins(0, 0, 0, 0);
    Image1 = new AnimatedPicture(pictureArea);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setProportional(true);
    Image1->setCenter(true);
    Image1->setData(placeholderPicture());
    AsyncResim1 = new TAsyncResim(pictureArea);
    AsyncResim1->setObjectName(QStringLiteral("AsyncResim1"));
    pictureGrid->addWidget(Image1, 0, 0);
    pictureGrid->addWidget(AsyncResim1, 0, 0);
    pictureArea->setMinimumHeight(200);

    auto *amounts = new QWidget(this);
    amounts->setObjectName(QStringLiteral("GridPanel1"));
    QFont big = amounts->font();
    big.setPixelSize(20);
    amounts->setFont(big);
    auto *amountGrid = new QGridLayout(amounts);
    Label1 = caption(QStringLiteral("Adet:"), "Label1", amounts);
    // Quantity runs from 1 to 10000 and starts at 1.
    adet = new SpinEdit(1, 10000, amounts);
    adet->setObjectName(QStringLiteral("adet"));
    adet->setValue(1);
    Label2 = caption(QStringLiteral("Fiyat:"), "Label2", amounts);
    birimfiyat = amountEdit("birimfiyat", amounts);
    indirimoran = caption(QStringLiteral("İndirim:"), "indirimoran", amounts);
    indtutar = amountEdit("indtutar", amounts);
    Label3 = caption(QStringLiteral("KDV Dahil:"), "Label3", amounts);
    kdvdahiltutar = amountEdit("kdvdahiltutar", amounts);
    sLabel6 = caption(QStringLiteral("Tutar:"), "sLabel6", amounts);
    geneltutar = amountEdit("geneltutar", amounts);
    const QList<QPair<QLabel *, QWidget *>> amountRows = {{Label1, adet},
                                                          {Label2, birimfiyat},
                                                          {indirimoran, indtutar},
                                                          {Label3, kdvdahiltutar},
                                                          {sLabel6, geneltutar}};
    for (int row = 0; row < amountRows.size(); ++row) {
        amountGrid->addWidget(amountRows[row].first, row, 0);
        amountGrid->addWidget(amountRows[row].second, row, 1);
    }
    amountGrid->setColumnStretch(1, 1);

    GridPanel2 = new QWidget(this);
    GridPanel2->setObjectName(QStringLiteral("GridPanel2"));
    auto *rateGrid = new QGridLayout(GridPanel2);
    edindirim1 = amountEdit("edindirim1", GridPanel2);
    edindirim2 = amountEdit("edindirim2", GridPanel2);
    edindirim3 = amountEdit("edindirim3", GridPanel2);
    edindirim4 = amountEdit("edindirim4", GridPanel2);
    const QList<QPair<QString, AmountEdit *>> rates = {{QStringLiteral("İsk"), edindirim1},
                                                       {QStringLiteral("İsk2"), edindirim2},
                                                       {QStringLiteral("İsk3"), edindirim3},
                                                       {QStringLiteral("İsk4"), edindirim4}};
    for (int column = 0; column < rates.size(); ++column) {
        rateGrid->addWidget(caption(rates[column].first, nullptr, GridPanel2), 0, column);
        rateGrid->addWidget(rates[column].second, 1, column);
    }
    // Stays hidden unless unlockEditing asks for the discount panel.
    GridPanel2->hide();

    ParcaliTus1 = new QPushButton(QStringLiteral("Sipariş ekle"), this);
    ParcaliTus1->setObjectName(QStringLiteral("ParcaliTus1"));
    ParcaliTus2 = new QPushButton(QStringLiteral("Vazgeç"), this);
    ParcaliTus2->setObjectName(QStringLiteral("ParcaliTus2"));
    // Enter belongs to the edits' own rules, never to a default button.
    for (QPushButton *button : {ParcaliTus1, ParcaliTus2}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(ParcaliTus1, &QPushButton::clicked, this, &Tstokayarinti::ParcaliTus1Click);
    connect(ParcaliTus2, &QPushButton::clicked, this, &Tstokayarinti::ParcaliTus2Click);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ParcaliTus1);
    buttons->addWidget(ParcaliTus2);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(info);
    layout->addWidget(pictureArea, 1);
    layout->addWidget(amounts);
    layout->addWidget(GridPanel2);
    layout->addLayout(buttons);

    // The spin box reports only acceptable values; its editor sees "0" and "" as well.
    if (auto *editor = adet->findChild<QLineEdit *>())
        connect(editor, &QLineEdit::textChanged, this, &Tstokayarinti::adetChange);
    // Enter in the quantity and price edits is handled in eventFilter; amount edits also
    // recalculate on key release there.
    adet->installEventFilter(this);
    for (AmountEdit *edit : amountEdits())
        edit->installEventFilter(this);
    adet->setFocus();
}

Tstokayarinti::~Tstokayarinti() = default;

// The eight edits whose key releases recalculate and whose typed text confirm commits.
QList<AmountEdit *> Tstokayarinti::amountEdits() const
{
    return {birimfiyat, indtutar,   kdvdahiltutar, geneltutar,
            edindirim1, edindirim2, edindirim3,    edindirim4};
}

void Tstokayarinti::unlockEditing(bool showDiscountPanel)
{
    // indtutar, kdvdahiltutar and geneltutar stay read-only, since Recalculate derives them.
    for (AmountEdit *edit : {birimfiyat, edindirim1, edindirim2, edindirim3, edindirim4})
        edit->setReadOnly(false);
    GridPanel2->setVisible(showDiscountPanel);
}

// Rates of 0 or less are skipped. Gross 200 with rates 10 and 5 gives 200-20=180 and then
// 180-9=171, so discount is 29 and net 171; quantity 2 makes netUnit 85.5. The discount is not
// rounded. A quantity of 0, or an infinite or NaN unit, gives netUnit 0.
LineAmounts Tstokayarinti::ComputeLine(double gross, double ind1, double ind2, double ind3,
                                       double ind4, int quantity)
{
    // Each rate applies to what the previous ones left.
    double x = gross;
    for (double rate : {ind1, ind2, ind3, ind4}) {
        if (rate > 0)
            x -= x * rate / 100;
    }
    LineAmounts line;
    line.discount = gross - x;
    line.net = Round2(x);
    const double unit = quantity != 0 ? line.net / quantity : 0;
    line.netUnit = std::isfinite(unit) ? Round2(unit) : 0;
    return line;
}

// Only a sum above 1 counts: rates 0.5 and 0.5 sum to exactly 1 and are not a discount.
bool Tstokayarinti::HasDiscount() const
{
    const double sum = amountOf(edindirim1) + amountOf(edindirim2) + amountOf(edindirim3)
                       + amountOf(edindirim4);
    // Rates are typed with two decimals; binary noise in their sum is not a discount.
    return sum > 1 + 1e-9;
}

int Tstokayarinti::quantityForAmounts() const
{
    bool ok = false;
    // Text that is not an integer, such as an empty editor, counts as the minimum, 1. A typed 0
    // parses and is used as it stands, giving zero amounts until the quantity is confirmed.
    const int quantity = QLocale().toInt(adet->cleanText(), &ok);
    return ok ? quantity : adet->minimum();
}

// The VAT-included unit comes from the rounded net unit. The total comes from that rounded
// VAT-included unit, not from the net total. netUnit 85.5 with kdvoran 20 gives 102.6, and
// quantity 2 gives 205.2.
void Tstokayarinti::Recalculate()
{
    const int quantity = quantityForAmounts();
    const double gross = amountOf(birimfiyat) * quantity;
    const LineAmounts line = ComputeLine(gross, amountOf(edindirim1), amountOf(edindirim2),
                                         amountOf(edindirim3), amountOf(edindirim4), quantity);
    indtutar->setValue(line.discount);
    kdvdahiltutar->setValue(Round2((1 + kdvoran / 100) * line.netUnit));
    geneltutar->setValue(Round2(kdvdahiltutar->value() * quantity));
}

void Tstokayarinti::FormShow()
{
    // Decided once: the rates the opener filled in, not what the user types later.
    const bool discounted = HasDiscount();
    // The discount amount and its caption are shown or hidden together.
    indirimoran->setVisible(discounted);
    indtutar->setVisible(discounted);
    Recalculate();
    // The picture address is built from the configured web root and stokno.
    AsyncResim1->setUrl(clientConfig().webRoot() + QStringLiteral("resimgoster.ashx?id=")
                        + QString::number(stokno));
}

void Tstokayarinti::FormActivate()
{
    adet->selectAll();
}

void Tstokayarinti::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_shown limits centring and FormShow to the first showing; later showings skip both.
    if (m_shown)
        return;
    m_shown = true;
    if (QScreen *screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    FormShow();
}

bool Tstokayarinti::event(QEvent *event)
{
    // Every activation of the window selects the quantity text.
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(event);
}

void Tstokayarinti::adetChange()
{
    Recalculate();
}

void Tstokayarinti::StripVat()
{
    // Divides the current price, typed or stored, by 1.2: 120 becomes 100.
    birimfiyat->setValue(amountOf(birimfiyat) / 1.2);
}

bool Tstokayarinti::adetKeyDown(QKeyEvent *key)
{
    // Enter in the quantity edit confirms and is consumed; other keys reach the spin box.
    if (!isEnter(key))
        return false;
    confirm();
    return true;
}

bool Tstokayarinti::birimfiyatKeyDown(QKeyEvent *key)
{
    // Enter in the price is swallowed, so it neither confirms nor reaches the edit. Its release
    // still recalculates.
    return isEnter(key);
}

bool Tstokayarinti::birimfiyatKeyUp(QKeyEvent *key)
{
    // Called for key releases in every amount edit, not just the price. Only F4 strips VAT and is
    // consumed; every release recalculates.
    const bool strip = key->key() == Qt::Key_F4;
    // Only where the price is the user's to set: for everyone else the server keeps the
    // distributor's price, and the dialog must show what will be ordered.
    if (strip && !birimfiyat->isReadOnly())
        StripVat();
    Recalculate();
    return strip;
}

bool Tstokayarinti::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Key presses are handled only for adet and birimfiyat; all other presses pass on.
        if (watched == adet)
            return adetKeyDown(key);
        if (watched == birimfiyat)
            return birimfiyatKeyDown(key);
    } else if (event->type() == QEvent::KeyRelease) {
        auto *edit = qobject_cast<AmountEdit *>(watched);
        if (edit && amountEdits().contains(edit))
            return birimfiyatKeyUp(static_cast<QKeyEvent *>(event));
    }
    return QDialog::eventFilter(watched, event);
}

void Tstokayarinti::ParcaliTus1Click()
{
    confirm();
}

void Tstokayarinti::ParcaliTus2Click()
{
    reject();
}

bool Tstokayarinti::takeQuantity()
{
    bool ok = false;
    // Typed 0 becomes 1, 20000 becomes 10000 and empty text becomes 1. The false result stops
    // confirm so the user sees the corrected amounts.
    const int typed = QLocale().toInt(adet->cleanText(), &ok);
    if (ok && typed >= adet->minimum() && typed <= adet->maximum())
        return true;
    // An empty, zero or out-of-range quantity would reach the server as such: show the
    // nearest valid one with its amounts and let the user confirm again.
    adet->setValue(qBound(adet->minimum(), ok ? typed : adet->minimum(), adet->maximum()));
    adet->selectAll();
    Recalculate();
    return false;
}

void Tstokayarinti::commitTypedAmounts()
{
    // The opener reads values; text typed into a still-focused edit is not one yet.
    for (AmountEdit *edit : amountEdits()) {
        double value = 0;
        // Only editable, modified edits whose text parses are committed; the others keep their
        // stored value.
        if (!edit->isReadOnly() && edit->isModified() && AmountEdit::parse(edit->text(), &value))
            edit->setValue(value);
    }
}

void Tstokayarinti::confirm()
{
    // The quantity is checked first, so an invalid one stops before anything is committed.
    // Recalculating after the commit makes the derived edits match the committed values before
    // accept.
    if (!takeQuantity())
        return;
    commitTypedAmounts();
    Recalculate();
    accept();
}
