// Orders, back orders, account documents, reports, customer selection and mail.
#include "distributorservice.h"

#include "answerfields.h"
#include "baglantiu.h"
#include "mailmessage.h"
#include "mobilstokunit.h"
#include "numberformat.h"
#include "pdfdocuments.h"
#include "pricing.h"
#include "searchtext.h"
#include "serviceerror.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

// The change dialog's new balance runs from 1 to 1000.
constexpr int kLargestRaisedBalance = 1000;

// Formats a money amount with kAmountFormat under Turkish conventions, for report cells, PDF
// header lines and the overdue warning.
QString amount(double v)
{
    // A function-local static is built once, on first use, and C++ guarantees that this first
    // initialisation happens only once even when several threads call at the same time.
    static const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    return FormatFloat(kAmountFormat, v, turkish);
}

// Turns a stored day number into the day.month.year text the reports print.
QString dayText(double day)
{
    return dayNumberToDate(day).toString(QStringLiteral("dd.MM.yyyy"));
}

// The mail text arrives as the memo's lines joined with ','; a line holding a blank, a
// control character, a comma or a quote is quoted, with inner quotes doubled.
QStringList splitMemoLines(const QString &text)
{
    // Splits on unquoted commas only. A quote opens a quoted run anywhere in the text; inside it a
    // doubled quote yields one quote and a single quote closes the run. Example: one,"two,
    // three","say ""hi""" gives one, then two, three, then say "hi".
    QStringList lines;
    QString current;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    current.append(c);
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                current.append(c);
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            lines.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    // Empty text gives no lines at all, while a trailing comma keeps its empty last line: "a,"
    // gives "a" and "".
    if (!current.isEmpty() || !lines.isEmpty())
        lines.append(current);
    return lines;
}


}  // namespace

// --- orders and back orders ------------------------------------------------------------------

DatasetPtr DistributorService::OncekiSiparisler(int caller, int carino)
{
    // An unknown account number is refused as such before the caller's right to it is checked.
    requireAccount(carino);
    callerFor(caller, carino);
    return m_storage.orders(carino);
}

DatasetPtr DistributorService::SiparisAyrintisi2(int caller, int carino, int idnosu)
{
    callerFor(caller, carino);
    const auto footer = m_storage.orderFooter(idnosu);
    // The footer's account must equal carino, so the number of another account's order gets the
    // same "not found" answer as a missing one.
    if (!footer || footer->accountId != carino)
        throw ServiceError(QStringLiteral("Sipariş bulunamadı: %1").arg(idnosu));
    return m_storage.orderLines(idnosu);
}

std::unique_ptr<TSiparisDipAyrinti> DistributorService::SiparisAytintisiDip(int caller,
                                                                           int /*carino*/,
                                                                           int siranosu)
{
    // The order decides whose footer it is, whatever account number came with it; another
    // account's order reads as an unknown one (an empty footer).
    const Actor actor = signedIn(caller);
    // The object is built empty up front, so an unknown order and another account's order both
    // answer with an empty footer rather than an error.
    auto out = std::make_unique<TSiparisDipAyrinti>();
    const auto f = m_storage.orderFooter(siranosu);
    if (f && mayActFor(actor, f->accountId)) {
        out->SetSizinMesaj(f->customerNote);
        out->SetDurumu(f->status);
        out->SetVeren(f->user);
        out->SetKargo(f->cargoCompany);
        out->SetBizimMesaj(f->distributorNote);
        out->SetTeslimCinsi(f->delivery);
        out->SetKargoCinsi(f->cargoType);
        out->SetSaticiNotu(f->repNote);
    }
    return out;
}

DatasetPtr DistributorService::BakiyelerVer2(int caller, int carino)
{
    // Sign-in is checked even for carino 0, which answers an empty dataset shaped like the
    // order-line answer instead of looking up an account.
    signedIn(caller);
    if (carino == 0)
        return AnswerFields::emptyAnswer(AnswerFields::orderLineFields());
    requireAccount(carino);
    callerFor(caller, carino);
    return m_storage.backOrders(carino);
}

