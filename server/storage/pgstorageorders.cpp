// Basket, orders, account documents and the mail outbox of PgStorage.
#include "pgstorage.h"

#include "answerfields.h"
#include "storagekeys.h"
#include "pgdatabase.h"
#include "pgrows.h"
#include "storageerror.h"

namespace {

// Appends a line's amounts as query parameters in the order AMOUNT_COLUMNS names them: quantity,
// unit price, VAT, every discount rate, gross, discount, net unit price, net, tax, then the
// discount text. With the four discounts that AMOUNT_COLUMNS expects, this adds 13 values, so 9
// leading fields end at $22.
void addAmounts(QVector<QVariant> &p, const LineAmounts &a)
{
    p << a.quantity << a.unitPrice << a.vat;
    for (double d : a.discounts)
        p << d;
    p << a.gross << a.discount << a.netUnit << a.net << a.tax << a.discountText;
}

// Reads the amount columns back in the same order as addAmounts writes them, starting at column
// `first`. It returns the index just past the last column read. For example, first = 10 reads
// columns 10 to 22 and returns 23. The callers here do not use the return value.
int readAmounts(const PgResult &r, int row, int first, LineAmounts &a)
{
    int c = first;
    a.quantity = r.number(row, c++);
    a.unitPrice = r.number(row, c++);
    a.vat = r.number(row, c++);
    for (double &d : a.discounts)
        d = r.number(row, c++);
    a.gross = r.number(row, c++);
    a.discount = r.number(row, c++);
    a.netUnit = r.number(row, c++);
    a.net = r.number(row, c++);
    a.tax = r.number(row, c++);
    a.discountText = r.text(row, c++);
    return c;
}

// Column list shared by the basket and order INSERTs, by the INSERT … SELECT copy in placeOrder
// and by BASKET_COLUMNS. Its order must match addAmounts and readAmounts, or values land in the
// wrong columns.
#define AMOUNT_COLUMNS                                                                        \
    "quantity, unit_price, vat, disc1, disc2, disc3, disc4, gross, discount, net_unit, net, " \
    "tax, discount_text"

}  // namespace

// --- basket ----------------------------------------------------------------------------

#define LINE_STOCK_COLUMNS                                                                    \
    "s.finish_code AS FINISHKOD, s.oem_no AS OEMNO, s.name AS ACIKLAMA, "                     \
    "a.code AS CARIKOD, a.name AS CARIADI, s.oem1 AS OEM1, s.oem2 AS OEM2, s.oem3 AS OEM3, "  \
    "s.oem4 AS OEM4, s.id AS STOK_STOKNO, s.maker_code AS URETICIKODU, "                      \
    "s.other_name AS DIGERADI, s.dp_code AS DPKOD, s.p_code AS PKOD, s.make AS MARKA, "       \
    "s.model AS MODEL, s.main_group AS ANAGRUP, s.special_code AS OZELKOD, "                  \
    "s.on_hand AS ELDEKI, s.availability AS DURUM, "                                          \
    "s.ordered_by_customers AS ALINANSIPARIS, s.ordered_from_suppliers AS VERILENSIPARIS, "   \
    "'TL' AS KUR, 1.0 AS KURTL, "

// Lists an account's basket lines in ascending line id, with stock and account details from
// LINE_STOCK_COLUMNS. That macro ends in a comma so the basket columns follow it directly. The
// inner joins drop a line whose stock or account row is missing. The LEFT JOIN keeps a line whose
// user is missing, with VEREN null. Some values appear under two names: date, unit price and user
// id. KALAN here is the stock's on-hand quantity.
DatasetPtr PgStorage::basket(int accountId)
{
    auto out = std::make_shared<Dataset>();
    pgReadInto(db().exec("SELECT " LINE_STOCK_COLUMNS
                         "b.selected AS SEC, b.date AS VERILISTARIHI, b.id AS SIRANO, "
                         "b.account_id AS CARINO, b.date AS TARIH, b.stock_id AS STOKNO, "
                         "b.code AS BARKOD, b.name AS STOKADI, b.quantity AS MIKTAR, "
                         "b.unit_price AS BIRIMFIYAT, b.unit_price AS ILKFIYAT, "
                         "b.gross AS TUTAR, b.discount_text AS INDIRIMYAZI, "
                         "b.disc1 AS INDIRIMORANI1, b.disc2 AS INDIRIMORANI2, "
                         "b.disc3 AS INDIRIMORANI3, b.disc4 AS INDIRIMORANI4, "
                         "b.discount AS INDIRIMTUTAR, b.net_unit AS NETBIRIMFIYAT, "
                         "b.vat AS KDV, b.tax AS VERGITUTARI, b.net AS NETTUTAR, "
                         "b.user_id AS VERENIDNO, b.time AS SAAT, b.user_id AS VERENSIRANO, "
                         "u.name AS VEREN, s.on_hand AS KALAN "
                         "FROM basket_line b JOIN stock s ON s.id = b.stock_id "
                         "JOIN account a ON a.id = b.account_id "
                         "LEFT JOIN app_user u ON u.id = b.user_id "
                         "WHERE b.account_id = $1 ORDER BY b.id",
                         {accountId}),
               *out, AnswerFields::orderLineFields());
    return out;
}

// COUNT(*) always returns exactly one row, so reading cell (0, 0) is valid even for an account
// with no lines, which gives 0.
int PgStorage::basketLineCount(int accountId)
{
    return int(db().exec("SELECT COUNT(*) FROM basket_line WHERE account_id = $1", {accountId})
                   .integer(0, 0));
}

