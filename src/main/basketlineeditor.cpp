/*
 * Fills the stock detail dialog from a picked grid row or basket line, runs it modally, and sends
 * the accepted values to the server as a new or changed basket line. OpenFromGrid picks the path
 * by looking the stock up in the form's basket dataset (sepet). The three add entry points differ
 * only in which form dataset feeds addFrom and how its price labels read. Server calls go through
 * CallOnShared on the form's shared connection, and a result of 1 reloads the basket.
 */
#include "basketlineeditor.h"

#include "amountedit.h"
#include "animatedpicture.h"
#include "connectioncloser.h"
#include "datagrid.h"
#include "dialogs.h"
#include "openwithretry.h"
#include "proxim.h"
#include "stokayarintiu.h"
#include "spinedit.h"
#include "streamcopy.h"
#include "unit1.h"
#include "utils.h"

#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPixmap>

#include <cxxabi.h>
#include <stdexcept>
#include <typeinfo>

namespace {

// Gives a readable type name: the demangled name when __cxa_demangle reports status 0, otherwise
// the raw typeid name. The ABI call allocates the buffer with malloc, so it is released with free;
// free(nullptr) does nothing when demangling fails.
QString className(const std::exception &e)
{
    int status = 0;
    char *name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    const QString text = QString::fromLatin1(status == 0 && name ? name : typeid(e).name());
    std::free(name);
    return text;
}

// An absent field yields an empty string instead of throwing, so datasets with different columns
// can fill the same dialog.
QString text(const Dataset &ds, const char *field)
{
    const Field *f = ds.FindField(QLatin1String(field));
    return f ? f->AsString() : QString();
}

// Same tolerance for numbers: an absent field reads as 0.0.
double number(const Dataset &ds, const char *field)
{
    const Field *f = ds.FindField(QLatin1String(field));
    return f ? f->AsFloat() : 0.0;
}

}  // namespace

BasketLineEditor::BasketLineEditor(TForm1 &form, std::function<void()> waitForBasket)
    : m_form(form), m_waitForBasket(std::move(waitForBasket))
{
}

// Parsing uses the default QLocale, so the decimal separator follows the user's locale, for
// example "2,5" gives 2.5 under a Turkish locale. trimmed() drops surrounding spaces. An empty
// text or "abc" throws, and the message quotes the typed text.
double BasketLineEditor::quantityOf(const QString &text)
{
    bool ok = false;
    const double value = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        throw std::runtime_error(
            QStringLiteral("'%1' geçerli bir sayı değil").arg(text).toStdString());
    return value;
}

void BasketLineEditor::OpenFromGrid(DataGrid &grid, Dataset &dataset, Source source)
{
    // Inside RunReportingErrors, a throw from the quantity parse or a server call is reported
    // instead of escaping the grid's slot.
    RunReportingErrors([&] {
        const int record = grid.focusedRecord();
        if (record < 0 || !DataSetHasRows(dataset))
            return;
        // Waiting first keeps the basket lookup below from reading a half-filled basket.
        m_waitForBasket();
        // The stock number comes from the focused record by index. Locate then moves the dataset
        // cursor there, because addFrom reads every field from the current record.
        const int stokno =
            int(dataset.FieldByName(QStringLiteral("STOK_STOKNO")).intAt(record));
        dataset.Locate(QStringLiteral("STOK_STOKNO"), stokno);
        // An inactive basket is loaded once. If it is still inactive or has no STOKNO column, the
        // stock counts as not yet in the basket and a new line is added.
        if (!m_form.sepet.Active())
            m_form.LoadBasket();
        if (m_form.sepet.Active() && m_form.sepet.FindField(QStringLiteral("STOKNO"))
            && m_form.sepet.Locate(QStringLiteral("STOKNO"), stokno)) {
            // Already in the basket: the existing line, found by its SIRANO, is changed instead of
            // adding a second line for the same stock.
            ChangeBasketLine(m_form.sepet.FieldByName(QStringLiteral("SIRANO")).AsInteger());
            return;
        }
        switch (source) {
        case Source::StockList: AddFromStockList(stokno); break;
        case Source::NewItems: AddFromNewItems(stokno); break;
        case Source::Campaign: AddFromCampaign(stokno); break;
        }
    });
}

void BasketLineEditor::AddFromStockList(int stokno)
{
    addFrom(m_form.stok, Source::StockList, stokno);
}

void BasketLineEditor::AddFromNewItems(int stokno)
{
    addFrom(m_form.YENILER, Source::NewItems, stokno);
}

void BasketLineEditor::AddFromCampaign(int stokno)
{
    addFrom(m_form.kampstok, Source::Campaign, stokno);
}