OrderLineRecord DistributorService::ownBackOrderLine(const Actor &, int carino,
                                                     int sepetsirano, int siparissirano) const
{
    // The line must belong to carino and, when sepetsirano is non-zero, to that basket line; a
    // zero sepetsirano skips the basket check.
    const auto line = m_storage.orderLine(siparissirano);
    if (!line || line->accountId != carino
        || (sepetsirano != 0 && line->basketLineId != sepetsirano))
        throw ServiceError(QStringLiteral("Bakiye satırı bulunamadı: %1").arg(siparissirano));
    // A balance deleted or delivered meanwhile (another window, another user) stays so.
    if (line->open <= 0)
        throw ServiceError(QStringLiteral("Bu siparişin açık bakiyesi kalmadı."));
    return *line;
}

int DistributorService::BakiyeDuzenle(const TSonucBilgisi *k, int /*stokno*/, int sepetsirano,
                                      int siparissirano, double, double, const QString &)
{
    // A null record gives carino 0, and actingFor decides whether that caller may act; the
    // quantities and barcode the client sends are not used.
    const int carino = k ? k->CARINO() : 0;
    const Actor actor = actingFor(k, carino);
    // Read, check and write run in one storage transaction, so the open quantity ownBackOrderLine
    // checked is the one overwritten. Setting it to 0 closes the back order, and a second call
    // then fails with the no-balance error.
    m_storage.transaction([&] {
        OrderLineRecord line = ownBackOrderLine(actor, carino, sepetsirano, siparissirano);
        line.open = 0;
        m_storage.updateOrderLine(line);
    });
    return 1;
}

int DistributorService::BakiyeDegistir(const TSonucBilgisi *k, int /*stokno*/, int sepetsirano,
                                       int siparissirano, double, double Bakiye,
                                       const QString &)
{
    const int carino = k ? k->CARINO() : 0;
    const Actor actor = actingFor(k, carino);
    // Zero, negative, NaN and infinite balances are refused before the line is read.
    if (!std::isfinite(Bakiye) || Bakiye <= 0)
        throw ServiceError(QStringLiteral("Geçersiz bakiye miktarı."));
    m_storage.transaction([&] {
        OrderLineRecord line = ownBackOrderLine(actor, carino, sepetsirano, siparissirano);
        // Only a raise changes the amounts. Example: quantity 10 with 4 open and a new balance of
        // 6 gives quantity 12, and Pricing recomputes the line with the same unit price, VAT and
        // discounts. Lowering to 2 keeps quantity 10 and sets only open to 2.
        if (Bakiye > line.open) {
            // A raise orders more of the line: its quantity and amounts grow with it, up
            // to the largest balance the change dialog offers.
            if (Bakiye > kLargestRaisedBalance)
                throw ServiceError(QStringLiteral("Yeni bakiye en çok %1 olabilir.")
                                       .arg(kLargestRaisedBalance));
            line.amounts = Pricing::line(line.amounts.quantity + (Bakiye - line.open),
                                         line.amounts.unitPrice, line.amounts.vat,
                                         line.amounts.discounts);
        }
        // Both a raise and a lowering end with open set to the requested balance.
        line.open = Bakiye;
        m_storage.updateOrderLine(line);
    });
    return 1;
}

int DistributorService::BakiyeFiyatDegistir(const TSonucBilgisi *k, int /*stokno*/,
                                            int sepetsirano, int siparissirano, double, double,
                                            const QString &, double fiyat, double ind)
{
    const int carino = k ? k->CARINO() : 0;
    const Actor actor = actingFor(k, carino);
    // Only role 2 may change prices; role 1 counts as a representative in isRep but is refused
    // here.
    if (actor.user.role != 2)
        throw ServiceError(QStringLiteral("Fiyat değiştirme yetkiniz yok."));
    // The price must be finite and not negative, and the discount a percentage from 0 to 100.
    if (!std::isfinite(fiyat) || fiyat < 0 || !std::isfinite(ind) || ind < 0 || ind > 100)
        throw ServiceError(QStringLiteral("Geçersiz fiyat veya iskonto."));
    m_storage.transaction([&] {
        OrderLineRecord line = ownBackOrderLine(actor, carino, sepetsirano, siparissirano);
        // Only the first discount is replaced. The other three, the quantity, the VAT and the open
        // balance stay, and Pricing recomputes the line from them with the new unit price.
        std::array<double, 4> discounts = line.amounts.discounts;
        discounts[0] = ind;
        line.amounts = Pricing::line(line.amounts.quantity, fiyat, line.amounts.vat, discounts);
        m_storage.updateOrderLine(line);
    });
    return 1;
}

