/*
 * Runs DistributorService's business calls directly against a small demo data set, on SQLite by
 * default or, when TELVIN_TEST_STORAGE is postgresql, on a PostgreSQL cluster the suite starts
 * itself. initTestCase builds the storage, fills it with DemoGenerator, creates the service over
 * it and looks up the three demo users. Every slot shares that one storage and service, so each
 * sees the baskets, orders, back orders, mails, settings and sign-in failures that earlier slots
 * left behind. The helpers session() and caller() supply the two kinds of caller the service
 * takes: the login record a client holds, and the user number acting for an account.
 */
#include "answerfields.h"
#include "baglantiu.h"
#include "demogenerator.h"
#include "distributorservice.h"
#include "mailmessage.h"
#include "mobilstokunit.h"
#include "pricing.h"
#include "scram.h"
#include "serviceerror.h"
#include "sessionproof.h"
#include "pgcluster.h"
#include "pgstorage.h"
#include "sqlitestorage.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

// The business rules on a small demo data set, without the wire.
class TestDistributorService : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before any slot; nothing it builds is reset between slots, so the demo data is
    // shared mutable state for the whole suite.
    void initTestCase();
    void mailHeadersStayTheServers_data();
    void mailHeadersStayTheServers();
    void longSubjectsFoldIntoEncodedWords();
    void lineAmounts_data();
    void lineAmounts();
    void loginRecord();
    void answersKeepTheirColumnsWhenEmpty();
    void dealerAddsAtTheDistributorsPrice();
    void basketRejectsBadInput_data();
    void basketRejectsBadInput();
    void refusesOtherAccounts_data();
    void refusesOtherAccounts();
    void orderTakesSelectedLinesOnce();
    void backOrderChanges();
    void backOrderBalanceRaisedOrLowered_data();
    void backOrderBalanceRaisedOrLowered();
    void backOrderChangeRefused_data();
    void backOrderChangeRefused();
    void dealerHasOrdersInEveryStatus();
    void statementRunsInDateOrder();
    void dealerStatementHoldsAYear();
    void documentsArePdf();
    void mailLandsInOutbox();
    void signIn_data();
    void signIn();
    // Counts failures per address and per user, so it depends on every earlier sign-in having used
    // addresses and users it does not reuse.
    void failedSignInsShutTheAddressOut();
    void callsWithoutRecordAnswerOnlyTheCallersAccounts();
    void sessionTokens();
    void webSignIn();

private:
    // The record as the client holds it after the login: no password in it.
    std::unique_ptr<TSonucBilgisi> session(const QString &machine)
    {
        // BuyukGetir looks the record up by machine name. loginRecord shows that an unknown or
        // empty name still returns a record, one whose Varmi() is false, so callers may
        // dereference the result.
        return m_service->BuyukGetir(machine);
    }
    // The signed-in user who may act for a demo account: the dealer for his own, otherwise
    // the account's representative.
    int caller(int carino) const
    {
        // Account 0 names no account but still maps to the dealer, so calls such as
        // BakiyelerVer2(caller(0), 0) have a signed-in user to ask as.
        if (carino <= 1)
            return m_dealer;
        // The account is dereferenced unchecked, so carino must exist. Representative 1 serves
        // account 2 and any other representative, here the second, serves account 3, which is what
        // the later slots' comments assume.
        return m_storage->account(carino)->repId == 1 ? m_rep1 : m_rep2;
    }
    int firstStockOf(const Dataset &rows)
    {
        // Reads row 0 unchecked, so rows must hold at least one record.
        return int(rows.FieldByName(QStringLiteral("STOK_STOKNO")).intAt(0));
    }

    // Members are destroyed in reverse order: the service first, then the storage, then the
    // cluster, and last the temporary directory holding the SQLite file and the outbox.
    QTemporaryDir m_dir;
    // Stays null on the SQLite run; only the PostgreSQL branch of initTestCase sets it.
    std::unique_ptr<PgCluster> m_cluster;  // when the suite runs on PostgreSQL
    std::unique_ptr<Storage> m_storage;
    std::unique_ptr<DistributorService> m_service;
    // Filled by initTestCase from the demo user names DEMO, SATICI1 and SATICI2; 0 is never a real
    // user, and callsWithoutRecordAnswerOnlyTheCallersAccounts uses 0 as a connection that has not
    // signed in.
    int m_dealer = 0, m_rep1 = 0, m_rep2 = 0;  // user numbers
};

void TestDistributorService::initTestCase()
{
    // The same business on either storage: TELVIN_TEST_STORAGE=postgresql runs it on a
    // cluster of the test's own.
    if (qgetenv("TELVIN_TEST_STORAGE") == "postgresql") {
        // The cluster belongs to this run. If it fails to start, the suite stops with the
        // cluster's own error text, not a bare false.
        m_cluster = std::make_unique<PgCluster>();
        QVERIFY2(m_cluster->start(), qPrintable(m_cluster->error()));
        m_storage = std::make_unique<PgStorage>(m_cluster->createDatabase(QStringLiteral("t")));
    } else {
        // The database file lives in m_dir, so it disappears with the test object.
        m_storage = std::make_unique<SqliteStorage>(m_dir.filePath(QStringLiteral("t.db")));
    }
    DemoGenerator::Options options;
    // The small demo keeps the suite quick. Slots rely on stock numbers such as 20, 150, 160 and
    // 199 existing and 999999 not.
    options.small = true;
    options.stockItems = 200;
    DemoGenerator(*m_storage, options).run();
    // The outbox directory is inside m_dir; mailLandsInOutbox and mailHeadersStayTheServers read
    // the .eml files written there.
    m_service = std::make_unique<DistributorService>(
        *m_storage, DistributorService::Options{m_dir.filePath(QStringLiteral("outbox")), 1});
    // userByName is dereferenced unchecked: the demo must create these three users or initTestCase
    // crashes rather than fails.
    m_dealer = m_storage->userByName(QStringLiteral("DEMO"))->id;
    m_rep1 = m_storage->userByName(QStringLiteral("SATICI1"))->id;
    m_rep2 = m_storage->userByName(QStringLiteral("SATICI2"))->id;
}

void TestDistributorService::lineAmounts_data()
{
    QTest::addColumn<double>("quantity");
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("d1");
    QTest::addColumn<double>("d2");
    QTest::addColumn<double>("gross");
    QTest::addColumn<double>("discount");
    QTest::addColumn<double>("netUnit");
    QTest::addColumn<double>("tax");
    // Traced: gross 3 × 100 = 300; the unit price after 10% is 90 and after 5% more it is 85.5;
    // the discount is 300 − 3 × 85.5 = 43.5; net 256.5 at 20% VAT gives tax 51.3.
    QTest::newRow("cascaded 10 then 5") << 3.0 << 100.0 << 10.0 << 5.0 << 300.0 << 43.5 << 85.5
                                        << 51.3;
    // Gross 2 × 12.345 = 24.69 exactly, while the unit price 12.345 rounds to 12.35; the tax is
    // 20% of 24.69 = 4.938, rounded to 4.94.
    QTest::newRow("no discount") << 2.0 << 12.345 << 0.0 << 0.0 << 24.69 << 0.0 << 12.35
                                 << 4.94;
    // 1.005 rounds half up to 1.01, which the row names expressly because binary doubles can put
    // 1.005 just below the half; the tax is 20% of 1.01 = 0.202, rounded to 0.2.
    QTest::newRow("half cent rounds up") << 1.0 << 1.005 << 0.0 << 0.0 << 1.01 << 0.0 << 1.01
                                         << 0.2;
}

void TestDistributorService::lineAmounts()
{
    QFETCH(double, quantity);
    QFETCH(double, price);
    QFETCH(double, d1);
    QFETCH(double, d2);
    // VAT is fixed at 20 for every row, and only the first two of the four cascaded discounts
    // vary.
    const LineAmounts a = Pricing::line(quantity, price, 20, {d1, d2, 0, 0});
    QTEST(a.gross, "gross");
    QTEST(a.discount, "discount");
    QTEST(a.netUnit, "netUnit");
    QTEST(a.tax, "tax");
    // net is not a table column: it must equal gross − discount rounded to cents, e.g. 300 − 43.5
    // = 256.5 in the first row.
    QCOMPARE(a.net, Pricing::round2(a.gross - a.discount));
}