// The ten leading columns land at indexes 0 to 9, which is where readBasketLine reads them, and
// the amount columns start at index 10.
#define BASKET_COLUMNS "id, account_id, stock_id, user_id, code, name, selected, campaign, " \
                       "date, time, " AMOUNT_COLUMNS

namespace {

// Only the first row is read, and an empty result gives nullopt. If more than one row matches, the
// one returned is not fixed, because the queries that call this have no ORDER BY.
std::optional<BasketLineRecord> readBasketLine(const PgResult &r)
{
    if (!r.rows())
        return std::nullopt;
    BasketLineRecord b;
    b.id = int(r.integer(0, 0));
    b.accountId = int(r.integer(0, 1));
    b.stockId = int(r.integer(0, 2));
    b.userId = int(r.integer(0, 3));
    b.code = r.text(0, 4);
    b.name = r.text(0, 5);
    b.selected = int(r.integer(0, 6));
    b.campaign = int(r.integer(0, 7));
    b.date = r.number(0, 8);
    b.time = r.text(0, 9);
    // Amounts start at column 10, just after `time`, matching BASKET_COLUMNS.
    readAmounts(r, 0, 10, b.amounts);
    return b;
}

}  // namespace

std::optional<BasketLineRecord> PgStorage::basketLine(int id)
{
    return readBasketLine(db().exec("SELECT " BASKET_COLUMNS " FROM basket_line WHERE id = $1",
                                    {id}));
}

// Looks up the account's line for one stock, giving nullopt when the basket has none for it.
std::optional<BasketLineRecord> PgStorage::basketLineOfStock(int accountId, int stockId)
{
    return readBasketLine(db().exec("SELECT " BASKET_COLUMNS " FROM basket_line "
                                    "WHERE account_id = $1 AND stock_id = $2",
                                    {accountId, stockId}));
}

// The nine fixed fields fill $1 to $9 and addAmounts fills $10 to $22. The clause from
// BASKET_LINE_REPLACES is spliced between VALUES and RETURNING. The new line's id is read from the
// first returned row.
int PgStorage::insertBasketLine(const BasketLineRecord &b)
{
    QVector<QVariant> p{b.accountId, b.stockId, b.userId, b.code, b.name, b.selected,
                        b.campaign, b.date, b.time};
    addAmounts(p, b.amounts);
    return int(db().exec("INSERT INTO basket_line(account_id, stock_id, user_id, code, name, "
                         "selected, campaign, date, time, " AMOUNT_COLUMNS ") VALUES "
                         "($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12,$13,$14,$15,$16,$17,$18,$19,"
                         "$20,$21,$22) " BASKET_LINE_REPLACES " RETURNING id",
                         p)
                   .integer(0, 0));
}

// Account, stock, date and time are never changed by this update. The five fixed fields take $1 to
// $5, the amounts take $6 to $18, and the id is appended last as $19. If no line has that id,
// nothing is written and nothing is reported.
void PgStorage::updateBasketLine(const BasketLineRecord &b)
{
    QVector<QVariant> p{b.userId, b.code, b.name, b.selected, b.campaign};
    addAmounts(p, b.amounts);
    p << b.id;
    db().exec("UPDATE basket_line SET user_id = $1, code = $2, name = $3, selected = $4, "
              "campaign = $5, quantity = $6, unit_price = $7, vat = $8, disc1 = $9, "
              "disc2 = $10, disc3 = $11, disc4 = $12, gross = $13, discount = $14, "
              "net_unit = $15, net = $16, tax = $17, discount_text = $18 WHERE id = $19",
              p);
}

// Returns whether a line with that id exists. PostgreSQL counts a matched row as affected even
// when `selected` already had the new value.
bool PgStorage::setBasketSelection(int lineId, int selected)
{
    return db().exec("UPDATE basket_line SET selected = $1 WHERE id = $2", {selected, lineId})
               .affected()
           > 0;
}

// Returns false when no line had that id.
bool PgStorage::deleteBasketLine(int lineId)
{
    return db().exec("DELETE FROM basket_line WHERE id = $1", {lineId}).affected() > 0;
}

// Returns how many lines were removed, which is 0 for an empty basket.
int PgStorage::deleteBasket(int accountId)
{
    return int(db().exec("DELETE FROM basket_line WHERE account_id = $1", {accountId})
                   .affected());
}

// --- orders ----------------------------------------------------------------------------

#define ORDER_TOTALS                                                                          \
    "UPDATE sales_order SET (gross, discount, net, tax) = "                                   \
    "(SELECT round2(SUM(gross)), round2(SUM(discount)), round2(SUM(net)), round2(SUM(tax)) "  \
    " FROM order_line WHERE order_id = $1) WHERE id = $1"