DatasetPtr DistributorService::TumSiparislerVer(int caller, int carino, int stokno)
{
    requireAccount(carino);
    callerFor(caller, carino);
    // Stock 0 skips the stock check and is passed to storage as it is.
    if (stokno != 0)
        requireStock(stokno);
    return m_storage.orderLinesOfStock(carino, stokno);
}

DatasetPtr DistributorService::StokHareketVer(int caller, int carino, int stokno)
{
    requireAccount(carino);
    callerFor(caller, carino);
    requireStock(stokno);
    return m_storage.stockMovements(carino, stokno);
}

// --- account statement and documents ---------------------------------------------------------

DatasetPtr DistributorService::CariEkstreVer(int caller, int carino)
{
    requireAccount(carino);
    callerFor(caller, carino);
    return m_storage.statement(carino);
}

DatasetPtr DistributorService::FaturaGetir(int caller, int carino, int idnosu)
{
    // The lines are looked up by account and invoice number together, so another account's invoice
    // gives no rows and is reported as not found.
    callerFor(caller, carino);
    auto lines = m_storage.invoiceLines(carino, idnosu);
    if (lines->RecordCount() == 0)
        throw ServiceError(QStringLiteral("Fatura bulunamadı: %1").arg(idnosu));
    return lines;
}

DatasetPtr DistributorService::FaturaAltGetir(int caller, int idnosu)
{
    const Actor actor = signedIn(caller);
    // Exactly one totals row is expected. No row, or an invoice whose owning account the caller
    // may not act for, reads as not found.
    auto totals = m_storage.invoiceTotals(idnosu);
    // Another account's invoice reads as an unknown one.
    if (totals->RecordCount() != 1
        || !mayActFor(actor, m_storage.ownerAccount(Storage::Owned::Invoice, idnosu)))
        throw ServiceError(QStringLiteral("Fatura bulunamadı: %1").arg(idnosu));
    return totals;
}

DatasetPtr DistributorService::Tahsilat(int caller, int idnosu)
{
    const Actor actor = signedIn(caller);
    // Collections are fetched by id alone; the owner check that follows decides whether the caller
    // sees them.
    auto rows = m_storage.collection(idnosu);
    if (rows->RecordCount() == 0
        || !mayActFor(actor, m_storage.ownerAccount(Storage::Owned::Collection, idnosu)))
        throw ServiceError(QStringLiteral("Tahsilat bulunamadı: %1").arg(idnosu));
    return rows;
}

int DistributorService::SanalposSiranoVer(int caller, int idnosu)
{
    const Actor actor = signedIn(caller);
    // A refused caller gets 0, the same answer as for a collection without a receipt, so the
    // answer does not show whose the collection is.
    if (!mayActFor(actor, m_storage.ownerAccount(Storage::Owned::Collection, idnosu)))
        return 0;  // as for a collection without a receipt
    return m_storage.receiptNumber(idnosu);
}

QByteArray DistributorService::SAnalPosPdfVer(int caller, int sirano)
{
    const Actor actor = signedIn(caller);
    // As with the receipt number, a refused caller cannot tell another account's receipt from a
    // missing one.
    if (!mayActFor(actor, m_storage.ownerAccount(Storage::Owned::Receipt, sirano)))
        return QByteArray();  // as for an unknown receipt
    return m_storage.receipt(sirano);
}

QString DistributorService::CariDurumVer(int caller, int carino)
{
    requireAccount(carino);
    callerFor(caller, carino);
    // The balance is debits minus credits over all statement entries, rounded to two places.
    // Example: debits 1500 and credits 265.5 give "1234.50"; QString::number with 'f' writes '.'
    // and no thousands separator, whatever the locale.
    double balance = 0;
    for (const StatementEntryRecord &e : m_storage.statementEntries(carino))
        balance += e.debit - e.credit;
    // Goes unencoded into the payment page's address: digits, '.' and '-' only.
    return QString::number(Pricing::round2(balance), 'f', 2);
}