void TestDistributorService::loginRecord()
{
    // The spaces around the machine name must not prevent the lookup, so the service trims the
    // name before matching.
    const auto dealer = session(QStringLiteral(" demo-bayi-pc "));
    QVERIFY(dealer->Varmi());
    // The version is 1 whether or not the machine is known, so a client reads the same protocol
    // version from either answer.
    QCOMPARE(dealer->Version(), 1);
    QCOMPARE(dealer->ADI(), QStringLiteral("DEMO"));
    QCOMPARE(dealer->AKTIF(), 1);
    QCOMPARE(dealer->CARINO(), 1);
    QVERIFY(!dealer->SaticiAdi().isEmpty());

    const auto unknown = session(QStringLiteral("NOBODY"));
    QVERIFY(!unknown->Varmi());
    QCOMPARE(unknown->Version(), 1);
    // An empty machine name yields a record that exists as an object but says no user.
    QCOMPARE(session(QString())->Varmi(), false);
}

void TestDistributorService::answersKeepTheirColumnsWhenEmpty()
{
    const auto dealer = session(DemoGenerator::dealerMachine());
    struct Case
    {
        DatasetPtr rows;
        const QVector<FieldDef> &fields;
    };
    // Each case pairs an answer that has no rows with the exact column list its full answer
    // carries; a client binding columns by position would break if an empty answer dropped them.
    const Case cases[] = {
        {m_service->StokAraGetir(QStringLiteral("ZZZQQQ"), dealer.get()),
         AnswerFields::stockFields()},
        {m_service->KampanyaliVer2(1, 4), AnswerFields::stockFields()},
        {m_service->BakiyelerVer2(caller(0), 0), AnswerFields::orderLineFields()},
        {m_service->StokHareketVer(caller(1), 1, 199), AnswerFields::stockMovementFields()},
        // Account 0 and order 0 do not exist: answers without rows.
        {m_storage->orders(0), AnswerFields::orderFields()},
        {m_storage->orderLines(0), AnswerFields::orderLineFields()},
    };
    for (const Case &c : cases) {
        // Count first, then each column's name and type in order, so an extra, missing or
        // reordered column fails.
        QCOMPARE(c.rows->FieldDefs().size(), c.fields.size());
        for (int i = 0; i < c.fields.size(); ++i) {
            QCOMPARE(c.rows->Fields(i).FieldName(), c.fields[i].name);
            QCOMPARE(c.rows->Fields(i).DataType(), c.fields[i].type);
        }
    }
    // The footer of an unknown order is an empty record, never nothing.
    const auto footer = m_service->SiparisAytintisiDip(m_dealer, 0, 999999);
    QVERIFY(footer);
    QCOMPARE(footer->Durumu(), QString());
}

void TestDistributorService::dealerAddsAtTheDistributorsPrice()
{
    const auto dealer = session(DemoGenerator::dealerMachine());
    // The stock number must exist in the 200-item demo; its stored price, VAT and discounts are
    // the expected values.
    const int stock = 150;
    const StockRecord item = *m_storage->stock(stock);
    // A dealer's price and discounts come from the stock, whatever the dialog sent.
    QCOMPARE(m_service->SepetEkle2(dealer.get(), 1, stock, item.code, item.name, 3, 18, 0.01,
                                   99, dealer->Sirano(), 0, 0, 0, 0),
             1);
    auto basket = m_service->SepetVer2(caller(1), 1);
    QVERIFY(basket->Locate(QStringLiteral("STOKNO"), stock));
    QCOMPARE(basket->FieldByName(QStringLiteral("BIRIMFIYAT")).AsFloat(), item.price);
    QCOMPARE(basket->FieldByName(QStringLiteral("KDV")).AsFloat(), item.vat);
    QCOMPARE(basket->FieldByName(QStringLiteral("SEC")).AsInteger(), 1);
    // Expected amounts come from the stock's own price, VAT and discounts at quantity 3, so the
    // stored net and tax prove the server priced the line itself.
    const LineAmounts expected = Pricing::line(3, item.price, item.vat, item.discounts);
    QCOMPARE(basket->FieldByName(QStringLiteral("NETTUTAR")).AsFloat(), expected.net);
    QCOMPARE(basket->FieldByName(QStringLiteral("VERGITUTARI")).AsFloat(), expected.tax);
    // The line number identifies this basket line in the update and delete calls below.
    const int line = basket->FieldByName(QStringLiteral("SIRANO")).AsInteger();

    // Adding the same stock again changes the one line; an update keeps the selection.
    m_service->SepetSecimGuncelle(m_dealer, line, 0);
    // The same stock again returns 1 without adding a second line; the later Locate by the old
    // line number finds the single changed line.
    QCOMPARE(m_service->SepetEkle2(dealer.get(), 1, stock, {}, {}, 5, 20, 1, 0,
                                   dealer->Sirano(), 0, 0, 0, 0),
             1);
    // An update addresses the line by its number (stock 0 here) and sets quantity 7; the price it
    // sends is ignored just as on an add.
    QCOMPARE(m_service->SepetGuncelle2(dealer.get(), 1, 0, {}, {}, 7, 20, 1, 0,
                                       dealer->Sirano(), line, 0, 0, 0),
             1);
    basket = m_service->SepetVer2(caller(1), 1);
    QVERIFY(basket->Locate(QStringLiteral("SIRANO"), line));
    QCOMPARE(basket->FieldByName(QStringLiteral("MIKTAR")).AsFloat(), 7.0);
    QCOMPARE(basket->FieldByName(QStringLiteral("SEC")).AsInteger(), 0);
    QCOMPARE(basket->FieldByName(QStringLiteral("BIRIMFIYAT")).AsFloat(), item.price);
    // After the delete the line number no longer appears in the account's basket.
    m_service->SepetSatirSil(dealer.get(), line, QStringLiteral("X-Y"));
    QVERIFY(!m_service->SepetVer2(caller(1), 1)->Locate(QStringLiteral("SIRANO"), line));
}

void TestDistributorService::basketRejectsBadInput_data()
{
    QTest::addColumn<double>("quantity");
    QTest::newRow("zero") << 0.0;
    QTest::newRow("negative") << -2.0;
    QTest::newRow("not a number") << qQNaN();
}

void TestDistributorService::basketRejectsBadInput()
{
    QFETCH(double, quantity);
    const auto dealer = session(DemoGenerator::dealerMachine());
    // The count taken before the call lets the check show that a refused line leaves no trace.
    const int before = m_storage->basketLineCount(1);
    // Bad quantities, including NaN, are answered with 0 rather than an exception, while the next
    // calls throw: an unknown line number, a selection value of 2, and a stock number that does
    // not exist.
    QCOMPARE(m_service->SepetEkle2(dealer.get(), 1, 160, {}, {}, quantity, 20, 10, 0,
                                   dealer->Sirano(), 0, 0, 0, 0),
             0);
    QCOMPARE(m_storage->basketLineCount(1), before);
    QVERIFY_THROWS_EXCEPTION(ServiceError, m_service->SepetSecimGuncelle(m_dealer, 987654, 1));
    QVERIFY_THROWS_EXCEPTION(ServiceError, m_service->SepetSecimGuncelle(m_dealer, 1, 2));
    QVERIFY_THROWS_EXCEPTION(ServiceError,
                             m_service->SepetEkle2(dealer.get(), 1, 999999, {}, {}, 1, 20, 1, 0,
                                                   dealer->Sirano(), 0, 0, 0, 0));
}

void TestDistributorService::refusesOtherAccounts_data()
{
    QTest::addColumn<QString>("machine");
    QTest::addColumn<int>("account");
    // Dealers act only for their own account 1; account 2 belongs to someone else.
    QTest::newRow("dealer for another account") << DemoGenerator::dealerMachine() << 2;
    // The first representative's machine asking for account 3, which caller() maps to the second
    // representative.
    QTest::newRow("rep for an account of the other rep") << DemoGenerator::repMachine() << 3;
    QTest::newRow("unknown account") << DemoGenerator::repMachine() << 4242;
}

void TestDistributorService::refusesOtherAccounts()
{
    QFETCH(QString, machine);
    QFETCH(int, account);
    auto record = session(machine);
    // The record is changed on the client side, so the check covers a client that claims an
    // account it may not use.
    record->SetCARINO(account);
    QVERIFY_THROWS_EXCEPTION(ServiceError,
                             m_service->SepetEkle2(record.get(), account, 10, {}, {}, 1, 20, 1,
                                                   0, record->Sirano(), 0, 0, 0, 0));
    // Refusal must hold for the whole-basket delete and for BalonGetir too, not only for adding
    // lines.
    QVERIFY_THROWS_EXCEPTION(ServiceError, m_service->SepetHepsiniSil(record.get()));
    QVERIFY_THROWS_EXCEPTION(ServiceError, m_service->BalonGetir(record.get()));

    // A record that does not name its user is no record of him.
    auto forged = session(DemoGenerator::dealerMachine());
    forged->SetADI(QStringLiteral("SATICI1"));
    QVERIFY_THROWS_EXCEPTION(ServiceError, m_service->SepetHepsiniSil(forged.get()));
}