// Turns the account's selected basket lines into one new order inside a transaction. In the same
// transaction it raises the stock counters, totals the order and removes those lines from the
// basket. It returns the new order id, or 0 when no line was selected. ORDER_TOTALS above sums the
// order's lines through round2 and uses $1 both as the order id in the subquery and as the row to
// update.
int PgStorage::placeOrder(const OrderRecord &o)
{
    int orderId = 0;
    // The lambda can run again when the transaction is retried, so everything it leaves behind,
    // here orderId, must be set from scratch on each run.
    transaction([&] {
        // Reset so that an id from a run that was rolled back is not returned if the retry finds
        // the basket already empty.
        orderId = 0;
        PgDatabase &d = db();
        // The account's selected lines are locked first: a second server placing an order
        // for the same account waits here and then finds them gone.
        const PgResult lines = d.exec("SELECT id FROM basket_line WHERE account_id = $1 "
                                      "AND selected = 1 ORDER BY id FOR UPDATE",
                                      {o.accountId});
        // Nothing is selected, perhaps because another server has just turned these lines into its
        // own order, so the lambda leaves without writing and orderId stays 0.
        if (!lines.rows())
            return;
        // The stock rows whose counters move, in one order for every server: no deadlock.
        d.exec("SELECT 1 FROM stock WHERE id IN (SELECT stock_id FROM basket_line "
               "WHERE account_id = $1 AND selected = 1) ORDER BY id FOR UPDATE",
               {o.accountId});
        // The status is written as the literal 2 here, whereas insertOrder takes it from the
        // record.
        orderId = int(d.exec("INSERT INTO sales_order(account_id, user_id, date, time, "
                             "delivery_id, cargo_type_id, cargo_company_id, customer_note, "
                             "status) VALUES ($1,$2,$3,$4,$5,$6,$7,$8,2) RETURNING id",
                             {o.accountId, o.userId, o.date, o.time, o.deliveryId,
                              o.cargoTypeId, o.cargoCompanyId, o.customerNote})
                          .integer(0, 0));
        // Copies each selected line in basket-line id order. The basket line's id is kept as
        // basket_line_id, its unit price becomes first_price, delivered starts at 0 and the open
        // quantity is the full quantity.
        d.exec("INSERT INTO order_line(order_id, basket_line_id, stock_id, code, name, "
               "first_price, delivered, open, " AMOUNT_COLUMNS ") "
               "SELECT $1, id, stock_id, code, name, unit_price, 0, quantity, " AMOUNT_COLUMNS
               " FROM basket_line WHERE account_id = $2 AND selected = 1 ORDER BY id",
               {orderId, o.accountId});
        // Quantities are summed per stock first. If an UPDATE … FROM matches several rows for one
        // target row, PostgreSQL applies only one of them. For example, lines of 3 and 2 for one
        // stock must raise its counter by 5, not by 3.
        d.exec("UPDATE stock SET ordered_by_customers = ordered_by_customers + b.q "
               "FROM (SELECT stock_id, SUM(quantity) AS q FROM basket_line "
               "      WHERE account_id = $1 AND selected = 1 GROUP BY stock_id) b "
               "WHERE stock.id = b.stock_id",
               {o.accountId});
        // Totals are taken only after every line is inserted, so the sums cover them all.
        d.exec(ORDER_TOTALS, {orderId});
        // The delete comes last because every earlier statement reads the selected lines; removing
        // them sooner would leave those statements nothing to copy or count.
        d.exec("DELETE FROM basket_line WHERE account_id = $1 AND selected = 1", {o.accountId});
    });
    return orderId;
}

// Writes an order with caller-supplied lines and status in one transaction. Unlike placeOrder, it
// does not touch the basket or the stock counters. Each run of the lambda overwrites orderId with
// the id of its own insert, so a retry cannot return a stale id.
int PgStorage::insertOrder(const OrderRecord &o, const std::vector<OrderLineRecord> &lines)
{
    int orderId = 0;
    transaction([&] {
        PgDatabase &d = db();
        orderId = int(d.exec("INSERT INTO sales_order(account_id, user_id, date, time, "
                             "delivery_id, cargo_type_id, cargo_company_id, customer_note, "
                             "distributor_note, rep_note, status) "
                             "VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11) RETURNING id",
                             {o.accountId, o.userId, o.date, o.time, o.deliveryId,
                              o.cargoTypeId, o.cargoCompanyId, o.customerNote,
                              o.distributorNote, o.repNote, o.status})
                          .integer(0, 0));
        for (const OrderLineRecord &l : lines) {
            // Eight fixed fields take $1 to $8, then addAmounts fills $9 to $21, in the column
            // order of the INSERT below.
            QVector<QVariant> p{orderId, l.basketLineId, l.stockId, l.code, l.name,
                                l.firstPrice, l.delivered, l.open};
            addAmounts(p, l.amounts);
            d.exec("INSERT INTO order_line(order_id, basket_line_id, stock_id, code, name, "
                   "first_price, delivered, open, " AMOUNT_COLUMNS ") VALUES "
                   "($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12,$13,$14,$15,$16,$17,$18,$19,$20,"
                   "$21)",
                   p);
        }
        // The totals are recomputed once, after the loop, from the lines now stored.
        d.exec(ORDER_TOTALS, {orderId});
    });
    return orderId;
}

// The account join is an inner join, so an order whose account row is missing drops out of every
// query using these joins. The other lookups are LEFT JOINs and give null names when their row is
// missing. The macro ends in a space so a WHERE clause can follow it directly.
#define ORDER_JOINS                                                                           \
    "JOIN account a ON a.id = o.account_id LEFT JOIN app_user u ON u.id = o.user_id "         \
    "LEFT JOIN delivery_mode dm ON dm.id = o.delivery_id "                                    \
    "LEFT JOIN cargo_type ct ON ct.id = o.cargo_type_id "                                     \
    "LEFT JOIN cargo_company cc ON cc.id = o.cargo_company_id "                               \
    "LEFT JOIN order_status st ON st.id = o.status "

// Lists an account's orders newest first; the id orders those that share a date.
DatasetPtr PgStorage::orders(int accountId)
{
    auto out = std::make_shared<Dataset>();
    pgReadInto(db().exec("SELECT o.account_id AS CARINO, o.id AS IDNO, o.date AS TARIH, "
                         "'TL' AS KUR, 1.0 AS KURTL, o.user_id AS VERENIDNO, ct.name AS KARGO, "
                         "dm.name AS TESLIM, u.name AS VEREN, a.code AS CARIKOD, "
                         "a.name AS CARIADI, o.tax AS VERGI, o.net AS NETTUTAR, "
                         "o.gross AS TUTAR, st.name AS DURUM, cc.name AS KARGOADI, "
                         "o.customer_note AS VERENINNOTU, o.distributor_note AS ALANNOTU "
                         "FROM sales_order o " ORDER_JOINS
                         "WHERE o.account_id = $1 ORDER BY o.date DESC, o.id DESC",
                         {accountId}),
               *out, AnswerFields::orderFields());
    return out;
}