double DistributorService::overdueAmount(int carino, double today)
{
    // Throws for an unknown account before any entries are read.
    const AccountRecord account = requireAccount(carino);
    const auto entries = m_storage.statementEntries(carino);
    // All credits are pooled first and then spent on debits in the order statementEntries returns
    // them, so payments settle the debits listed first, whatever the payments' own dates.
    double credits = 0;
    for (const StatementEntryRecord &e : entries)
        credits += e.credit;
    double overdue = 0;
    for (const StatementEntryRecord &e : entries) {
        if (e.debit <= 0)
            continue;
        const double covered = std::min(credits, e.debit);
        credits -= covered;
        // Example: debits of 100 on day 10 and 50 on day 40, credits of 120, a 30-day term and
        // today day 75. The first debit is fully covered; the second keeps 30 uncovered and falls
        // due on day 70, so 30 is overdue. With today day 45 nothing is.
        if (e.date + account.dueDays < today)
            overdue += e.debit - covered;
    }
    return Pricing::round2(overdue);
}

QString DistributorService::CariVadeGunGecmismiBul(int caller, int carino)
{
    requireAccount(carino);
    callerFor(caller, carino);
    const double overdue = overdueAmount(carino, dateToDayNumber(QDate::currentDate()));
    // No overdue amount gives an empty string, so no warning text is sent.
    if (overdue <= 0)
        return QString();
    return QStringLiteral("Vadesi geçmiş %1 TL bakiyeniz bulunmaktadır !").arg(amount(overdue));
}

// --- reports ------------------------------------------------------------------------------------

DatasetPtr DistributorService::RaporAlinanSiparisler(const TSonucBilgisi *bilgi, double tarih1,
                                                     double tarih2)
{
    const Actor actor = authenticate(bilgi);
    // isRep admits roles 1 and 2; the user's repId selects whose orders are listed.
    if (!actor.isRep())
        throw ServiceError(QStringLiteral("Bu rapor yalnızca satış temsilcileri içindir."));
    return m_storage.ordersTaken(actor.user.repId, tarih1, tarih2);
}

DatasetPtr DistributorService::RaporEnCokSatilanStoklar(const TSonucBilgisi *bilgi,
                                                        double tarih1, double tarih2)
{
    const Actor actor = authenticate(bilgi);
    if (!actor.isRep())
        throw ServiceError(QStringLiteral("Bu rapor yalnızca satış temsilcileri içindir."));
    return m_storage.stocksSold(actor.user.repId, tarih1, tarih2);
}