void BasketLineEditor::addFrom(Dataset &row, Source source, int stokno)
{
    const bool fromStock = source == Source::StockList;
    // Only the stock-list source hands its stock number to the dialog; the other sources pass 0.
    Tstokayarinti dialog(&m_form, fromStock ? stokno : 0);
    LoadStockPicture(stokno, dialog.Image1);
    dialog.barkod->setText(text(row, "BARKOD"));
    dialog.adi->setText(text(row, "ADI"));
    dialog.marka->setText(text(row, "MARKA"));
    dialog.finishkod->setText(text(row, "FINISHKOD"));
    dialog.model->setText(text(row, "MODEL"));
    dialog.kdvoran = number(row, "KDV");

    const Field *kField = row.FindField(QStringLiteral("K"));
    // A missing K field and a null K both give k = 0, so kEmpty is what tells them apart from a
    // real 0.
    const bool kEmpty = !kField || kField->IsNull();
    const int k = kEmpty ? 0 : kField->AsInteger();
    const QString indirimYazi = text(row, "INDIRIMYAZI");
    // A stock-list row takes its price only with a known, non-negative campaign mark.
    const bool takesPrice = !fromStock || (!kEmpty && k >= 0);
    if (takesPrice) {
        dialog.birimfiyat->setValue(number(row, "FIYAT"));
        dialog.edindirim1->setValue(number(row, "IND1"));
        dialog.edindirim2->setValue(number(row, "IND2"));
        dialog.edindirim3->setValue(number(row, "IND3"));
        dialog.edindirim4->setValue(number(row, "IND4"));
    }
    switch (source) {
    case Source::StockList:
        dialog.Label2->setText(k > 0 ? QStringLiteral("Kampanyalı Fiyat:")
                                     : QStringLiteral("Fiyat:"));
        // For the stock list, K exactly 0 shows the discount text with a percent sign and K > 0
        // shows it as a campaign discount. An empty or negative K shows the bare label with no
        // text.
        if (!kEmpty && k == 0)
            dialog.indirimoran->setText(QStringLiteral("İndirim: %") + indirimYazi);
        else if (k > 0)
            dialog.indirimoran->setText(QStringLiteral("Kampanyalı ") + indirimYazi);
        else
            dialog.indirimoran->setText(QStringLiteral("İndirim:"));
        break;
    case Source::NewItems:
        dialog.Label2->setText(k > 0 ? QStringLiteral("Kampanyalı Fiyat:")
                                     : QStringLiteral("Fiyat:"));
        // New items have no empty case: any k ≤ 0, including a null K, takes the percent form.
        dialog.indirimoran->setText(k > 0 ? QStringLiteral("Kampanyalı ") + indirimYazi
                                          : QStringLiteral("İndirim:  % ") + indirimYazi);
        break;
    case Source::Campaign:
        dialog.Label2->setText(QStringLiteral("Kampanyalı Fiyat:"));
        dialog.indirimoran->setText(QStringLiteral("Kampanyalı ") + indirimYazi);
        break;
    }
    dialog.adet->setValue(1);
    const int tip = m_form.sbilgi.MusteriTipi();
    // Only user types 1 and 2 reach unlockEditing. Campaign lines pass false; the other sources
    // pass true.
    if (tip == 1 || tip == 2)
        dialog.unlockEditing(source != Source::Campaign);

    if (ExecModal(&dialog) != QDialog::Accepted)
        return;
    // The quantity is parsed only after acceptance; a malformed entry throws here, before anything
    // is sent.
    const double miktar = quantityOf(dialog.adet->text());
    BasketAdd(row, miktar, dialog.birimfiyat->value(), dialog.edindirim1->value(),
              dialog.edindirim2->value(), dialog.edindirim3->value(), dialog.edindirim4->value());
}