// Shared SELECT for order lines with their order, stock and lookup names. Callers append a WHERE
// and an ORDER BY after ORDER_JOINS. SEC is always 0, the order id appears as both SIPARISNO and
// IDNO, and KALAN here is the line's open quantity, not the stock on hand as in basket().
#define ORDER_LINE_SELECT                                                                     \
    "SELECT " LINE_STOCK_COLUMNS                                                              \
    "0 AS SEC, o.date AS VERILISTARIHI, l.basket_line_id AS SIRANO, o.id AS SIPARISNO, "      \
    "o.account_id AS CARINO, o.date AS TARIH, l.stock_id AS STOKNO, l.code AS BARKOD, "       \
    "l.name AS STOKADI, l.quantity AS MIKTAR, l.unit_price AS BIRIMFIYAT, "                   \
    "l.first_price AS ILKFIYAT, l.gross AS TUTAR, l.discount_text AS INDIRIMYAZI, "           \
    "l.disc1 AS INDIRIMORANI1, l.disc2 AS INDIRIMORANI2, l.disc3 AS INDIRIMORANI3, "          \
    "l.disc4 AS INDIRIMORANI4, l.discount AS INDIRIMTUTAR, l.net_unit AS NETBIRIMFIYAT, "     \
    "l.vat AS KDV, l.tax AS VERGITUTARI, l.net AS NETTUTAR, o.user_id AS VERENIDNO, "         \
    "o.time AS SAAT, o.delivery_id AS TESLIMID, o.cargo_type_id AS KARGOID, o.id AS IDNO, "   \
    "o.user_id AS VERENSIRANO, u.name AS VEREN, dm.name AS TESLIM, ct.name AS KARGO, "        \
    "l.delivered AS TESLIMEDILEN, l.open AS KALAN, l.id AS STOKHAR_NO "                       \
    "FROM order_line l JOIN sales_order o ON o.id = l.order_id "                              \
    "JOIN stock s ON s.id = l.stock_id " ORDER_JOINS

// Lines of one order in ascending line id.
DatasetPtr PgStorage::orderLines(int orderId)
{
    auto out = std::make_shared<Dataset>();
    pgReadInto(db().exec(ORDER_LINE_SELECT "WHERE l.order_id = $1 ORDER BY l.id", {orderId}),
               *out, AnswerFields::orderLineFields());
    return out;
}

// Reads one order's notes and lookup names for its footer, giving nullopt when no order has that
// id. The column order fixes the indexes used below.
std::optional<OrderFooterRecord> PgStorage::orderFooter(int orderId)
{
    const PgResult r = db().exec("SELECT o.account_id, o.customer_note, st.name, u.name, "
                                 "cc.name, o.distributor_note, dm.name, ct.name, o.rep_note "
                                 "FROM sales_order o " ORDER_JOINS "WHERE o.id = $1",
                                 {orderId});
    if (!r.rows())
        return std::nullopt;
    OrderFooterRecord f;
    f.accountId = int(r.integer(0, 0));
    f.customerNote = r.text(0, 1);
    f.status = r.text(0, 2);
    f.user = r.text(0, 3);
    f.cargoCompany = r.text(0, 4);
    f.distributorNote = r.text(0, 5);
    f.delivery = r.text(0, 6);
    f.cargoType = r.text(0, 7);
    f.repNote = r.text(0, 8);
    return f;
}

// Order lines that still have an open quantity, across all of the account's orders, with the
// oldest order first.
DatasetPtr PgStorage::backOrders(int accountId)
{
    auto out = std::make_shared<Dataset>();
    pgReadInto(db().exec(ORDER_LINE_SELECT "WHERE o.account_id = $1 AND l.open > 0 "
                                           "ORDER BY o.date, l.id",
                         {accountId}),
               *out, AnswerFields::orderLineFields());
    return out;
}

// COALESCE makes the result 0 when nothing is open. For example, open quantities of 2 and 3.5 give
// 5.5.
double PgStorage::backOrderQuantity(int accountId)
{
    return db().exec("SELECT COALESCE(SUM(l.open), 0) FROM order_line l "
                     "JOIN sales_order o ON o.id = l.order_id "
                     "WHERE o.account_id = $1 AND l.open > 0",
                     {accountId})
        .number(0, 0);
}

// A stockId of 0 matches every stock of the account, because $2 = 0 makes the OR true; any other
// value keeps only that stock's lines.
DatasetPtr PgStorage::orderLinesOfStock(int accountId, int stockId)
{
    auto out = std::make_shared<Dataset>();
    pgReadInto(db().exec(ORDER_LINE_SELECT "WHERE o.account_id = $1 AND ($2 = 0 OR "
                                           "l.stock_id = $2) ORDER BY o.date DESC, l.id",
                         {accountId, stockId}),
               *out, AnswerFields::orderLineFields());
    return out;
}