QByteArray DistributorService::RaporGetir(int caller, int raporno, int /*bolum*/, int idno,
                                          int carino, const QString &saticiadi, double tarih1,
                                          double tarih2)
{
    // The reports are the signed-in user's; idno only names that user.
    const Actor actor = signedIn(caller);
    // idno must equal the signed-in user's own id, so it can never name another user.
    if (idno != actor.user.id)
        throw ServiceError(QStringLiteral("Bu rapor için yetkiniz yok."));
    if (raporno != 6 && raporno != 7)
        throw ServiceError(QStringLiteral("Rapor bulunamadı: %1").arg(raporno));
    // The two dates may come in either order; from and to are the earlier and the later of them.
    const double from = std::min(tarih1, tarih2);
    const double to = std::max(tarih1, tarih2);

    // Report 6 without an account is the representative's summary over every account of its repId,
    // one row per account.
    if (raporno == 6 && carino == 0) {
        if (!actor.isRep())
            throw ServiceError(QStringLiteral("Bu rapor yalnızca satış temsilcileri içindir."));
        PdfDocuments::Table table;
        table.headers = {QStringLiteral("Cari Kod"), QStringLiteral("Cari Adı"),
                         QStringLiteral("Vade (Gün)"), QStringLiteral("Bakiye"),
                         QStringLiteral("Vadesi Geçen")};
        table.rightAligned = {2, 3, 4};
        double total = 0, totalOverdue = 0;
        for (const AccountRecord &a : m_storage.accountsOfRep(actor.user.repId)) {
            double balance = 0;
            // Entries dated before to + 1 count, so the whole chosen day is included and not just
            // its start.
            for (const StatementEntryRecord &e : m_storage.statementEntries(a.id))
                if (e.date < to + 1)
                    balance += e.debit - e.credit;
            // The overdue column is worked out as of the report's end date, not today.
            const double overdue = overdueAmount(a.id, to);
            total += balance;
            totalOverdue += overdue;
            table.rows.append({a.code, a.name, QString::number(a.dueDays), amount(balance),
                               amount(overdue)});
        }
        const auto rep = m_storage.salesRep(actor.user.repId);
        // The representative's stored name is preferred; the client's saticiadi is printed only
        // when no rep record is found.
        return PdfDocuments::write(
            QStringLiteral("Cari Toplu Alacak Vadeleri"),
            {{QStringLiteral("Temsilci:"), rep ? rep->name : saticiadi},
             {QStringLiteral("Tarih:"), dayText(to)},
             {QStringLiteral("Toplam Bakiye:"), amount(total)},
             {QStringLiteral("Vadesi Geçen:"), amount(totalOverdue)}},
            table);
    }

    // Report 7, and report 6 for a single account, need the caller's right to act for that
    // account; this check runs before the account is looked up.
    if (!mayActFor(actor, carino))
        throw ServiceError(
            QStringLiteral("Bu cari adına işlem yetkiniz yok (cari %1).").arg(carino));
    const AccountRecord account = requireAccount(carino);
    const auto entries = m_storage.statementEntries(carino);
    PdfDocuments::Table table;
    table.headers = {QStringLiteral("Tarih"), QStringLiteral("Tür"), QStringLiteral("Evrak"),
                     QStringLiteral("Borç"), QStringLiteral("Alacak"), QStringLiteral("Bakiye")};
    table.rightAligned = {3, 4, 5};
    double balance = 0, debit = 0, credit = 0;
    // Report 6 shows the account up to the chosen day, report 7 the chosen period.
    const double first = raporno == 6 ? -1e9 : from;
    for (const StatementEntryRecord &e : entries) {
        // The loop stops at the first entry after the chosen day, so entries listed after it are
        // not read.
        if (e.date >= to + 1)
            break;
        // The running balance adds every entry before the break, including those before first that
        // get no row. Example: in a report 7 starting on day 100, the first row's balance already
        // holds all earlier days.
        balance += e.debit - e.credit;
        if (e.date < first)
            continue;
        debit += e.debit;
        credit += e.credit;
        table.rows.append({dayText(e.date), e.kind, e.document, amount(e.debit),
                           amount(e.credit), amount(balance)});
    }
    QVector<QPair<QString, QString>> info{
        {QStringLiteral("Cari:"), account.code + QStringLiteral(" ") + account.name},
        {QStringLiteral("Temsilci:"), saticiadi},
        {QStringLiteral("Dönem:"), raporno == 6 ? dayText(to)
                                                : dayText(from) + QStringLiteral(" - ")
                                                      + dayText(to)},
        {QStringLiteral("Toplam Borç:"), amount(debit)},
        {QStringLiteral("Toplam Alacak:"), amount(credit)},
        {QStringLiteral("Bakiye:"), amount(balance)}};
    // Only report 6 adds the overdue line, worked out as of the end date.
    if (raporno == 6)
        info.append({QStringLiteral("Vadesi Geçen:"), amount(overdueAmount(carino, to))});
    return PdfDocuments::write(raporno == 6 ? QStringLiteral("Cari Özeti")
                                            : QStringLiteral("Cari Alış Satış Tablosu"),
                               info, table);
}

// --- customer selection -----------------------------------------------------------------------

DatasetPtr DistributorService::CariAra(const TSonucBilgisi *bil, const QString &aranan)
{
    const Actor actor = authenticate(bil);
    if (!actor.isRep())
        throw ServiceError(QStringLiteral("Cari seçimi yalnızca satış temsilcileri içindir."));
    // The search text is split into words by SearchText::words, and the list is limited to the
    // representative's own customers.
    return m_storage.customerList(actor.user.repId, SearchText::words(aranan), 0);
}