void TestDistributorService::orderTakesSelectedLinesOnce()
{
    auto rep = session(DemoGenerator::repMachine());
    // Account 2 maps to the first representative, the same user as this machine, so the calls are
    // allowed; clearing the basket makes the line count below exactly 3.
    rep->SetCARINO(2);  // served by the first representative
    m_service->SepetHepsiniSil(rep.get());
    // Three stocks at quantity 2 and price 100, with discounts 10 and 5 sent by the
    // representative; 100 less 10% and then 5% is 85.5 per unit.
    for (int stock : {20, 21, 22})
        QCOMPARE(m_service->SepetEkle2(rep.get(), 2, stock, {}, {}, 2, 20, 100, 10,
                                       rep->Sirano(), 0, 5, 0, 0),
                 1);
    auto basket = m_service->SepetVer2(caller(2), 2);
    QCOMPARE(basket->RecordCount(), 3);
    // A representative's own price and discounts are kept.
    QCOMPARE(basket->FieldByName(QStringLiteral("NETBIRIMFIYAT")).floatAt(0), 85.5);
    const int unselected = int(basket->FieldByName(QStringLiteral("SIRANO")).intAt(2));
    m_service->SepetSecimGuncelle(m_rep1, unselected, 0);
    // Counted before the save so the check below can expect exactly one new order.
    const int ordersBefore = m_service->OncekiSiparisler(caller(2), 2)->RecordCount();

    // The note carries a CRLF and non-ASCII text; the footer must return it unchanged.
    QVERIFY(m_service->SiparisKaydet(rep.get(), 2, 2, 1, QStringLiteral("Not\r\nikinci satır"),
                                     rep->Sirano(), 1));
    // Sent again after a lost answer: nothing selected is left, nothing new is made.
    QVERIFY(!m_service->SiparisKaydet(rep.get(), 2, 2, 1, QString(), rep->Sirano(), 1));

    auto orders = m_service->OncekiSiparisler(caller(2), 2);
    QCOMPARE(orders->RecordCount(), ordersBefore + 1);
    // Row 0 is taken as the new order, so OncekiSiparisler must list the newest order first.
    const int orderId = int(orders->FieldByName(QStringLiteral("IDNO")).intAt(0));
    QCOMPARE(orders->FieldByName(QStringLiteral("DURUM")).stringAt(0), QStringLiteral("Alındı"));
    // Two selected lines × 2 units × 85.5 = 342, which proves the deselected line was left out.
    QCOMPARE(orders->FieldByName(QStringLiteral("NETTUTAR")).floatAt(0), 342.0);
    QCOMPARE(m_service->SiparisAyrintisi2(caller(2), 2, orderId)->RecordCount(), 2);
    const auto footer = m_service->SiparisAytintisiDip(m_rep1, 0, orderId);
    QCOMPARE(footer->SizinMesaj(), QStringLiteral("Not\r\nikinci satır"));
    QCOMPARE(footer->TeslimCinsi(), QStringLiteral("Kargo ile Gönderim"));
    QCOMPARE(footer->KargoCinsi(), QStringLiteral("Anlaşmalı Kargo"));
    QCOMPARE(footer->Kargo(), QStringLiteral("Hızır Kargo"));
    QCOMPARE(footer->Veren(), QStringLiteral("SATICI1"));
    basket = m_service->SepetVer2(caller(2), 2);
    QCOMPARE(basket->RecordCount(), 1);
    QCOMPARE(int(basket->FieldByName(QStringLiteral("SIRANO")).intAt(0)), unselected);
    // The order belongs to account 2, so asking for it as account 1 is refused rather than
    // answered.
    QVERIFY_THROWS_EXCEPTION(ServiceError, m_service->SiparisAyrintisi2(caller(1), 1, orderId));
    // Passing 99 and, in the next call, 3 in the places of the accepted 2 and 1 makes the save
    // throw instead of storing an order.
    QVERIFY_THROWS_EXCEPTION(ServiceError, m_service->SiparisKaydet(rep.get(), 2, 99, 1, {},
                                                                    rep->Sirano(), 1));
    QVERIFY_THROWS_EXCEPTION(ServiceError, m_service->SiparisKaydet(rep.get(), 2, 2, 1, {},
                                                                    rep->Sirano(), 3));
}

void TestDistributorService::backOrderChanges()
{
    auto rep2 = session(DemoGenerator::rep2Machine());
    rep2->SetCARINO(3);
    // Account 3's back orders, asked as the second representative; at least two are needed because
    // the first is removed below.
    auto rows = m_service->BakiyelerVer2(caller(3), 3);
    QVERIFY(rows->RecordCount() >= 2);
    const auto field = [&](const char *name, int row) {
        return rows->FieldByName(QString::fromLatin1(name)).floatAt(row);
    };
    const int sirano = int(field("SIRANO", 0));
    const int line = int(field("STOKHAR_NO", 0));
    // The open balance is the ordered quantity less what was delivered.
    QCOMPARE(field("KALAN", 0), field("MIKTAR", 0) - field("TESLIMEDILEN", 0));

    // Sets the line's open balance to 1.
    m_service->BakiyeDegistir(rep2.get(), 0, sirano, line, 1, 1, {});
    // A price of 200 with a 10% first discount. ILKFIYAT keeps the line's first price, so it must
    // not follow the change.
    m_service->BakiyeFiyatDegistir(rep2.get(), 0, sirano, line, 1, 1, {}, 200, 10);
    rows = m_service->BakiyelerVer2(caller(3), 3);
    QVERIFY(rows->Locate(QStringLiteral("STOKHAR_NO"), line));
    QCOMPARE(rows->FieldByName(QStringLiteral("KALAN")).AsFloat(), 1.0);
    QCOMPARE(rows->FieldByName(QStringLiteral("BIRIMFIYAT")).AsFloat(), 200.0);
    QCOMPARE(rows->FieldByName(QStringLiteral("INDIRIMORANI1")).AsFloat(), 10.0);
    QVERIFY(rows->FieldByName(QStringLiteral("ILKFIYAT")).AsFloat() != 200.0);
    // A price of 0 is a price; below 0 and discounts outside 0-100 are not.
    m_service->BakiyeFiyatDegistir(rep2.get(), 0, sirano, line, 1, 1, {}, 0, 0);
    rows = m_service->BakiyelerVer2(caller(3), 3);
    QVERIFY(rows->Locate(QStringLiteral("STOKHAR_NO"), line));
    QCOMPARE(rows->FieldByName(QStringLiteral("BIRIMFIYAT")).AsFloat(), 0.0);
    QCOMPARE(rows->FieldByName(QStringLiteral("TUTAR")).AsFloat(), 0.0);
    // Each pair is refused: a price below 0, a discount below 0, and a discount above 100.
    for (const auto &[fiyat, ind] : {std::pair{-0.01, 0.0}, {10.0, -1.0}, {10.0, 100.5}})
        QVERIFY_THROWS_EXCEPTION(ServiceError, m_service->BakiyeFiyatDegistir(
                                                   rep2.get(), 0, sirano, line, 1, 1, {},
                                                   fiyat, ind));

    // BakiyeDuzenle takes the line off the open list entirely.
    m_service->BakiyeDuzenle(rep2.get(), 0, sirano, line, 1, 1, {});
    QVERIFY(!m_service->BakiyelerVer2(caller(3), 3)->Locate(QStringLiteral("STOKHAR_NO"), line));

    // Only role 2 changes prices; a wrong line pair is refused.
    auto rep1 = session(DemoGenerator::repMachine());
    rep1->SetCARINO(2);
    auto rows2 = m_service->BakiyelerVer2(caller(2), 2);
    QVERIFY(rows2->RecordCount() > 0);
    const int line2 = int(rows2->FieldByName(QStringLiteral("STOKHAR_NO")).intAt(0));
    // The first representative may not change prices, even on a line of his own account 2.
    QVERIFY_THROWS_EXCEPTION(ServiceError, m_service->BakiyeFiyatDegistir(
                                               rep1.get(), 0, 0, line2, 1, 1, {}, 1, 0));
    // line belongs to account 3, not to the first representative's account 2, so this line pair is
    // refused.
    QVERIFY_THROWS_EXCEPTION(ServiceError, m_service->BakiyeDegistir(rep1.get(), 0, 0, line, 1,
                                                                     1, {}));
    // A balance of −3 is refused.
    QVERIFY_THROWS_EXCEPTION(ServiceError, m_service->BakiyeDegistir(rep1.get(), 0, 0, line2, 1,
                                                                     -3, {}));
}

