#pragma once

#include "storage.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QVariant>
#include <QVector>

#include <functional>
#include <optional>

// The columns of a stock answer, spelled as the client reads them. PostgreSQL folds the
// names to lower case; every storage matches an answer to its fields regardless of case.
#define STOCK_COLUMNS                                                                         \
    "s.id AS STOK_STOKNO, s.code AS BARKOD, s.name AS ADI, s.other_name AS DIGERADI, "        \
    "s.oem1 AS OEM1, s.oem2 AS OEM2, s.oem3 AS OEM3, s.oem4 AS OEM4, s.oem_no AS OEMNO, "     \
    "s.finish_code AS FINISHKOD, s.maker_code AS URETICIKODU, s.dp_code AS DPKOD, "           \
    "s.p_code AS PKOD, s.barcode_no AS BARKOD_BARKODNO, s.make AS MARKA, s.model AS MODEL, "  \
    "s.main_group AS ANAGRUP, s.special_code AS OZELKOD, s.unit AS BIRIM, "                   \
    "s.availability AS DURUM, {flag s.picture_id IS NOT NULL} AS RESIM, "                     \
    "{flag s.is_new > 0} AS Y, {flag s.campaign > 0} AS K, s.vat AS KDV, s.price AS FIYAT, "  \
    "s.list_price AS LISTEFIYAT1, "                                                           \
    "CASE WHEN s.campaign > 0 THEN s.campaign_price ELSE 0 END AS KAMPFIYAT, "                \
    "s.list_price AS ESKIFIYAT, s.net_price AS NETFIYAT, s.gross_price AS KDVDAHIL, "         \
    "s.disc1 AS IND1, s.disc2 AS IND2, s.disc3 AS IND3, s.disc4 AS IND4, "                    \
    "s.discount_text AS INDIRIMYAZI, s.disc1 AS INDIRIM, s.on_hand AS KALAN, "                \
    "s.ordered_by_customers AS ALINANSIPARIS, s.ordered_from_suppliers AS VERILENSIPARIS "

// The columns of the customer list over account `a`, its balance `bal` and the counts of
// its basket lines and orders; how the accounts are found is each storage's own.
#define CUSTOMER_COLUMNS                                                                      \
    "a.id AS CARINO, a.code AS CARIKOD, a.name AS CARIADI, "                                  \
    "r.name AS SATICISI, COALESCE(bal, 0) AS TLBAKIYE, "                                      \
    "CASE WHEN bal > 0 THEN 'Borçlu' WHEN bal < 0 THEN 'Alacaklı' ELSE '' END AS DURUM, "     \
    "a.special_code AS OZELKOD, a.code1 AS KOD1, a.code2 AS KOD2, a.code3 AS KOD3, "          \
    "a.code4 AS KOD4, a.code5 AS KOD5, a.tel1 AS TEL1, a.tel2 AS TEL2, "                      \
    "a.district AS ILCE, a.city AS IL, a.gsm AS GSM, "                                        \
    "(SELECT COUNT(*) FROM basket_line l WHERE l.account_id = a.id) AS SEPET, "               \
    "a.contact AS YETKILI, a.discount AS INDIRIM, a.due_days AS VADE, "                       \
    "a.due_check_days AS VADEKONTROLGUN, a.due_check_months AS VADEKONTROLAY, "               \
    "a.tax_office AS VERGIDAIRESI, a.tax_number AS VERGINO, a.address1 AS ADRES1, "           \
    "a.address2 AS ADRES2, a.main_group AS ANAGRUP, a.sub_group AS ALTGRUP, "                 \
    "a.fax1 AS FAX1, a.fax2 AS FAX2, a.email AS EMAIL, "                                      \
    "(SELECT COUNT(*) FROM sales_order o WHERE o.account_id = a.id AND o.status = 2) "        \
    "  AS ALINDI, "                                                                           \
    "(SELECT COUNT(*) FROM sales_order o WHERE o.account_id = a.id AND o.status = 3) "        \
    "  AS ONAYLANDI, "                                                                        \
    "(SELECT COUNT(*) FROM sales_order o WHERE o.account_id = a.id AND o.status = 4) "        \
    "  AS GORULDU, "                                                                          \
    "(SELECT COUNT(*) FROM sales_order o WHERE o.account_id = a.id AND o.status = 6) "        \
    "  AS HAZIRLANDI, "                                                                       \
    "(SELECT COUNT(*) FROM sales_order o WHERE o.account_id = a.id AND o.status = 5) "        \
    "  AS PARCALIHAZIRLANDI "