DatasetPtr DistributorService::CariSepetVer(const TSonucBilgisi *bil, int n)
{
    const Actor actor = authenticate(bil);
    if (!actor.isRep())
        throw ServiceError(QStringLiteral("Cari seçimi yalnızca satış temsilcileri içindir."));
    // n must be a status code from 1 to 7; anything else throws before storage is asked.
    if (n < 1 || n > 7)
        throw ServiceError(QStringLiteral("Geçersiz durum kodu: %1").arg(n));
    return m_storage.customerList(actor.user.repId, {}, n);
}

int DistributorService::SepetSayisi(const TSonucBilgisi *bil)
{
    const Actor actor = authenticate(bil);
    // A non-representative gets 0 rather than an error.
    return actor.isRep() ? m_storage.basketAccounts(actor.user.repId) : 0;
}

std::unique_ptr<TTusSonuclari> DistributorService::TusSonuclariVer(const TSonucBilgisi *bil)
{
    const Actor actor = authenticate(bil);
    auto out = std::make_unique<TTusSonuclari>();
    // A non-representative gets the object as constructed, with no counts set.
    if (!actor.isRep())
        return out;
    const StatusCounts c = m_storage.statusCounts(actor.user.repId);
    out->SetAlindi(c.received);
    out->SetOnaylandi(c.approved);
    out->SetGoruldu(c.seen);
    out->SetParcaliHazirlandi(c.partlyPrepared);
    out->SetHazirlandi(c.prepared);
    out->SetSevkEdildi(c.shipped);
    return out;
}

// --- requests and mail --------------------------------------------------------------------------

std::unique_ptr<TMobilCariBilgisi> DistributorService::MobilCariBilgisiGetir(int caller,
                                                                            int /*sirano*/,
                                                                            const QString &idsi)
{
    const Actor actor = signedIn(caller);
    auto out = std::make_unique<TMobilCariBilgisi>();
    // The normalized machine id is echoed back even when nothing else is filled in.
    const QString machine = normalizeMachineId(idsi);
    out->SetBILGISAYARID(machine);
    // An empty id skips the lookup. A machine that belongs to no user, or to another user, answers
    // with only the machine id set.
    const auto user = machine.isEmpty() ? std::nullopt : m_storage.userByMachine(machine);
    // Only the signed-in user's own record, and never the password.
    if (!user || user->id != actor.user.id)
        return out;
    out->SetKULLANICIADI(user->name);
    out->SetMAIL(user->mail);
    const auto account = m_storage.account(user->accountId);
    if (!account)
        return out;
    out->SetCARINO(account->id);
    out->SetCARIKOD(account->code);
    out->SetCARIADI(account->name);
    out->SetADRES1(account->address1);
    out->SetADRES2(account->address2);
    out->SetILCE(account->district);
    out->SetSEHIR(account->city);
    out->SetULKE(account->country);
    out->SetTEL1(account->tel1);
    out->SetTEL2(account->tel2);
    out->SetGSM(account->gsm);
    out->SetFAX1(account->fax1);
    out->SetFAX2(account->fax2);
    out->SetEMAIL(account->email);
    out->SetVERGIDAIRESI(account->taxOffice);
    out->SetVERGINO(account->taxNumber);
    out->SetYETKILI(account->contact);
    out->SetOzelKod(account->specialCode);
    out->SetAnaGrup(account->mainGroup);
    out->SetAltGrup(account->subGroup);
    // The totals span every statement entry of the account, with no date limit. The balance is
    // debit minus credit, and each value is rounded to two places.
    double debit = 0, credit = 0;
    for (const StatementEntryRecord &e : m_storage.statementEntries(account->id)) {
        debit += e.debit;
        credit += e.credit;
    }
    out->SetTLBORC(Pricing::round2(debit));
    out->SetTLALACAK(Pricing::round2(credit));
    out->SetTLBAKIYE(Pricing::round2(debit - credit));
    // The representative fields stay unset when the account's repId names no rep.
    if (const auto rep = m_storage.salesRep(account->repId)) {
        out->SetSATICIADI(rep->name);
        out->SetSATICITELEFON(rep->phone);
        out->SetSATICIMAIL(rep->mail);
    }
    return out;
}