void TestDistributorService::backOrderBalanceRaisedOrLowered_data()
{
    // Each data row takes a different back order, so earlier rows' changes do not alter the line a
    // later row works on.
    QTest::addColumn<int>("row");        // which of the dealer's back orders
    QTest::addColumn<double>("change");  // added to the open balance; 0: set to `to`
    QTest::addColumn<double>("to");
    QTest::newRow("lowered by one") << 0 << -1.0 << 0.0;
    QTest::newRow("raised by five") << 1 << 5.0 << 0.0;
    QTest::newRow("to 1") << 2 << 0.0 << 1.0;
    QTest::newRow("to 1000") << 3 << 0.0 << 1000.0;
}

// A raise orders more of the line: the ordered quantity, the line's amounts and its order's
// totals grow with it. A lowering leaves the ordered quantity as it was.
void TestDistributorService::backOrderBalanceRaisedOrLowered()
{
    QFETCH(int, row);
    QFETCH(double, change);
    QFETCH(double, to);
    auto dealer = session(DemoGenerator::dealerMachine());
    const auto before = m_service->BakiyelerVer2(caller(1), 1);
    QVERIFY(before->RecordCount() > row);
    const auto value = [&](const char *name) {
        return before->FieldByName(QLatin1String(name)).floatAt(row);
    };
    // Read before the change; value() keeps reading the old dataset, so the price and discounts
    // below are the line's values before it.
    const double open = value("KALAN"), quantity = value("MIKTAR");
    const int line = int(value("STOKHAR_NO")), order = int(value("IDNO"));
    // E.g. an open balance of 3 raised by 5 gives 8; the "to" rows set it directly.
    const double balance = change != 0 ? open + change : to;
    QVERIFY(balance >= 1);
    QCOMPARE(m_service->BakiyeDegistir(dealer.get(), 0, int(value("SIRANO")), line, balance,
                                       balance, {}),
             1);

    const auto after = m_service->BakiyelerVer2(caller(1), 1);
    QVERIFY(after->Locate(QStringLiteral("STOKHAR_NO"), line));
    const auto now = [&](const char *name) {
        return after->FieldByName(QLatin1String(name)).AsFloat();
    };
    QCOMPARE(now("KALAN"), balance);
    // A raise from 3 to 8 adds 5 to the ordered quantity; a lowering gives max(0, negative) = 0,
    // so the quantity stays.
    QCOMPARE(now("MIKTAR"), quantity + std::max(0.0, balance - open));
    // The line is repriced at its new ordered quantity with the price, VAT and discounts it had
    // before.
    const LineAmounts expected = Pricing::line(now("MIKTAR"), value("BIRIMFIYAT"), value("KDV"),
                                               {value("INDIRIMORANI1"), value("INDIRIMORANI2"),
                                                value("INDIRIMORANI3"), value("INDIRIMORANI4")});
    QCOMPARE(now("TUTAR"), expected.gross);
    QCOMPARE(now("VERGITUTARI"), expected.tax);

    // The order's totals are its lines'.
    const auto lines = m_service->SiparisAyrintisi2(caller(1), 1, order);
    // Tax is summed over every line of the order, not only the changed one, and the order's VAT
    // total must match it rounded to cents.
    double tax = 0;
    for (int r = 0; r < lines->RecordCount(); ++r)
        tax += lines->FieldByName(QStringLiteral("VERGITUTARI")).floatAt(r);
    const auto orders = m_service->OncekiSiparisler(caller(1), 1);
    QVERIFY(orders->Locate(QStringLiteral("IDNO"), order));
    QCOMPARE(orders->FieldByName(QStringLiteral("VERGI")).AsFloat(), std::round(tax * 100) / 100);
}

void TestDistributorService::backOrderChangeRefused_data()
{
    QTest::addColumn<QString>("machine");
    QTest::addColumn<int>("recordAccount");  // CARINO the record claims
    QTest::addColumn<int>("lineAccount");    // whose back order is changed
    QTest::addColumn<QString>("method");
    QTest::addColumn<double>("bakiye");      // new balance
    const QString dealer = DemoGenerator::dealerMachine();
    // The line belongs to account 2, while the record and the caller are the dealer of account 1.
    QTest::newRow("another account's line") << dealer << 1 << 2 << "degistir" << 1.0;
    // The record claims account 2 while the line is also account 2's, but the machine is the
    // dealer's.
    QTest::newRow("record claims another account") << dealer << 2 << 2 << "duzenle" << 0.0;
    // 1001 is refused where backOrderBalanceRaisedOrLowered accepts 1000, so 1000 is the highest
    // balance allowed.
    QTest::newRow("raised above 1000") << dealer << 1 << 1 << "degistir" << 1001.0;
    QTest::newRow("zero") << dealer << 1 << 1 << "degistir" << 0.0;
    QTest::newRow("negative") << dealer << 1 << 1 << "degistir" << -5.0;
    // Neither a dealer nor the first representative may change a price; only role 2 may, as
    // backOrderChanges shows.
    QTest::newRow("price by a dealer") << dealer << 1 << 1 << "fiyat" << 0.0;
    QTest::newRow("price by a plain representative")
        << DemoGenerator::repMachine() << 2 << 2 << "fiyat" << 0.0;
}

void TestDistributorService::backOrderChangeRefused()
{
    QFETCH(QString, machine);
    QFETCH(int, recordAccount);
    QFETCH(int, lineAccount);
    QFETCH(QString, method);
    QFETCH(double, bakiye);
    auto record = session(machine);
    record->SetCARINO(recordAccount);
    const auto before = m_service->BakiyelerVer2(caller(lineAccount), lineAccount);
    QVERIFY(before->RecordCount() > 0);
    // The last back order is used; the slot reads it again after the refused call to prove nothing
    // moved.
    const int row = before->RecordCount() - 1;
    const auto value = [&](const char *name) {
        return before->FieldByName(QLatin1String(name)).floatAt(row);
    };
    const int sirano = int(value("SIRANO"));
    const int line = int(value("STOKHAR_NO"));
    // The method column selects which of the three changing calls is expected to throw.
    if (method == QLatin1String("degistir"))
        QVERIFY_THROWS_EXCEPTION(ServiceError, m_service->BakiyeDegistir(
                                                   record.get(), 0, sirano, line, bakiye,
                                                   bakiye, {}));
    else if (method == QLatin1String("duzenle"))
        QVERIFY_THROWS_EXCEPTION(ServiceError, m_service->BakiyeDuzenle(
                                                   record.get(), 0, sirano, line,
                                                   value("MIKTAR"), value("KALAN"), {}));
    else
        QVERIFY_THROWS_EXCEPTION(ServiceError, m_service->BakiyeFiyatDegistir(
                                                   record.get(), 0, sirano, line, 1, 1, {},
                                                   1, 0));
    // Nothing of the line changed.
    const auto after = m_service->BakiyelerVer2(caller(lineAccount), lineAccount);
    QVERIFY(after->Locate(QStringLiteral("STOKHAR_NO"), line));
    // The open balance and the price are compared with their values from before the refused call.
    QCOMPARE(after->FieldByName(QStringLiteral("KALAN")).AsFloat(), value("KALAN"));
    QCOMPARE(after->FieldByName(QStringLiteral("BIRIMFIYAT")).AsFloat(), value("BIRIMFIYAT"));
}