// FOR UPDATE OF l locks only the order_line row, not its order, and the lock lasts only as long as
// the surrounding transaction. The account id comes from the order, at column 4, and the amounts
// start at column 10.
std::optional<OrderLineRecord> PgStorage::orderLine(int id)
{
    const PgResult r = db().exec("SELECT l.id, l.order_id, l.basket_line_id, l.stock_id, "
                                 "o.account_id, l.code, l.name, l.first_price, l.delivered, "
                                 "l.open, l.quantity, l.unit_price, l.vat, l.disc1, l.disc2, "
                                 "l.disc3, l.disc4, l.gross, l.discount, l.net_unit, l.net, "
                                 "l.tax, l.discount_text FROM order_line l "
                                 "JOIN sales_order o ON o.id = l.order_id WHERE l.id = $1 "
                                 "FOR UPDATE OF l",
                                 {id});
    if (!r.rows())
        return std::nullopt;
    OrderLineRecord l;
    l.id = int(r.integer(0, 0));
    l.orderId = int(r.integer(0, 1));
    l.basketLineId = int(r.integer(0, 2));
    l.stockId = int(r.integer(0, 3));
    l.accountId = int(r.integer(0, 4));
    l.code = r.text(0, 5);
    l.name = r.text(0, 6);
    l.firstPrice = r.number(0, 7);
    l.delivered = r.number(0, 8);
    l.open = r.number(0, 9);
    readAmounts(r, 0, 10, l.amounts);
    return l;
}

// Saves an order line and moves the stock's ordered_by_customers counter by the change in open
// quantity, then recomputes the order's totals. For example, open going from 5 to 2 lowers the
// counter by 3. GREATEST keeps the counter from falling below 0.
void PgStorage::updateOrderLine(const OrderLineRecord &l)
{
    transaction([&] {
        PgDatabase &d = db();
        // The row is locked before its old open quantity is read, so a concurrent update of the
        // same line waits and then reads the value this one commits. Without the lock, both could
        // apply a difference to the same old value.
        const PgResult old =
            d.exec("SELECT open FROM order_line WHERE id = $1 FOR UPDATE", {l.id});
        // When no line has that id, the old open quantity counts as 0.
        const double oldOpen = old.rows() ? old.number(0, 0) : 0.0;
        // Three fixed fields take $1 to $3, the amounts take $4 to $16, and the id is appended as
        // $17.
        QVector<QVariant> p{l.firstPrice, l.delivered, l.open};
        addAmounts(p, l.amounts);
        p << l.id;
        d.exec("UPDATE order_line SET first_price = $1, delivered = $2, open = $3, "
               "quantity = $4, unit_price = $5, vat = $6, disc1 = $7, disc2 = $8, disc3 = $9, "
               "disc4 = $10, gross = $11, discount = $12, net_unit = $13, net = $14, "
               "tax = $15, discount_text = $16 WHERE id = $17",
               p);
        d.exec("UPDATE stock SET ordered_by_customers = "
               "GREATEST(0, ordered_by_customers + $1) WHERE id = $2",
               {l.open - oldOpen, l.stockId});
        d.exec(ORDER_TOTALS, {l.orderId});
    });
}

// The reports cover the accounts of one representative over a range of whole days, read
// through sales_order_account_date; a start after the end holds no day.
const char *PgStorage::ordersTakenQuery()
{
    // Lists the orders of every account whose representative is $1. Dates are compared against $3
    // + 1, so from 10 to 12 selects 10 ≤ date < 13, including any time of day on day 12. The
    // representative's name falls back to '' when none is found.
    return "SELECT COALESCE(r.name, '') AS SATICIADI, o.id AS IDNO, "
           "o.account_id AS CARINO, o.date AS TARIH, 'TL' AS KUR, 1.0 AS KURTL, "
           "o.user_id AS VERENIDNO, ct.name AS KARGO, dm.name AS TESLIM, u.name AS VEREN, "
           "a.code AS CARIKOD, a.name AS CARIADI, st.name AS DURUM, cc.name AS KARGOADI, "
           "o.tax AS VERGI, o.net AS NETTUTAR, o.gross AS TUTAR "
           "FROM sales_order o " ORDER_JOINS "LEFT JOIN sales_rep r ON r.id = a.rep_id "
           "WHERE a.rep_id = $1 AND o.date >= $2 AND o.date < $3 + 1 "
           "ORDER BY r.name, o.date, o.id";
}

// One row per stock sold to the representative's accounts in the range, with summed quantity and
// rounded money totals. Rows are ranked by quantity, then net amount, both descending, then by
// stock code.
const char *PgStorage::stocksSoldQuery()
{
    return "SELECT s.code AS BARKOD, s.finish_code AS KOD, s.name AS ADI, "
           "s.main_group AS DEPARTMAN, SUM(l.quantity) AS MIKTAR, "
           "round2(SUM(l.net)) AS NETTUTAR, round2(SUM(l.tax)) AS TLVERGI, "
           "round2(SUM(l.gross)) AS TUTAR "
           "FROM account a JOIN sales_order o ON o.account_id = a.id "
           "JOIN order_line l ON l.order_id = o.id JOIN stock s ON s.id = l.stock_id "
           "WHERE a.rep_id = $1 AND o.date >= $2 AND o.date < $3 + 1 "
           "GROUP BY s.id ORDER BY MIKTAR DESC, NETTUTAR DESC, s.code";
}

// The range bounds are passed unchanged as $2 and $3 of ordersTakenQuery.
DatasetPtr PgStorage::ordersTaken(int repId, double from, double to)
{
    auto out = std::make_shared<Dataset>();
    pgReadInto(db().exec(ordersTakenQuery(), {repId, from, to}), *out,
               AnswerFields::ordersTakenFields());
    return out;
}

DatasetPtr PgStorage::stocksSold(int repId, double from, double to)
{
    auto out = std::make_shared<Dataset>();
    pgReadInto(db().exec(stocksSoldQuery(), {repId, from, to}), *out,
               AnswerFields::stocksSoldFields());
    return out;
}

// --- account documents -------------------------------------------------------------------