int DistributorService::storeMail(const QString &kind, const MailFields &f,
                                  const QStringList &lines)
{
    // Sender and recipient are the server's own; what the dealer typed is only offered as
    // the address to answer to.
    MailMessage mail;
    // Sender and recipient come from settings with built-in defaults and are trimmed. Both must
    // pass Mime::isPlainAddress, or the mail is refused before anything is written.
    mail.from = m_storage.setting(QStringLiteral("mail_from"), QStringLiteral("b2b@telvin.example"))
                    .trimmed();
    mail.to = m_storage.setting(QStringLiteral("mail_to"), QStringLiteral("siparis@telvin.example"))
                  .trimmed();
    mail.replyTo = f.mail.trimmed();
    mail.subject = Mime::oneLine(f.baslik).trimmed();
    // The machine id is stored normalized, the same form mailRefused matched against the user.
    mail.machine = normalizeMachineId(f.idsi);
    mail.body = lines.join(QLatin1Char('\n'));
    mail.date = QDateTime::currentDateTime();
    if (!Mime::isPlainAddress(mail.from) || !Mime::isPlainAddress(mail.to))
        throw ServiceError(QStringLiteral("Sunucunun mail adresleri geçersiz."));
    const QByteArray eml = Mime::compose(mail);

    QString path;
    // With no outbox directory, no file is written and the record keeps an empty path, but the
    // mail is still stored through insertMail.
    if (!m_options.outboxDir.isEmpty()) {
        QDir().mkpath(m_options.outboxDir);
        // The name joins the local send time, to the second, with 12 characters of a random UUID,
        // so two mails sent in the same second get different names.
        path = QDir(m_options.outboxDir)
                   .filePath(mail.date.toString(QStringLiteral("yyyyMMdd-HHmmss-"))
                             + QUuid::createUuid().toString(QUuid::Id128).left(12)
                             + QStringLiteral(".eml"));
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves no partial .eml and throws instead.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(eml) != eml.size() || !file.commit())
            throw ServiceError(QStringLiteral("Mail kaydedilemedi: %1").arg(path));
    }
    MailRecord record;
    record.created = dateTimeToDayNumber(mail.date);
    record.kind = kind;
    record.machine = mail.machine;
    record.subject = mail.subject;
    record.sender = mail.from;
    record.recipient = mail.to;
    record.body = mail.body;
    record.emlPath = path;
    record.message = eml;
    // Answers whatever insertMail returns for the new record.
    return m_storage.insertMail(record);
}

bool DistributorService::mailRefused(int caller, const MailFields &f)
{
    // Mails come from the signed-in user's own machine only.
    const Actor actor = signedIn(caller);
    // The machine id must belong to the signed-in user. An empty or unknown machine, or another
    // user's, throws rather than answering 0.
    const QString machine = normalizeMachineId(f.idsi);
    const auto user = machine.isEmpty() ? std::nullopt : m_storage.userByMachine(machine);
    if (!user || user->id != actor.user.id)
        throw ServiceError(QStringLiteral("Mail yalnızca oturum açılan bilgisayardan "
                                          "gönderilebilir."));
    // The address becomes a header; a line break in it would add headers of its own. (The
    // subject is folded onto one line when the mail is composed.)
    for (const QChar c : f.mail)
        if (c.category() == QChar::Other_Control)
            return true;
    // Reached only when no character of the address falls in QChar::Other_Control, the category
    // that holds CR, LF and tab.
    return false;
}