void TestDistributorService::dealerHasOrdersInEveryStatus()
{
    // The demo must show every order window with content.
    const auto orders = m_service->OncekiSiparisler(caller(1), 1);
    QSet<QString> statuses;
    for (int r = 0; r < orders->RecordCount(); ++r)
        statuses.insert(orders->FieldByName(QStringLiteral("DURUM")).stringAt(r));
    // Six distinct order statuses must appear among the dealer's orders; the demo generator must
    // keep producing all of them.
    QCOMPARE(statuses.size(), 6);
    const auto open = m_service->BakiyelerVer2(caller(1), 1);
    bool partly = false;
    for (int r = 0; r < open->RecordCount(); ++r)
        partly |= open->FieldByName(QStringLiteral("TESLIMEDILEN")).floatAt(r) > 0;
    QVERIFY(partly);
    QVERIFY(open->RecordCount() >= 5);
    // TumSiparislerVer for the last back order's stock must find at least one order.
    const int stock = int(open->FieldByName(QStringLiteral("STOK_STOKNO")).intAt(
        open->RecordCount() - 1));
    QVERIFY(m_service->TumSiparislerVer(caller(1), 1, stock)->RecordCount() > 0);
    // A partly delivered item has the invoice of what was delivered.
    for (int r = 0; r < open->RecordCount(); ++r) {
        if (open->FieldByName(QStringLiteral("TESLIMEDILEN")).floatAt(r) > 0) {
            const int s = int(open->FieldByName(QStringLiteral("STOK_STOKNO")).intAt(r));
            QVERIFY(m_service->StokHareketVer(caller(1), 1, s)->RecordCount() > 0);
        }
    }
}

void TestDistributorService::statementRunsInDateOrder()
{
    auto rows = m_service->CariEkstreVer(caller(1), 1);
    QVERIFY(rows->RecordCount() > 3);
    double balance = 0;
    for (int r = 0; r < rows->RecordCount(); ++r) {
        if (r > 0)
            QVERIFY(rows->FieldByName(QStringLiteral("TARIH")).floatAt(r)
                    >= rows->FieldByName(QStringLiteral("TARIH")).floatAt(r - 1));
        // The running balance is debit minus credit summed in row order, and each row's BAKIYE
        // must equal it rounded to cents.
        balance += rows->FieldByName(QStringLiteral("BORC")).floatAt(r)
                   - rows->FieldByName(QStringLiteral("ALACAK")).floatAt(r);
        QCOMPARE(rows->FieldByName(QStringLiteral("BAKIYE")).floatAt(r), Pricing::round2(balance));
        const QString kind = rows->FieldByName(QStringLiteral("TURADI")).stringAt(r);
        const int id = int(rows->FieldByName(QStringLiteral("IDNO")).intAt(r));
        // Any kind containing the word for invoice opens with its lines and exactly one footer
        // row; a collection opens as one document row.
        if (kind.contains(QStringLiteral("Fatura"))) {
            QVERIFY(m_service->FaturaGetir(caller(1), 1, id)->RecordCount() > 0);
            QCOMPARE(m_service->FaturaAltGetir(m_dealer, id)->RecordCount(), 1);
        } else if (kind == QStringLiteral("Tahsilat")) {
            QCOMPARE(m_service->Tahsilat(m_dealer, id)->RecordCount(), 1);
        }
    }
    // The account's state is the final running balance as text with exactly two decimals.
    QCOMPARE(m_service->CariDurumVer(caller(1), 1), QString::number(Pricing::round2(balance), 'f', 2));
    // Asked as account 2's representative, invoice 1 is refused.
    QVERIFY_THROWS_EXCEPTION(ServiceError, m_service->FaturaGetir(caller(2), 2, 1));
}

void TestDistributorService::dealerStatementHoldsAYear()
{
    const auto rows = m_service->CariEkstreVer(caller(1), 1);
    QMap<QString, int> kinds;
    for (int r = 0; r < rows->RecordCount(); ++r) {
        const QString kind = rows->FieldByName(QStringLiteral("TURADI")).stringAt(r);
        const double debit = rows->FieldByName(QStringLiteral("BORC")).floatAt(r);
        const double credit = rows->FieldByName(QStringLiteral("ALACAK")).floatAt(r);
        ++kinds[kind];
        // Which side a movement is on follows from what it is.
        if (kind == QStringLiteral("Satış İade Faturası") || kind == QStringLiteral("Tahsilat"))
            QVERIFY2(debit == 0 && credit > 0, qPrintable(kind));
        if (kind == QStringLiteral("Satış Faturası") || kind == QStringLiteral("Tediye"))
            QVERIFY2(debit > 0 && credit == 0, qPrintable(kind));
    }
    // The statement opens with a carried-over balance dated 365 days before today.
    QCOMPARE(rows->FieldByName(QStringLiteral("TURADI")).stringAt(0), QStringLiteral("Devir"));
    QCOMPARE(rows->FieldByName(QStringLiteral("TARIH")).floatAt(0),
             dateToDayNumber(QDate::currentDate().addDays(-365)));
    for (const char *kind : {"Satış Faturası", "Satış İade Faturası", "Tahsilat", "Tediye",
                             "Virman"})
        QVERIFY2(kinds.value(QString::fromUtf8(kind)) > 0, kind);
    // At least four collections, beyond the at least one the loop above requires of every listed
    // kind.
    QVERIFY(kinds.value(QStringLiteral("Tahsilat")) >= 4);

    // A payment opens as a collection document without a card receipt.
    for (int r = 0; r < rows->RecordCount(); ++r) {
        if (rows->FieldByName(QStringLiteral("TURADI")).stringAt(r) != QStringLiteral("Tediye"))
            continue;
        const int id = int(rows->FieldByName(QStringLiteral("IDNO")).intAt(r));
        // A payment opens through the collection call; its type column names it a payment and it
        // has no card receipt, so the receipt number is 0.
        const auto doc = m_service->Tahsilat(m_dealer, id);
        QCOMPARE(doc->FieldByName(QStringLiteral("Türü")).stringAt(0), QStringLiteral("Tediye"));
        QCOMPARE(m_service->SanalposSiranoVer(m_dealer, id), 0);
    }
    // Unknown documents: an error, or no receipt.
    QVERIFY_THROWS_EXCEPTION(ServiceError, m_service->Tahsilat(m_dealer, 999999));
    QVERIFY_THROWS_EXCEPTION(ServiceError, m_service->FaturaAltGetir(m_dealer, 999999));
    QCOMPARE(m_service->SanalposSiranoVer(m_dealer, 999999), 0);
    QVERIFY(m_service->SAnalPosPdfVer(m_dealer, 999999).isEmpty());
}

void TestDistributorService::documentsArePdf()
{
    int receipt = 0;
    // Searches collections 1 to 19 for the first with a card receipt; the demo must have one
    // there.
    for (int id = 1; id < 20 && receipt == 0; ++id)
        receipt = m_service->SanalposSiranoVer(m_dealer, id);
    QVERIFY(receipt > 0);
    // "%PDF" is the fixed start of every PDF file.
    QVERIFY(m_service->SAnalPosPdfVer(m_dealer, receipt).startsWith("%PDF"));
    const auto rep = session(DemoGenerator::repMachine());
    const double day = dateToDayNumber(QDate::currentDate());
    // Report 6 is run for one day with parameter 2 and with 0, and report 7 over a year; parameter
    // 3 is refused with an exception.
    QVERIFY(m_service->RaporGetir(rep->Sirano(), 6, 6, rep->Sirano(), 2, QStringLiteral("X"), day, day)
                .startsWith("%PDF"));
    QVERIFY(m_service->RaporGetir(rep->Sirano(), 6, 6, rep->Sirano(), 0, QStringLiteral("."), day, day)
                .startsWith("%PDF"));
    QVERIFY(m_service->RaporGetir(rep->Sirano(), 7, 7, rep->Sirano(), 2, QStringLiteral("X"), day - 365, day)
                .startsWith("%PDF"));
    QVERIFY_THROWS_EXCEPTION(ServiceError, m_service->RaporGetir(rep->Sirano(), 6, 6, rep->Sirano(), 3, {},
                                                                 day, day));
}

void TestDistributorService::mailLandsInOutbox()
{
    DistributorService::MailFields f;
    f.idsi = DemoGenerator::dealerMachine();
    f.baslik = QStringLiteral("Sipariş hakkında");
    // The body arrives as comma-separated quoted fields: each field becomes a line, outer quotes
    // are dropped and a doubled quote becomes one, so the text ends in three lines, the last being
    // a "b".
    f.konu = QStringLiteral("Merhaba,\"Sipariş 12\",\"a \"\"b\"\"\"");
    m_service->MailGonserCariNormal(m_dealer, f);
    const auto mails = m_storage->mails();
    QVERIFY(!mails.empty());
    const MailRecord &m = mails.back();
    QVERIFY(m.body.endsWith(QStringLiteral("Merhaba\nSipariş 12\na \"b\"")));
    QFile eml(m.emlPath);
    QVERIFY(eml.open(QIODevice::ReadOnly));
    const QByteArray text = eml.readAll();
    // The Turkish subject is an RFC 2047 base64 encoded word, and the body is sent base64 encoded.
    QVERIFY(text.contains("Subject: =?UTF-8?B?"));
    QVERIFY(text.contains("Content-Transfer-Encoding: base64"));
    // A subject of only spaces counts as empty and is refused.
    f.baslik = QStringLiteral("  ");
    QVERIFY_THROWS_EXCEPTION(ServiceError, m_service->MailGonserCariNormal(m_dealer, f));
}