int PgStorage::insertInvoice(const InvoiceRecord &inv)
{
    // Each run of the lambda sets id from its own insert, so a retried transaction returns the id
    // it finally committed.
    int id = 0;
    transaction([&] {
        PgDatabase &d = db();
        id = int(d.exec("INSERT INTO invoice(account_id, rep_id, order_id, date, time, number, "
                        "kind, due_days) VALUES ($1,$2,$3,$4,$5,$6,$7,$8) RETURNING id",
                        {inv.accountId, inv.repId, inv.orderId, inv.date, inv.time, inv.number,
                         inv.kind, inv.dueDays})
                     .integer(0, 0));
        // Each line is written with the four discount rates spelled out, so the discounts array
        // must have at least four entries.
        for (const InvoiceLineRecord &l : inv.lines) {
            const LineAmounts &a = l.amounts;
            d.exec("INSERT INTO invoice_line(invoice_id, stock_id, quantity, unit_price, vat, "
                   "disc1, disc2, disc3, disc4, gross, discount, net_unit, net, tax) VALUES "
                   "($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12,$13,$14)",
                   {id, l.stockId, a.quantity, a.unitPrice, a.vat, a.discounts[0],
                    a.discounts[1], a.discounts[2], a.discounts[3], a.gross, a.discount,
                    a.netUnit, a.net, a.tax});
        }
        // The header totals are summed from the lines just written, with each sum rounded through
        // round2.
        d.exec("UPDATE invoice SET (total, discount, net, tax) = "
               "(SELECT round2(SUM(gross)), round2(SUM(discount)), round2(SUM(net)), "
               " round2(SUM(tax)) FROM invoice_line WHERE invoice_id = $1) WHERE id = $1",
               {id});
        // This is a separate statement because within one UPDATE the SET expressions see the row's
        // old values; here net and tax must already hold the sums from the statement before. The
        // statement entry that follows copies the account, date, kind and number from this invoice
        // row, with its source_id set to the invoice id. A sale puts gross_total on the debit
        // side.
        d.exec("UPDATE invoice SET gross_total = round2(net + tax) WHERE id = $1", {id});
        // A return invoice is the distributor's debt: it goes on the credit side.
        d.exec("INSERT INTO statement_entry(account_id, date, kind, document, debit, credit, "
               "note, source_id) SELECT account_id, date, kind, number, "
               "CASE WHEN $2 = 1 THEN 0 ELSE gross_total END, "
               "CASE WHEN $2 = 1 THEN gross_total ELSE 0 END, "
               "'Fatura ' || number, id FROM invoice WHERE id = $1",
               {id, inv.isReturn() ? 1 : 0});
    });
    return id;
}

// Records a collection, an optional card receipt and its statement entry in one transaction,
// returning the new collection id.
int PgStorage::insertCollection(const CollectionRecord &c)
{
    int id = 0;
    transaction([&] {
        PgDatabase &d = db();
        id = int(d.exec("INSERT INTO collection(account_id, date, due, amount, kind, method, "
                        "number, note, ref, time) VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10) "
                        "RETURNING id",
                        {c.accountId, c.date, c.due, c.amount, c.kind, c.method, c.number,
                         c.note, c.ref, c.time})
                     .integer(0, 0));
        // A card receipt row is written only when the collection carries a PDF; otherwise
        // receiptNumber later returns 0 for it.
        if (!c.receiptPdf.isEmpty())
            d.exec("INSERT INTO card_receipt(collection_id, card_holder, card_number, pdf) "
                   "VALUES ($1,$2,$3,$4)",
                   {id, c.cardHolder, c.cardNumber, c.receiptPdf});
        // A collection of kind "Tediye" is entered as a debit and every other kind as a credit.
        // For example, 100 of kind Tediye gives debit 100 and credit 0.
        const bool payment = c.kind == QLatin1String("Tediye");
        d.exec("INSERT INTO statement_entry(account_id, date, kind, document, debit, credit, "
               "note, source_id) VALUES ($1,$2,$3,$4,$5,$6,$7,$8)",
               {c.accountId, c.date, c.kind, c.number, payment ? c.amount : 0.0,
                payment ? 0.0 : c.amount, c.note, id});
    });
    return id;
}

// A single insert with no transaction of its own.
void PgStorage::insertStatementEntry(int accountId, const StatementEntryRecord &e)
{
    db().exec("INSERT INTO statement_entry(account_id, date, kind, document, debit, credit, "
              "note, source_id) VALUES ($1,$2,$3,$4,$5,$6,$7,$8)",
              {accountId, e.date, e.kind, e.document, e.debit, e.credit, e.note, e.sourceId});
}

// Gives each entry the account's running balance, which is debit minus credit summed over all
// earlier entries in date-then-id order and rounded through round2. D is 'B' when the balance is
// positive, 'A' when negative and blank at zero. For example, a debit of 100 then a credit of 30
// give 100 then 70, both 'B'. The window runs inside the subquery over this account's rows only.
DatasetPtr PgStorage::statement(int accountId)
{
    auto out = std::make_shared<Dataset>();
    pgReadInto(db().exec("SELECT account_id AS CARINO, date AS TARIH, kind AS TURADI, "
                         "document AS EVRAK, debit AS BORC, credit AS ALACAK, 'TL' AS KUR, "
                         "bal AS BAKIYE, CASE WHEN bal > 0 THEN 'B' WHEN bal < 0 THEN 'A' "
                         "ELSE ' ' END AS D, source_id AS IDNO, note AS ACIKLAMA "
                         "FROM (SELECT e.*, round2(SUM(debit - credit) OVER (ORDER BY date, id)) "
                         "      AS bal FROM statement_entry e WHERE account_id = $1) x "
                         "ORDER BY date, id",
                         {accountId}),
               *out, AnswerFields::statementFields());
    return out;
}