void BasketLineEditor::ChangeBasketLine(int sirano)
{
    RunReportingErrors([&] {
        Dataset &line = m_form.sepet;
        // A line that is no longer in the basket, for example after a reload, is skipped without a
        // message.
        if (!line.Locate(QStringLiteral("SIRANO"), sirano))
            return;
        // Unlike addFrom, the dialog gets no stock number, and the basket line's own columns
        // (STOKADI, BIRIMFIYAT, INDIRIMORANI1–4, MIKTAR) fill it.
        Tstokayarinti dialog(&m_form);
        LoadStockPicture(line.FieldByName(QStringLiteral("STOKNO")).AsInteger(), dialog.Image1);
        dialog.barkod->setText(text(line, "BARKOD"));
        dialog.adi->setText(text(line, "STOKADI"));
        dialog.marka->setText(text(line, "MARKA"));
        dialog.finishkod->setText(text(line, "FINISHKOD"));
        dialog.model->setText(text(line, "MODEL"));
        dialog.kdvoran = number(line, "KDV");
        dialog.birimfiyat->setValue(number(line, "BIRIMFIYAT"));
        dialog.edindirim1->setValue(number(line, "INDIRIMORANI1"));
        dialog.edindirim2->setValue(number(line, "INDIRIMORANI2"));
        dialog.edindirim3->setValue(number(line, "INDIRIMORANI3"));
        dialog.edindirim4->setValue(number(line, "INDIRIMORANI4"));
        dialog.Label2->setText(QStringLiteral("Fiyat:"));
        dialog.indirimoran->setText(QStringLiteral("İndirim:"));
        // MIKTAR is truncated for the integer spin edit, so 2.7 shows as 2.
        dialog.adet->setValue(int(number(line, "MIKTAR")));
        const int tip = m_form.sbilgi.MusteriTipi();
        if (tip == 1 || tip == 2)
            dialog.unlockEditing(true);
        if (ExecModal(&dialog) != QDialog::Accepted)
            return;
        const double miktar = quantityOf(dialog.adet->text());
        // The dialog may have reloaded nothing, but the cursor must be on the line again.
        line.Locate(QStringLiteral("SIRANO"), sirano);
        BasketUpdate(sirano, miktar, dialog.birimfiyat->value());
        // This reload runs whatever the server returned, in addition to the one BasketUpdate does
        // on a result of 1.
        m_form.LoadBasket();
    });
}

void BasketLineEditor::BasketAdd(Dataset &source, double miktar, double fiyat, double ind1,
                                 double ind2, double ind3, double ind4)
{
    const TSonucBilgisi &session = m_form.sbilgi;
    int result = 0;
    // Stock number, barcode, name, VAT and K come from the source's current record; VAT and K are
    // truncated to int. Customer number and Sirano come from the session. result stays 0 if the
    // lambda never runs, and then nothing is reloaded.
    CallOnShared(m_form.bagc, session, [&](TServerMethods1Client &proxy, TSonucBilgisi *copy) {
        result = proxy.SepetEkle2(copy, session.CARINO(),
                                  source.FieldByName(QStringLiteral("STOK_STOKNO")).AsInteger(),
                                  text(source, "BARKOD"), text(source, "ADI"), miktar,
                                  int(number(source, "KDV")), fiyat, ind1, session.Sirano(),
                                  int(number(source, "K")), ind2, ind3, ind4);
    });
    if (result == 1)
        m_form.LoadBasket();
}

void BasketLineEditor::BasketUpdate(int sirano, double miktar, double fiyat)
{
    const Dataset &line = m_form.sepet;
    const TSonucBilgisi &session = m_form.sbilgi;
    int result = 0;
    // Barcode, name, VAT and discount rates 1–4 are read from the basket's current record, which
    // ChangeBasketLine has just relocated to sirano. Only the quantity and unit price come from
    // the dialog; the third argument is a fixed 0.
    CallOnShared(m_form.bagc, session, [&](TServerMethods1Client &proxy, TSonucBilgisi *copy) {
        result = proxy.SepetGuncelle2(copy, session.CARINO(), 0, text(line, "BARKOD"),
                                      text(line, "STOKADI"), miktar, int(number(line, "KDV")),
                                      fiyat, number(line, "INDIRIMORANI1"), session.Sirano(),
                                      sirano, number(line, "INDIRIMORANI2"),
                                      number(line, "INDIRIMORANI3"),
                                      number(line, "INDIRIMORANI4"));
    });
    if (result == 1)
        m_form.LoadBasket();
}

void BasketLineEditor::LoadStockPicture(int stokno, AnimatedPicture *image)
{
    // The picture gets one open attempt; if it fails, the dialog opens without a picture and
    // without a message.
    if (!OpenWithRetry(m_form.bagc, 1))
        return;
    try {
        ConnectionCloser closer(m_form.bagc);
        TServerMethods1Client proxy(m_form.bagc.DBXConnection());
        qint64 boy = 0;
        QIODevice *stream = proxy.ResimVer5(stokno, boy);
        // The picture is replaced only when the stream copy produced bytes that decode as JPEG;
        // otherwise the dialog keeps its current image.
        if (const std::optional<QByteArray> bytes = copyStreamResult(stream, boy)) {
            if (!QImage::fromData(*bytes, "JPEG").isNull())
                image->setData(*bytes);
        }
    } catch (const std::exception &e) {
        // Errors are shown as "Type: message" and then swallowed, so a failed picture never keeps
        // the dialog from opening.
        ShowMessage(className(e) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}