void TestDistributorService::mailHeadersStayTheServers_data()
{
    QTest::addColumn<QString>("machine");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("storedSubject");
    QTest::addColumn<QString>("replyTo");
    const QString dealer = DemoGenerator::dealerMachine();
    QTest::newRow("plain") << dealer << "Sipariş" << "ayse@bayi.example" << true << "Sipariş"
                           << "ayse@bayi.example";
    // The CR and LF become two spaces, so the injected Bcc stays inside the subject and never
    // becomes a header.
    QTest::newRow("subject with headers") << dealer << "Soru\r\nBcc: herkes@example.com"
                                          << "ayse@bayi.example" << true
                                          << "Soru  Bcc: herkes@example.com"
                                          << "ayse@bayi.example";
    // An address containing a line break is not taken at all: the id is 0 and nothing is stored,
    // yet no exception is thrown.
    QTest::newRow("address with headers") << dealer << "Soru"
                                          << "ayse@bayi.example\nBcc: herkes@example.com"
                                          << false << "" << "";
    // A display name or a list is not a plain address: the mail is still taken, just without a
    // Reply-To.
    QTest::newRow("address not plain") << dealer << "Soru" << "Ayşe <ayse@bayi.example>, x@y"
                                       << true << "Soru" << "";
    // Mails come only from the signed-in user's own machine: anything else is an error.
    QTest::newRow("not the caller's machine") << "BILINMEYEN-PC" << "Soru"
                                              << "ayse@bayi.example" << false << "" << "";
}

void TestDistributorService::mailHeadersStayTheServers()
{
    QFETCH(QString, machine);
    QFETCH(QString, subject);
    QFETCH(QString, address);
    QFETCH(bool, taken);
    QFETCH(QString, storedSubject);
    QFETCH(QString, replyTo);
    // The recipient comes from this setting at the time of the call; it is changed after the call
    // so the stored recipient proves it was read then and not from the data.
    m_storage->setSetting(QStringLiteral("mail_to"), QStringLiteral("bayi@telvin.example"));
    DistributorService::MailFields f;
    f.idsi = machine;
    f.baslik = subject;
    f.mail = address;
    f.konu = QStringLiteral("Merhaba");
    const size_t before = m_storage->mails().size();
    int id = 0;
    bool refused = false;
    // A refusal is caught so the checks below can tell a refused mail from one that was merely not
    // taken.
    try {
        id = m_service->MailGonserCariNormal(m_dealer, f);
    } catch (const ServiceError &) {
        refused = true;
    }
    m_storage->setSetting(QStringLiteral("mail_to"), QStringLiteral("siparis@telvin.example"));
    QCOMPARE(id > 0, taken);
    // Only the unknown machine throws; the bad-address row returns 0 without an exception.
    QCOMPARE(refused, machine != DemoGenerator::dealerMachine());
    QCOMPARE(m_storage->mails().size(), before + (taken ? 1 : 0));
    if (!taken)
        return;
    const MailRecord m = m_storage->mails().back();
    QCOMPARE(m.id, id);
    QCOMPARE(m.subject, storedSubject);
    QCOMPARE(m.recipient, QStringLiteral("bayi@telvin.example"));
    QCOMPARE(m.sender, QStringLiteral("b2b@telvin.example"));
    // The header block ends at the first empty line. Splitting on LF leaves each header ending in
    // CR, and lines starting with a space are folded continuations of the header above, so they
    // are skipped.
    const QList<QByteArray> lines = m.message.left(m.message.indexOf("\r\n\r\n")).split('\n');
    QStringList names;
    for (const QByteArray &line : lines)
        if (!line.startsWith(' '))
            names << QString::fromLatin1(line.left(line.indexOf(':')));
    // The exact header list in its exact order: nothing from the user's input may add, drop or
    // move a header.
    QStringList expected{"From", "To", "Subject", "Date", "Message-ID", "X-Telvin-Machine",
                         "MIME-Version", "Content-Type", "Content-Transfer-Encoding"};
    // Reply-To goes third, after From and To, and only when the given address was plain.
    if (!replyTo.isEmpty())
        expected.insert(2, QStringLiteral("Reply-To"));
    QCOMPARE(names, expected);
    QVERIFY(m.message.contains("To: bayi@telvin.example\r\n"));
    if (!replyTo.isEmpty())
        QVERIFY(m.message.contains("Reply-To: " + replyTo.toLatin1() + "\r\n"));
    QFile eml(m.emlPath);
    QVERIFY(eml.open(QIODevice::ReadOnly));
    // The outbox file must be byte for byte the message stored in the database.
    QCOMPARE(eml.readAll(), m.message);
}

void TestDistributorService::longSubjectsFoldIntoEncodedWords()
{
    // Each repeat is six two-byte UTF-8 letters and a space, 13 bytes, so 20 repeats make 260
    // bytes, far more than one 75-character encoded word can hold.
    const QString subject = QString(QStringLiteral("Şğüçöı ")).repeated(20);
    const QByteArray words = Mime::encodedWords(subject);
    QByteArray decoded;
    for (const QByteArray &line : words.split('\n')) {
        const QByteArray word = line.trimmed();
        // RFC 2047 limits each encoded word to 75 characters, prefix and suffix included.
        QVERIFY(word.size() <= 75);
        QVERIFY(word.startsWith("=?UTF-8?B?") && word.endsWith("?="));
        // The prefix =?UTF-8?B? is 10 characters and the suffix ?= is 2, so the base64 text is the
        // word minus 12.
        decoded += QByteArray::fromBase64(word.mid(10, word.size() - 12));
    }
    // The decoded pieces joined together must give back the exact subject.
    QCOMPARE(QString::fromUtf8(decoded), subject);
}

void TestDistributorService::signIn_data()
{
    QTest::addColumn<QString>("machine");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("outcome");  // 0: refused
    const QString dealer = DemoGenerator::dealerMachine();
    // A right password signs in with the success outcome; the refused rows all expect the same
    // wrong-credentials error.
    QTest::newRow("right") << dealer << "DEMO" << "1234" << SessionProof::kSignedIn;
    QTest::newRow("wrong password") << dealer << "DEMO" << "1235" << 0;
    // The stored password is in upper case, so the lower-case form is refused.
    QTest::newRow("password in lower case") << dealer << "DEMO" << "abcd" << 0;
    QTest::newRow("another user's name") << dealer << "SATICI1" << "1234" << 0;
    QTest::newRow("unknown machine") << "BILINMEYEN-PC" << "DEMO" << "1234" << 0;
    // An inactive user passes the proof but gets the inactive outcome and user number 0, not a
    // session.
    QTest::newRow("inactive user") << "PASIF-PC" << "PASIF" << "1234" << SessionProof::kInactive;
}