// Uses the same date-then-id order as statement(), so the entries line up with its rows. The
// account id is not read back.
std::vector<StatementEntryRecord> PgStorage::statementEntries(int accountId)
{
    const PgResult r = db().exec("SELECT date, debit, credit, kind, document, note, source_id "
                                 "FROM statement_entry WHERE account_id = $1 ORDER BY date, id",
                                 {accountId});
    std::vector<StatementEntryRecord> out;
    for (int row = 0; row < r.rows(); ++row) {
        StatementEntryRecord e;
        e.date = r.number(row, 0);
        e.debit = r.number(row, 1);
        e.credit = r.number(row, 2);
        e.kind = r.text(row, 3);
        e.document = r.text(row, 4);
        e.note = r.text(row, 5);
        e.sourceId = int(r.integer(row, 6));
        out.push_back(e);
    }
    return out;
}

// Lists every invoice line of one stock for one account, oldest first. The VAT-inclusive unit
// price is net_unit × (1 + vat/100), rounded; for example, 50 at 20 VAT gives 60. The digit match
// stops at 18 digits so the cast to bigint cannot overflow. For example, "ABC000123" gives series
// ABC and number 123, and no leading digits gives 0.
DatasetPtr PgStorage::stockMovements(int accountId, int stockId)
{
    auto out = std::make_shared<Dataset>();
    // The document number's digits after its three-letter series, as a number (0 when none).
    pgReadInto(
        db().exec("SELECT s.code AS BARKOD, i.date AS TARIH, i.kind AS TURU, "
                  "substr(i.number, 1, 3) AS EVRAKSERI, "
                  "COALESCE(NULLIF(substring(substr(i.number, 4) from '^[0-9]{1,18}'), '')"
                  "::bigint, 0) AS EVRAKSIRA, l.quantity AS MIKTAR, "
                  "l.unit_price AS TLBIRIMFIYAT, l.tax AS TLVERGI, l.gross AS TLTUTAR, "
                  "l.disc1 AS INDIRIM1, l.disc2 AS INDIRIM2, l.disc3 AS INDIRIM3, "
                  "l.disc4 AS INDIRIM4, l.discount AS TOPLAMINDIRIM, "
                  "l.net_unit AS NETBIRIMFIYAT, l.net AS NETTLTUTAR, i.due_days AS VADE, "
                  "a.code AS STOKCARIKOD, "
                  "round2(l.net_unit * (1 + l.vat / 100.0)) AS KDVDAHILBIRIMFIYAT, "
                  "round2(l.net + l.tax) AS KDVDAHILTUTAR, r.name AS SATICI "
                  "FROM invoice_line l JOIN invoice i ON i.id = l.invoice_id "
                  "JOIN stock s ON s.id = l.stock_id JOIN account a ON a.id = i.account_id "
                  "LEFT JOIN sales_rep r ON r.id = i.rep_id "
                  "WHERE i.account_id = $1 AND l.stock_id = $2 ORDER BY i.date, l.id",
                  {accountId, stockId}),
        *out, AnswerFields::stockMovementFields());
    return out;
}

// The invoice is filtered by both its id and the account, so asking with another account's id
// returns no rows. The LEFT JOIN on sales_order keeps the lines of an invoice with no order,
// leaving the order date null. The order document number is built only when order_id is above 0.
DatasetPtr PgStorage::invoiceLines(int accountId, int invoiceId)
{
    auto out = std::make_shared<Dataset>();
    pgReadInto(
        db().exec("SELECT s.oem_no AS OEMNO, s.name AS STOKADI, s.finish_code AS FINISHKOD, "
                  "s.make AS MARKA, s.model AS MODEL, s.main_group AS ANAGRUP, "
                  "s.special_code AS OZELKOD, s.unit AS BIRIM, s.code AS BARKOD, "
                  "i.date AS STOKHAR_HAREKETTARIHI, i.kind AS STOKHAR_HAREKETTIPI2, "
                  "i.number AS EVRAKNO, l.quantity AS STOKHAR_MIKTAR, "
                  "l.unit_price AS STOKHAR_TLBIRIMFIYATI, l.tax AS STOKHAR_TLVERGI, "
                  "l.gross AS STOKHAR_TLTUTAR, l.disc1 AS STOKHAR_INDIRIM1, "
                  "l.disc2 AS STOKHAR_INDIRIM2, l.disc3 AS STOKHAR_INDIRIM3, "
                  "l.disc4 AS STOKHAR_INDIRIM4, 'IRS' || i.number AS IRSALIYEEVRAKNO, "
                  "i.date AS STOKHAR_IRSTARIHI, l.vat AS KDV, "
                  "l.discount AS STOKHAR_TOPLAMINDIRIM, i.time AS STOKHAR_SAAT, "
                  "l.net_unit AS STOKHAR_NETTLBIRIMFIYATI, l.net AS STOKHAR_NETTLTUTAR, "
                  "1.0 AS STOKHAR_KURTL, i.due_days AS STOKHAR_VADE, "
                  "CASE WHEN i.order_id > 0 THEN 'SIP' || i.order_id ELSE '' END "
                  "  AS SIPARISEVRAKNO, o.date AS SIPARISTARIHI, 'Satış İrsaliyesi' "
                  "  AS IRSALIYETIP2, a.code AS STOKCARIKOD, 1 AS SUBE_NO, "
                  "i.account_id AS STOKHAR_CARINO, 'TL' AS KUR_KURSIMGE, "
                  "r.name AS SATICIADI, s.maker_code AS URETICIKODU, s.dp_code AS DPKOD, "
                  "s.other_name AS ENADI, s.p_code AS PKOD, i.number AS BELGENO, i.id AS IDNO "
                  "FROM invoice_line l JOIN invoice i ON i.id = l.invoice_id "
                  "JOIN stock s ON s.id = l.stock_id JOIN account a ON a.id = i.account_id "
                  "LEFT JOIN sales_rep r ON r.id = i.rep_id "
                  "LEFT JOIN sales_order o ON o.id = i.order_id "
                  "WHERE i.id = $1 AND i.account_id = $2 ORDER BY l.id",
                  {invoiceId, accountId}),
        *out, AnswerFields::invoiceLineFields());
    return out;
}