int DistributorService::MailGonserCari(int caller, const MailFields &f)
{
    // A refused address answers 0 and nothing is stored; a wrong machine has already thrown.
    if (mailRefused(caller, f))
        return 0;
    const QVector<QPair<QString, const QString *>> required{
        {QStringLiteral("Firma Adı"), &f.firmaadi}, {QStringLiteral("Adres"), &f.adres1},
        {QStringLiteral("İlçe"), &f.ilce}, {QStringLiteral("Şehir"), &f.sehir},
        {QStringLiteral("Telefon"), &f.telefon}, {QStringLiteral("Yetkili"), &f.yetkili},
        {QStringLiteral("Kullanıcı Adı"), &f.kullaniciadi},
        {QStringLiteral("Şifre"), &f.sifre}, {QStringLiteral("Mail"), &f.mail}};
    // A field holding only blanks counts as empty, and the first empty one in the listed order is
    // named in the error.
    for (const auto &r : required)
        if (r.second->trimmed().isEmpty())
            throw ServiceError(QStringLiteral("Zorunlu alan boş: %1").arg(r.first));
    // One line per field; the password goes as typed, blanks included.
    const auto line = [](const QString &text) { return Mime::oneLine(text).trimmed(); };
    const QStringList lines{
        QStringLiteral("Bilgisayar: ") + normalizeMachineId(f.idsi),
        QStringLiteral("Firma Adı: ") + line(f.firmaadi),
        QStringLiteral("Adres: ") + line(f.adres1) + QLatin1Char(' ') + line(f.adres2),
        QStringLiteral("İlçe/Şehir: ") + line(f.ilce) + QLatin1Char('/') + line(f.sehir),
        QStringLiteral("Telefon: ") + line(f.telefon),
        QStringLiteral("Fax: ") + line(f.fax),
        QStringLiteral("Vergi Dairesi/No: ") + line(f.vd) + QLatin1Char('/') + line(f.vn),
        QStringLiteral("Yetkili: ") + line(f.yetkili),
        QStringLiteral("Kullanıcı Adı: ") + line(f.kullaniciadi),
        QStringLiteral("İstenen Şifre: ") + Mime::oneLine(f.sifre),
        QStringLiteral("Mail: ") + line(f.mail),
        QStringLiteral("Kargo/Ambar: ") + line(f.kargoambar)};
    // The record is stored with kind "sifre"; the plain mail uses "mail" and the web request uses
    // "web".
    return storeMail(QStringLiteral("sifre"), f, lines);
}

int DistributorService::MailGonserCariNormal(int caller, const MailFields &f)
{
    if (mailRefused(caller, f))
        return 0;
    // Only the subject is required here; the other header lines may be empty.
    if (f.baslik.trimmed().isEmpty())
        throw ServiceError(QStringLiteral("Zorunlu alan boş: Konu"));
    QStringList lines{QStringLiteral("Firma: ") + f.firmaadi.trimmed(),
                      QStringLiteral("Kullanıcı: ") + f.kullaniciadi.trimmed(),
                      QStringLiteral("Telefon: ") + f.telefon.trimmed(),
                      QStringLiteral("Mail: ") + f.mail.trimmed(), QString()};
    // An empty line separates the header lines from the memo, whose lines come from
    // splitMemoLines.
    lines += splitMemoLines(f.konu);
    return storeMail(QStringLiteral("mail"), f, lines);
}

int DistributorService::WebIstegiKaydet(int carino, const QString &kullanici, const QString &id,
                                        const QString &adSoyad, const QString &telefon,
                                        const QString &mesaj)
{
    // Name and phone must hold more than blanks. The account, user and machine are taken as given,
    // with no signed-in caller.
    if (adSoyad.trimmed().isEmpty() || telefon.trimmed().isEmpty())
        throw ServiceError(QStringLiteral("Ad Soyad ve Telefon zorunludur."));
    // Only idsi and baslik are set, so the stored mail has no reply-to address and its subject is
    // always "Web İsteği".
    MailFields f;
    f.idsi = id;
    f.baslik = QStringLiteral("Web İsteği");
    QStringList lines{QStringLiteral("Bilgisayar: ") + normalizeMachineId(id),
                      QStringLiteral("Cari No: ") + QString::number(carino),
                      QStringLiteral("Kullanıcı: ") + kullanici.trimmed(),
                      QStringLiteral("Ad Soyad: ") + adSoyad.trimmed(),
                      QStringLiteral("Telefon: ") + telefon.trimmed(), QString()};
    // The message is split on line feeds only, so a carriage return before a line feed stays at
    // the end of its line.
    lines += mesaj.split(QLatin1Char('\n'));
    return storeMail(QStringLiteral("web"), f, lines);
}