void TestDistributorService::signIn()
{
    QFETCH(QString, machine);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, outcome);
    // The data-driven slot runs once per row, so the inactive user and its machine are created
    // only once.
    if (!m_storage->userByName(QStringLiteral("PASIF"))) {
        UserRecord inactive;
        inactive.name = QStringLiteral("PASIF");
        inactive.password = QStringLiteral("1234");
        inactive.accountId = 1;
        inactive.active = 0;
        m_storage->bindMachine(QStringLiteral("PASIF-PC"), m_storage->insertUser(inactive));
    }
    // Each row from an address of its own, so the failures do not add up.
    const QString peer = QStringLiteral("10.1.0.%1").arg(QTest::currentDataTag()[0]);
    Scram::ClientExchange exchange(user);
    const QByteArray serverFirst = m_service->Challenge(machine, exchange.clientFirstBare());
    const QByteArray clientFinal = exchange.clientFinal(serverFirst, password);
    // The client can build its final message even for an unknown machine or user, because the
    // challenge has the same form either way.
    QVERIFY(!clientFinal.isEmpty());  // who exists or not, the answer has the same form
    const auto signIn = [&](const QByteArray &first) {
        return m_service->SignIn(peer, exchange.clientFirstBare(), first, machine, user,
                                 clientFinal);
    };
    // Every refusal carries the same text, so an answer never tells which part was wrong.
    if (outcome == 0) {
        try {
            signIn(serverFirst);
            QFAIL("signed in");
        } catch (const ServiceError &e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QString::fromUtf8(SessionProof::kWrongCredentials));
        }
        return;
    }
    const auto result = signIn(serverFirst);
    QCOMPARE(result.outcome, outcome);
    QCOMPARE(result.userId, outcome == SessionProof::kSignedIn ? m_dealer : 0);
    // The server proved it holds the verifier; the database holds no password.
    QVERIFY(exchange.serverVerified(result.serverFinal));
    // After a sign-in, the stored password is a SCRAM verifier.
    QVERIFY(Scram::isVerifier(m_storage->userByMachine(machine)->password));
    // A proof is good for its exchange only: replayed against a new one it fails.
    const QByteArray another = m_service->Challenge(machine, exchange.clientFirstBare());
    QVERIFY(another != serverFirst);
    QVERIFY_THROWS_EXCEPTION(ServiceError, signIn(another));
    // The login record and the account record never carry the password.
    QVERIFY(m_service->BuyukGetir(machine)->SIFRE().isEmpty());
    if (result.userId)
        QVERIFY(m_service->MobilCariBilgisiGetir(result.userId, 0, machine)->SIFRE().isEmpty());
}

void TestDistributorService::failedSignInsShutTheAddressOut()
{
    // Returns an empty string on success and the service's error text otherwise, so the slot can
    // compare answers directly.
    const auto attempt = [&](const QString &from, const QString &machine, const QString &user,
                             const QString &password) {
        try {
            Scram::ClientExchange exchange(user);
            const QByteArray first = m_service->Challenge(machine, exchange.clientFirstBare());
            m_service->SignIn(from, exchange.clientFirstBare(), first, machine, user,
                              exchange.clientFinal(first, password));
            return QString();
        } catch (const ServiceError &e) {
            return QString::fromUtf8(e.what());
        }
    };
    const QString wrong = QString::fromUtf8(SessionProof::kWrongCredentials);
    const auto waits = [](const QString &answer) {
        return answer.startsWith(QStringLiteral("Çok fazla hatalı giriş denemesi"));
    };

    // A guesser behind the office's address: unknown machines and names that are no pair,
    // six failures in all.
    const QString office = QStringLiteral("192.0.2.7");
    // Each round adds two failures from the same address, a lookup of an unknown machine and a
    // sign-in on it, six in all.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(!m_service->BuyukGetir(QStringLiteral("TAHMIN-%1").arg(i), office)->Varmi());
        QCOMPARE(attempt(office, QStringLiteral("TAHMIN-%1").arg(i), QStringLiteral("DEMO"),
                         QStringLiteral("1234")),
                 wrong);
    }
    // He now waits for his guesses...
    QVERIFY_THROWS_EXCEPTION(ServiceError, m_service->BuyukGetir(QStringLiteral("TAHMIN-X"),
                                                                 office));
    QVERIFY(waits(attempt(office, QStringLiteral("TAHMIN-X"), QStringLiteral("DEMO"),
                          QStringLiteral("1234"))));
    // ...while the dealer beside him logs in: his record, his password, his token.
    const QString dealer = DemoGenerator::dealerMachine();
    // A known machine with its own user and password still signs in from the same address, and a
    // token issued for it resumes there.
    QVERIFY(m_service->BuyukGetir(dealer, office)->Varmi());
    QCOMPARE(attempt(office, dealer, QStringLiteral("DEMO"), QStringLiteral("1234")), QString());
    const QString token = m_service->issueToken(m_dealer, dealer);
    QCOMPARE(m_service->resumeToken(office, token), m_dealer);
    // Another address is not affected at all.
    QVERIFY(!m_service->BuyukGetir(QStringLiteral("TAHMIN-Y"), QStringLiteral("192.0.2.8"))
                 ->Varmi());

    // 64 addresses guessing one user's password: past the free failures the user waits,
    // whichever address asks, even with the right password; other users do not.
    UserRecord target;
    target.name = QStringLiteral("HEDEF");
    target.password = QStringLiteral("DOGRU");
    target.accountId = 1;
    // A user whose password is stored in clear; its first successful check replaces it with a
    // verifier.
    m_storage->bindMachine(QStringLiteral("HEDEF-PC"), m_storage->insertUser(target));
    QStringList answers;
    for (int i = 0; i < 64; ++i)
        answers << attempt(QStringLiteral("198.51.100.%1").arg(i), QStringLiteral("HEDEF-PC"),
                           QStringLiteral("HEDEF"), QStringLiteral("YANLIS%1").arg(i));
    // Of 64 wrong guesses from different addresses, the first six get the wrong-credentials answer
    // and the other 58 the waiting message: 6 + 58 = 64.
    QCOMPARE(answers.count(wrong), 6);  // five free, the sixth starts the wait
    QCOMPARE(int(std::count_if(answers.cbegin(), answers.cend(), waits)), 58);
    // The wait is held per user, so even the right password from a new address is held back.
    QVERIFY(waits(attempt(QStringLiteral("203.0.113.1"), QStringLiteral("HEDEF-PC"),
                          QStringLiteral("HEDEF"), QStringLiteral("DOGRU"))));
    // The sign-in replaced the password kept in clear by its verifier; the operator's
    // migration does the same for a user who has not signed in yet, once.
    QVERIFY(Scram::isVerifier(m_storage->userByName(QStringLiteral("HEDEF"))->password));
    UserRecord old;
    old.name = QStringLiteral("ESKI");
    old.password = QStringLiteral("PAROLA");
    old.accountId = 1;
    m_storage->bindMachine(QStringLiteral("ESKI-PC"), m_storage->insertUser(old));
    // The first run converts at least the new user's clear password; the second finds nothing left
    // and returns 0.
    QVERIFY(m_service->migratePasswords() >= 1);
    QVERIFY(Scram::isVerifier(m_storage->userByName(QStringLiteral("ESKI"))->password));
    QCOMPARE(m_service->migratePasswords(), 0);
    // The lower-case password succeeds against a verifier made from the upper-case one, so input
    // is upper-cased before the check.
    QCOMPARE(attempt(QStringLiteral("203.0.113.2"), QStringLiteral("ESKI-PC"),
                     QStringLiteral("ESKI"), QStringLiteral("parola")),
             QString());
    // One of the 64 guessing addresses still signs in the dealer: failures against another user do
    // not block it.
    QCOMPARE(attempt(QStringLiteral("198.51.100.1"), dealer, QStringLiteral("DEMO"),
                     QStringLiteral("1234")),
             QString());
}