// Gives one row, or none when no invoice has that id.
DatasetPtr PgStorage::invoiceTotals(int invoiceId)
{
    auto out = std::make_shared<Dataset>();
    pgReadInto(db().exec("SELECT total AS TOPLAM, discount AS TOPLAMINDIRIM, net AS MATRAH, "
                         "tax AS KDVTUTAR, gross_total AS KDVDAHIL FROM invoice WHERE id = $1",
                         {invoiceId}),
               *out, AnswerFields::invoiceTotalFields());
    return out;
}

// The labels are quoted because PostgreSQL folds unquoted names to lower case; the quotes keep
// their mixed case and non-ASCII letters.
DatasetPtr PgStorage::collection(int collectionId)
{
    auto out = std::make_shared<Dataset>();
    pgReadInto(db().exec("SELECT date AS \"Tarih\", kind AS \"Türü\", method AS \"Cins\", "
                         "number AS \"EvrakNo\", due AS \"Vade\", amount AS \"Tutar\", "
                         "'TL' AS \"Kur\", 1.0 AS \"KurTL\", note AS \"Açıklama\", "
                         "0.0 AS \"Döviz Tutar\", ref AS \"Ref\", time AS \"Saat\" "
                         "FROM collection WHERE id = $1",
                         {collectionId}),
               *out, AnswerFields::collectionFields());
    return out;
}

// Returns the card receipt's own id, which receipt() takes, or 0 when the collection has no
// receipt.
int PgStorage::receiptNumber(int collectionId)
{
    const PgResult r =
        db().exec("SELECT id FROM card_receipt WHERE collection_id = $1", {collectionId});
    return r.rows() ? int(r.integer(0, 0)) : 0;
}

// Returns an empty array when no receipt has that id.
QByteArray PgStorage::receipt(int number)
{
    const PgResult r = db().exec("SELECT pdf FROM card_receipt WHERE id = $1", {number});
    return r.rows() ? r.bytes(0, 0) : QByteArray();
}

// --- mail ------------------------------------------------------------------------------

int PgStorage::insertMail(const MailRecord &m)
{
    // A null message is stored as SQL NULL rather than as empty bytes. dueMails skips rows whose
    // message IS NULL, so such a mail is never picked up for sending.
    return int(db().exec("INSERT INTO outbox(created, kind, machine, subject, sender, body, "
                         "eml_path, recipient, message) VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9) "
                         "RETURNING id",
                         {m.created, m.kind, m.machine, m.subject, m.sender, m.body, m.emlPath,
                          m.recipient,
                          m.message.isNull() ? QVariant() : QVariant(m.message)})
                   .integer(0, 0));
}

// The column order is the one readMails reads by index. The text ends in "FROM outbox " so callers
// append WHERE or ORDER BY directly.
#define MAIL_COLUMNS                                                                           \
    "SELECT id, created, kind, machine, subject, sender, body, eml_path, recipient, message, " \
    "delivered, attempts, next_attempt, last_error FROM outbox "

namespace {

// Turns every row, in result order, into a MailRecord; an empty result gives an empty vector.
std::vector<MailRecord> readMails(const PgResult &r)
{
    std::vector<MailRecord> out;
    for (int row = 0; row < r.rows(); ++row) {
        MailRecord m;
        m.id = int(r.integer(row, 0));
        m.created = r.number(row, 1);
        m.kind = r.text(row, 2);
        m.machine = r.text(row, 3);
        m.subject = r.text(row, 4);
        m.sender = r.text(row, 5);
        m.body = r.text(row, 6);
        m.emlPath = r.text(row, 7);
        m.recipient = r.text(row, 8);
        m.message = r.bytes(row, 9);
        m.delivered = r.number(row, 10);
        m.attempts = int(r.integer(row, 11));
        m.nextAttempt = r.number(row, 12);
        m.lastError = r.text(row, 13);
        out.push_back(m);
    }
    return out;
}

}  // namespace

// Every mail in the outbox, delivered or not, in id order.
std::vector<MailRecord> PgStorage::mails()
{
    return readMails(db().exec(MAIL_COLUMNS "ORDER BY id"));
}

// Mails still undelivered (delivered = 0), with a message, whose next attempt time has come, in id
// order.
std::vector<MailRecord> PgStorage::dueMails(double now)
{
    return readMails(db().exec(MAIL_COLUMNS "WHERE delivered = 0 AND message IS NOT NULL "
                                            "AND next_attempt <= $1 ORDER BY id",
                               {now}));
}

// Stores the delivery time in `delivered` and clears the last error. A nonzero time takes the mail
// out of dueMails; a time of 0 leaves it due.
void PgStorage::markMailDelivered(int id, double when)
{
    db().exec("UPDATE outbox SET delivered = $1, last_error = '' WHERE id = $2", {when, id});
}

// The caller supplies the new attempt count and next attempt time, because nothing is incremented
// here. The mail becomes due again once dueMails is called with a time at or past nextAttempt.
void PgStorage::markMailFailed(int id, int attempts, double nextAttempt, const QString &error)
{
    db().exec("UPDATE outbox SET attempts = $1, next_attempt = $2, last_error = $3 WHERE id = $4",
              {attempts, nextAttempt, error, id});
}