// One row of an answer, read by column; a null reads as 0 or empty.
class SqlRow
{
public:
    virtual bool isNull(int column) const = 0;
    virtual qint64 integer(int column) const = 0;
    virtual double number(int column) const = 0;
    virtual QString text(int column) const = 0;
    virtual QByteArray bytes(int column) const = 0;

protected:
    ~SqlRow() = default;
};

// The storage's business written once in SQL for every database it runs on. Queries are
// literals with `?` or `?N` parameters; where databases spell a thing differently the text
// names it in braces and each storage fills it in once per text:
//   {round2 x}        x rounded to two decimals
//   {greatest a, b}   the larger of two values
//   {flag x}          a truth value as 0 or 1
//   {leadingInt x}    the digits x starts with as a number, 0 when none
//   {idOrNext t}      the parameter, or table t's next id when it is null
//   {forUpdate}       locks the rows read until the transaction ends ({forUpdate l}: those
//                     of table l); nothing where a transaction holds the whole database
// A literal's address identifies its statement, so every text must be a literal.
class SqlStorage : public Storage
{
public:
    // The text with its {pieces} filled in by `piece` (name, argument); a piece it does
    // not know answers a null array.
    using Piece = QByteArray (*)(QByteArrayView name, QByteArrayView argument);
    static QByteArray fillPieces(const char *sql, Piece piece);

    QString setting(const QString &key, const QString &fallback = QString()) override;
    void setSetting(const QString &key, const QString &value) override;
    QByteArray banner(int slot) override;
    void setBanner(int slot, const QByteArray &bytes) override;
    int insertScreen(const ScreenRecord &screen) override;
    void deleteScreens(int kind) override;
    int screenCount(int kind) override;
    std::optional<ScreenRecord> screenAt(int kind, int position) override;
    std::vector<ScreenRecord> screens(int kind) override;
    int insertDeliveryMode(const QString &name) override;
    int insertCargoType(const QString &name) override;
    int insertCargoCompany(int typeId, const QString &name, const QString &warning) override;
    DatasetPtr deliveryModes() override;
    DatasetPtr cargoTypes() override;
    DatasetPtr cargoCompanies(int typeId) override;
    bool deliveryModeExists(int id) override;
    bool cargoTypeExists(int id) override;
    bool cargoCompanyOfType(int companyId, int typeId) override;

    int insertSalesRep(const SalesRepRecord &rep) override;
    std::optional<SalesRepRecord> salesRep(int id) override;
    int insertAccount(const AccountRecord &account) override;
    std::optional<AccountRecord> account(int id) override;
    std::vector<AccountRecord> accountsOfRep(int repId) override;
    int insertUser(const UserRecord &user) override;
    std::optional<UserRecord> user(int id) override;
    std::optional<UserRecord> userByName(const QString &name) override;
    std::optional<UserRecord> userByMachine(const QString &machineId) override;
    std::vector<int> userIds() override;
    void setUserPassword(int id, const QString &stored) override;
    void bindMachine(const QString &machineId, int userId) override;
    void setUserWebAccess(int id, bool allowed) override;
    void insertWebSession(const WebSessionRecord &session) override;
    std::optional<WebSessionRecord> webSession(const QString &tokenHash) override;
    void touchWebSession(const QString &tokenHash, double now) override;
    void deleteWebSession(const QString &tokenHash) override;
    int deleteIdleWebSessions(double before) override;
    StatusCounts statusCounts(int repId) override;
    int basketAccounts(int repId) override;
    int ownerAccount(Owned kind, int id) override;

    void saveStock(const std::vector<StockRecord> &items) override;
    std::optional<StockRecord> stock(int id) override;
    int insertPicture(const QByteArray &jpeg) override;
    QByteArray stockPicture(int stockId) override;
    DatasetPtr newItems() override;
    DatasetPtr campaignItems() override;
    int newItemCount() override;
    int campaignItemCount() override;