void TestDistributorService::callsWithoutRecordAnswerOnlyTheCallersAccounts()
{
    // Documents of account 2 (the first representative's), found as its representative.
    const int owner = caller(2);
    // Finds one invoice, one collection with a card receipt, one order and one basket line of
    // account 2, so every call below has a real document to ask for.
    int invoice = 0, collection = 0, receipt = 0;
    const auto statement = m_service->CariEkstreVer(owner, 2);
    for (int r = 0; r < statement->RecordCount(); ++r) {
        const QString kind = statement->FieldByName(QStringLiteral("TURADI")).stringAt(r);
        const int id = int(statement->FieldByName(QStringLiteral("IDNO")).intAt(r));
        // Each id is kept from the first matching row only; a collection without a receipt is
        // passed over for a later one.
        if (kind.contains(QStringLiteral("Fatura")) && !invoice)
            invoice = id;
        if (kind == QStringLiteral("Tahsilat") && !receipt) {
            collection = id;
            receipt = m_service->SanalposSiranoVer(owner, id);
        }
    }
    const int order =
        int(m_service->OncekiSiparisler(owner, 2)->FieldByName(QStringLiteral("IDNO")).intAt(0));
    auto rep = session(DemoGenerator::repMachine());
    rep->SetCARINO(2);
    // Adds a basket line so that account 2's basket is not empty.
    m_service->SepetEkle2(rep.get(), 2, 30, {}, {}, 1, 20, 1, 0, rep->Sirano(), 0, 0, 0, 0);
    const auto basket = m_service->SepetVer2(owner, 2);
    const int line = int(basket->FieldByName(QStringLiteral("SIRANO")).intAt(0));
    QVERIFY(invoice && collection && receipt && order && line);

    // The owner is answered; the dealer of account 1, the other representative and a
    // connection that has not signed in are refused or told of nothing.
    const auto refusedTo = [&](int who) {
        QStringList answered;
        const auto check = [&](const char *name, const std::function<bool()> &call) {
            try {
                if (call())
                    answered << QLatin1String(name);
            } catch (const ServiceError &) {
            }
        };
        check("SepetVer2", [&] { return m_service->SepetVer2(who, 2)->RecordCount() > 0; });
        check("CariVadeGunGecmismiBul", [&] {
            m_service->CariVadeGunGecmismiBul(who, 2);
            return true;
        });
        check("SepetSecimGuncelle", [&] {
            m_service->SepetSecimGuncelle(who, line, 0);
            return true;
        });
        check("OncekiSiparisler", [&] { return m_service->OncekiSiparisler(who, 2) != nullptr; });
        check("SiparisAyrintisi2",
              [&] { return m_service->SiparisAyrintisi2(who, 2, order)->RecordCount() > 0; });
        check("SiparisAytintisiDip", [&] {
            return !m_service->SiparisAytintisiDip(who, 1, order)->Durumu().isEmpty();
        });
        check("BakiyelerVer2", [&] { return m_service->BakiyelerVer2(who, 2) != nullptr; });
        check("TumSiparislerVer", [&] { return m_service->TumSiparislerVer(who, 2, 0) != nullptr; });
        check("StokHareketVer", [&] { return m_service->StokHareketVer(who, 2, 30) != nullptr; });
        check("CariEkstreVer", [&] { return m_service->CariEkstreVer(who, 2) != nullptr; });
        check("FaturaGetir", [&] { return m_service->FaturaGetir(who, 2, invoice) != nullptr; });
        check("FaturaAltGetir", [&] { return m_service->FaturaAltGetir(who, invoice) != nullptr; });
        check("Tahsilat", [&] { return m_service->Tahsilat(who, collection) != nullptr; });
        check("SanalposSiranoVer",
              [&] { return m_service->SanalposSiranoVer(who, collection) != 0; });
        check("SAnalPosPdfVer", [&] { return !m_service->SAnalPosPdfVer(who, receipt).isEmpty(); });
        check("CariDurumVer", [&] {
            m_service->CariDurumVer(who, 2);
            return true;
        });
        check("RaporGetir", [&] {
            return !m_service->RaporGetir(who, 6, 6, owner, 2, {}, 45000, 45000).isEmpty();
        });
        return answered;
    };
    // The dealer, the second representative and user 0 must each get nothing from any of the
    // calls.
    QCOMPARE(refusedTo(m_dealer), QStringList());
    QCOMPARE(refusedTo(m_rep2), QStringList());
    QCOMPARE(refusedTo(0), QStringList());
    // 17 is the number of checks above, so the owner is answered by every call.
    QCOMPARE(refusedTo(owner).size(), 17);
}

void TestDistributorService::sessionTokens()
{
    const QString machine = DemoGenerator::dealerMachine();
    const QString peer = QStringLiteral("10.9.9.9");
    const QString token = m_service->issueToken(m_dealer, machine);
    // The token resumes on a peer other than where it was issued.
    QCOMPARE(m_service->resumeToken(peer, token), m_dealer);
    // Another user's number or a changed signature: refused.
    const int dot = token.indexOf(QLatin1Char('.'));
    QByteArray payload = QByteArray::fromBase64(token.left(dot).toLatin1(),
                                                QByteArray::Base64UrlEncoding);
    // The payload begins with the user number up to the first colon; swapping in another user's
    // number and keeping the signature must be refused.
    payload.replace(0, payload.indexOf(':'), QByteArray::number(m_rep1));
    const QString otherUser =
        QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding
                                             | QByteArray::OmitTrailingEquals))
        + token.mid(dot);
    QCOMPARE(m_service->resumeToken(peer, otherUser), 0);
    // Changing the last character of the signature breaks it.
    QCOMPARE(m_service->resumeToken(peer, token.left(token.size() - 1) + QLatin1Char('x')), 0);
    QCOMPARE(m_service->resumeToken(peer, QStringLiteral("rubbish")), 0);
    // Moving the machine to another user ends the token.
    m_storage->bindMachine(machine, m_rep1);
    QCOMPARE(m_service->resumeToken(peer, token), 0);
    m_storage->bindMachine(machine, m_dealer);
    QCOMPARE(m_service->resumeToken(peer, token), m_dealer);
}

// The web shop's sign-in: only dealers the operator allowed, with the desktop's password
// and the desktop's count of failures.
void TestDistributorService::webSignIn()
{
    UserRecord dealer;
    dealer.name = QStringLiteral("WEBBAYI");
    // The password is stored as a verifier from the start, made from the upper-case SIFRE.
    dealer.password = Scram::Verifier::make(QStringLiteral("SIFRE")).toText();
    dealer.accountId = 2;
    const int id = m_storage->insertUser(dealer);
    m_storage->bindMachine(QStringLiteral("WEBBAYI-PC"), id);
    const auto attempt = [&](const QString &user, const QString &password) {
        try {
            return QString::number(
                m_service->WebSignIn(QStringLiteral("192.0.2.50"), user, password));
        } catch (const ServiceError &e) {
            return QString::fromUtf8(e.what());
        }
    };
    const QString wrong = QString::fromUtf8(SessionProof::kWrongCredentials);
    const QString noAccess = QStringLiteral("Bu kullanıcı için web erişimi açılmamış. Lütfen "
                                            "distribütörünüze başvurun.");

    // Without web access the user gets the no-access text, even though the lower-case credentials
    // would be accepted.
    QCOMPARE(attempt(QStringLiteral("webbayi"), QStringLiteral("sifre")), noAccess);
    m_storage->setUserWebAccess(id, true);
    // Names and passwords in the login's case, as the desktop's fields force it.
    QCOMPARE(attempt(QStringLiteral(" webbayi "), QStringLiteral("sifre")), QString::number(id));
    QCOMPARE(m_service->webSessionRecord(id)->CARINO(), 2);
    // An unknown user gets the same wrong-credentials text as a wrong password.
    QCOMPARE(attempt(QStringLiteral("YOKBOYLE"), QStringLiteral("SIFRE")), wrong);
    // Web access alone does not admit a representative; the web shop refuses anyone who is not a
    // dealer, and its session record throws for him.
    m_storage->setUserWebAccess(m_rep1, true);
    QVERIFY(attempt(QStringLiteral("SATICI1"), QStringLiteral("1234"))
                .startsWith(QStringLiteral("Web mağazası bayilerimiz içindir")));
    QVERIFY_THROWS_EXCEPTION(ServiceError, m_service->webSessionRecord(m_rep1));

    // Wrong passwords on the web count where the desktop's do: past the free ones the user
    // waits on both, even with the right password.
    QStringList answers;
    // Six wrong web passwords: all six get the wrong-credentials answer, and the next attempt
    // waits even with the right password.
    for (int i = 0; i < 6; ++i)
        answers << attempt(QStringLiteral("WEBBAYI"), QStringLiteral("YANLIS%1").arg(i));
    QCOMPARE(answers.count(wrong), 6);
    const QString waits = QStringLiteral("Çok fazla hatalı giriş denemesi");
    QVERIFY(attempt(QStringLiteral("WEBBAYI"), QStringLiteral("SIFRE")).startsWith(waits));
    // The desktop sign-in for the same user, from another address, is refused too, since web and
    // desktop share one count.
    Scram::ClientExchange exchange(QStringLiteral("WEBBAYI"));
    const QByteArray first = m_service->Challenge(QStringLiteral("WEBBAYI-PC"),
                                                  exchange.clientFirstBare());
    QVERIFY_THROWS_EXCEPTION(
        ServiceError, m_service->SignIn(QStringLiteral("203.0.113.9"), exchange.clientFirstBare(),
                                        first, QStringLiteral("WEBBAYI-PC"),
                                        QStringLiteral("WEBBAYI"),
                                        exchange.clientFinal(first, QStringLiteral("SIFRE"))));

    // Access turned off ends what the user holds.
    m_storage->setUserWebAccess(id, false);
    // Turning access off makes the user's web session record throw.
    QVERIFY_THROWS_EXCEPTION(ServiceError, m_service->webSessionRecord(id));
}

QTEST_MAIN(TestDistributorService)
#include "tst_distributorservice.moc"