    DatasetPtr basket(int accountId) override;
    int basketLineCount(int accountId) override;
    std::optional<BasketLineRecord> basketLine(int id) override;
    std::optional<BasketLineRecord> basketLineOfStock(int accountId, int stockId) override;
    int insertBasketLine(const BasketLineRecord &line) override;
    void updateBasketLine(const BasketLineRecord &line) override;
    bool setBasketSelection(int lineId, int selected) override;
    bool deleteBasketLine(int lineId) override;
    int deleteBasket(int accountId) override;

    int placeOrder(const OrderRecord &order) override;
    int insertOrder(const OrderRecord &order, const std::vector<OrderLineRecord> &lines) override;
    DatasetPtr orders(int accountId) override;
    DatasetPtr orderLines(int orderId) override;
    std::optional<OrderFooterRecord> orderFooter(int orderId) override;
    DatasetPtr backOrders(int accountId) override;
    double backOrderQuantity(int accountId) override;
    DatasetPtr orderLinesOfStock(int accountId, int stockId) override;
    std::optional<OrderLineRecord> orderLine(int id) override;
    void updateOrderLine(const OrderLineRecord &line) override;
    DatasetPtr ordersTaken(int repId, double from, double to) override;
    DatasetPtr stocksSold(int repId, double from, double to) override;

    int insertInvoice(const InvoiceRecord &invoice) override;
    int insertCollection(const CollectionRecord &collection) override;
    void insertStatementEntry(int accountId, const StatementEntryRecord &entry) override;
    DatasetPtr statement(int accountId) override;
    std::vector<StatementEntryRecord> statementEntries(int accountId) override;
    DatasetPtr stockMovements(int accountId, int stockId) override;
    DatasetPtr invoiceLines(int accountId, int invoiceId) override;
    DatasetPtr invoiceTotals(int invoiceId) override;
    DatasetPtr collection(int collectionId) override;
    int receiptNumber(int collectionId) override;
    QByteArray receipt(int number) override;

    int insertMail(const MailRecord &mail) override;
    std::vector<MailRecord> mails() override;
    std::vector<MailRecord> dueMails(double now) override;
    void markMailDelivered(int id, double when) override;
    void markMailFailed(int id, int attempts, double nextAttempt, const QString &error) override;

protected:
    using Params = QVector<QVariant>;

    using Row = SqlRow;

    // What each storage provides, on the calling thread's connection.
    // Runs a statement and hands every row of its answer to `row`.
    virtual void select(const char *sql, const Params &params,
                        const std::function<void(const Row &)> &row) = 0;
    // An answer straight into a dataset with exactly these fields (answerfields.h).
    virtual void readInto(const char *sql, const Params &params, Dataset &out,
                          const QVector<FieldDef> &defs) = 0;
    // Runs a statement that answers no rows; how many rows it changed.
    virtual qint64 exec(const char *sql, const Params &params = {}) = 0;
    // The same statement once for each of `count` rows, as a bulk load.
    virtual void execEach(const char *sql, size_t count,
                          const std::function<Params(size_t)> &row) = 0;
    // Rows of `table` were stored with ids of their own; the ids handed out next must
    // follow them.
    virtual void idsTaken(const char *table) = 0;
    // A byte string that may be missing, as this storage has always stored one.
    virtual QVariant optionalBytes(const QByteArray &bytes) const = 0;
    // Whether other servers change the same database, so rows are locked before changes.
    virtual bool locksRows() const = 0;

    // The first row read by `read`, or nothing.
    template <typename Read>
    auto first(const char *sql, const Params &params, Read &&read)
        -> std::optional<std::decay_t<decltype(read(std::declval<const Row &>()))>>
    {
        std::optional<std::decay_t<decltype(read(std::declval<const Row &>()))>> out;
        select(sql, params, [&](const Row &r) {
            if (!out)
                out = read(r);
        });
        return out;
    }
    // The first column of the first row; the fallback when there is no row or it is null.
    qint64 scalarInt(const char *sql, const Params &params, qint64 fallback = 0);
    double scalarDouble(const char *sql, const Params &params);
    QString scalarText(const char *sql, const Params &params, const QString &fallback);
    QByteArray scalarBytes(const char *sql, const Params &params);
    DatasetPtr dataset(const char *sql, const Params &params, const QVector<FieldDef> &defs);

    // The two reports' texts (parameters: representative, first day, last day).
    static const char *const kOrdersTaken;
    static const char *const kStocksSold;
};
