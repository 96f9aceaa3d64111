// Basket, orders, account documents and the mail outbox of SqlStorage.
#include "sqlstorage.h"

#include "answerfields.h"
#include "storagekeys.h"

namespace {

// Quantity, unit price, VAT, four discounts, gross, discount, net unit, net, tax and the
// discount text, in the order of AMOUNT_COLUMNS.
void addAmounts(QVector<QVariant> &p, const LineAmounts &a)
{
    // Pushes the values in the order AMOUNT_COLUMNS names them, after whatever the caller put in
    // first. The insert and update statements below rely on this order matching their
    // placeholders, so a change here must also be made in the column list and in readAmounts.
    p << a.quantity << a.unitPrice << a.vat;
    // One value per discount entry, in index order, to fill disc1 to disc4; the column list names
    // four, so the counts line up only while discounts holds four.
    for (double d : a.discounts)
        p << d;
    p << a.gross << a.discount << a.netUnit << a.net << a.tax << a.discountText;
}

// These are the thirteen column names that basket_line and order_line share. addAmounts and
// readAmounts walk them in this same order.
#define AMOUNT_COLUMNS                                                                        \
    "quantity, unit_price, vat, disc1, disc2, disc3, disc4, gross, discount, net_unit, net, " \
    "tax, discount_text"

// Reads the thirteen amount columns starting at index `first`. With first = 10, quantity is column
// 10, the discounts are 13 to 16, gross is 17 and discount_text is 22, which is where
// BASKET_COLUMNS and the orderLine query put them.
void readAmounts(const SqlRow &r, int first, LineAmounts &a)
{
    // c advances once per read, so each field takes the next column and nothing is skipped or read
    // twice.
    int c = first;
    a.quantity = r.number(c++);
    a.unitPrice = r.number(c++);
    a.vat = r.number(c++);
    for (double &d : a.discounts)
        d = r.number(c++);
    a.gross = r.number(c++);
    a.discount = r.number(c++);
    a.netUnit = r.number(c++);
    a.net = r.number(c++);
    a.tax = r.number(c++);
    a.discountText = r.text(c++);
}

// Columns 0 to 9 are the basket line's own fields and the amounts follow from 10, the offset
// readBasketLine passes to readAmounts.
#define BASKET_COLUMNS "id, account_id, stock_id, user_id, code, name, selected, campaign, " \
                       "date, time, " AMOUNT_COLUMNS

// Turns a row selected with BASKET_COLUMNS into a record. The indices are positions in that list,
// so adding a column before the amounts also means moving the offset 10.
BasketLineRecord readBasketLine(const SqlRow &r)
{
    BasketLineRecord b;
    b.id = int(r.integer(0));
    b.accountId = int(r.integer(1));
    b.stockId = int(r.integer(2));
    b.userId = int(r.integer(3));
    b.code = r.text(4);
    b.name = r.text(5);
    // selected is stored as an integer; placeOrder takes only lines where it equals 1.
    b.selected = int(r.integer(6));
    b.campaign = int(r.integer(7));
    b.date = r.number(8);
    b.time = r.text(9);
    readAmounts(r, 10, b.amounts);
    return b;
}

// Ends with "FROM outbox " and a trailing space, so callers append their WHERE or ORDER BY
// directly; readMail reads its fourteen columns by position.
#define MAIL_COLUMNS                                                                           \
    "SELECT id, created, kind, machine, subject, sender, body, eml_path, recipient, message, " \
    "delivered, attempts, next_attempt, last_error FROM outbox "

// Column 9 is the message, which can be null for older mails and then reads as an empty array;
// column 10 holds the delivery time, 0 while undelivered.
MailRecord readMail(const SqlRow &r)
{
    MailRecord m;
    m.id = int(r.integer(0));
    m.created = r.number(1);
    m.kind = r.text(2);
    m.machine = r.text(3);
    m.subject = r.text(4);
    m.sender = r.text(5);
    m.body = r.text(6);
    m.emlPath = r.text(7);
    m.recipient = r.text(8);
    m.message = r.bytes(9);
    m.delivered = r.number(10);
    m.attempts = int(r.integer(11));
    m.nextAttempt = r.number(12);
    m.lastError = r.text(13);
    return m;
}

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

// Joins each line to its stock and account with inner joins, so a line whose stock or account row
// is missing is left out. The giver's name comes through a left join and is null when user_id
// matches no user. The fields are those of orderLineFields, so basket lines and order lines reach
// the client in one shape.
DatasetPtr SqlStorage::basket(int accountId)
{
    return dataset("SELECT " LINE_STOCK_COLUMNS
                   "b.selected AS SEC, b.date AS VERILISTARIHI, b.id AS SIRANO, "
                   "b.account_id AS CARINO, b.date AS TARIH, b.stock_id AS STOKNO, "
                   "b.code AS BARKOD, b.name AS STOKADI, b.quantity AS MIKTAR, "
                   "b.unit_price AS BIRIMFIYAT, b.unit_price AS ILKFIYAT, b.gross AS TUTAR, "
                   "b.discount_text AS INDIRIMYAZI, b.disc1 AS INDIRIMORANI1, "
                   "b.disc2 AS INDIRIMORANI2, b.disc3 AS INDIRIMORANI3, "
                   "b.disc4 AS INDIRIMORANI4, b.discount AS INDIRIMTUTAR, "
                   "b.net_unit AS NETBIRIMFIYAT, b.vat AS KDV, b.tax AS VERGITUTARI, "
                   "b.net AS NETTUTAR, b.user_id AS VERENIDNO, b.time AS SAAT, "
                   "b.user_id AS VERENSIRANO, u.name AS VEREN, s.on_hand AS KALAN "
                   "FROM basket_line b JOIN stock s ON s.id = b.stock_id "
                   "JOIN account a ON a.id = b.account_id "
                   "LEFT JOIN app_user u ON u.id = b.user_id "
                   "WHERE b.account_id = ? ORDER BY b.id",
                   {accountId}, AnswerFields::orderLineFields());
}

int SqlStorage::basketLineCount(int accountId)
{
    // Counts every line of the account, whether or not it is selected.
    return int(scalarInt("SELECT COUNT(*) FROM basket_line WHERE account_id = ?", {accountId}));
}

std::optional<BasketLineRecord> SqlStorage::basketLine(int id)
{
    // At most one row is expected; first keeps the first one answered and returns nothing for an
    // unknown id.
    return first("SELECT " BASKET_COLUMNS " FROM basket_line WHERE id = ?", {id},
                 readBasketLine);
}

std::optional<BasketLineRecord> SqlStorage::basketLineOfStock(int accountId, int stockId)
{
    // If the account has more than one line for this stock, first returns whichever the database
    // answers first, since no ORDER BY fixes it.
    return first("SELECT " BASKET_COLUMNS " FROM basket_line "
                 "WHERE account_id = ? AND stock_id = ?",
                 {accountId, stockId}, readBasketLine);
}

// Nine line fields plus thirteen amounts fill the twenty-two placeholders. BASKET_LINE_REPLACES is
// spliced between VALUES and RETURNING, and the new id is read through scalarInt, which gives 0
// when no row comes back.
int SqlStorage::insertBasketLine(const BasketLineRecord &b)
{
    Params p{b.accountId, b.stockId, b.userId, b.code, b.name, b.selected, b.campaign, b.date,
             b.time};
    addAmounts(p, b.amounts);
    return int(scalarInt("INSERT INTO basket_line(account_id, stock_id, user_id, code, name, "
                         "selected, campaign, date, time, " AMOUNT_COLUMNS ") VALUES "
                         "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) " BASKET_LINE_REPLACES
                         " RETURNING id",
                         p));
}

// Rewrites every field except account, stock, date and time, which keep their inserted values.
void SqlStorage::updateBasketLine(const BasketLineRecord &b)
{
    // The parameter order follows the SET list: the five line fields, then the thirteen amounts,
    // then the id for the WHERE.
    Params p{b.userId, b.code, b.name, b.selected, b.campaign};
    addAmounts(p, b.amounts);
    p << b.id;
    exec("UPDATE basket_line SET user_id = ?, code = ?, name = ?, selected = ?, campaign = ?, "
         "quantity = ?, unit_price = ?, vat = ?, disc1 = ?, disc2 = ?, disc3 = ?, disc4 = ?, "
         "gross = ?, discount = ?, net_unit = ?, net = ?, tax = ?, discount_text = ? "
         "WHERE id = ?",
         p);
}

bool SqlStorage::setBasketSelection(int lineId, int selected)
{
    // True when the update changed at least one row, false for an unknown line id.
    return exec("UPDATE basket_line SET selected = ? WHERE id = ?", {selected, lineId}) > 0;
}

bool SqlStorage::deleteBasketLine(int lineId)
{
    // Follows the same rule: false when no line had this id.
    return exec("DELETE FROM basket_line WHERE id = ?", {lineId}) > 0;
}

int SqlStorage::deleteBasket(int accountId)
{
    // Returns how many lines were removed, 0 for an empty basket.
    return int(exec("DELETE FROM basket_line WHERE account_id = ?", {accountId}));
}

// --- orders ----------------------------------------------------------------------------

#define ORDER_TOTALS                                                                          \
    "UPDATE sales_order SET (gross, discount, net, tax) = "                                   \
    "(SELECT {round2 SUM(gross)}, {round2 SUM(discount)}, {round2 SUM(net)}, "                \
    " {round2 SUM(tax)} FROM order_line WHERE order_id = ?1) WHERE id = ?1"

// Turns the account's selected basket lines into one order and returns its id, or 0 when no line
// was selected.
int SqlStorage::placeOrder(const OrderRecord &o)
{
    int orderId = 0;
    transaction([&] {
        orderId = 0;  // the work may run again
        // The account's selected lines are locked first: a second server placing an order
        // for the same account waits here and then finds them gone.
        bool selected = false;
        // Only whether any row exists matters here; the rows themselves are not kept. {forUpdate}
        // is filled in by each storage, as sqlstorage.h lists.
        select("SELECT id FROM basket_line WHERE account_id = ? AND selected = 1 "
               "ORDER BY id{forUpdate}",
               {o.accountId}, [&](const Row &) { selected = true; });
        // An empty selection leaves orderId at 0, which is what the caller gets back, and writes
        // no order row.
        if (!selected)
            return;
        // The stock rows whose counters move, in one order for every server: no deadlock.
        if (locksRows())
            exec("SELECT 1 FROM stock WHERE id IN (SELECT stock_id FROM basket_line "
                 "WHERE account_id = ? AND selected = 1) ORDER BY id{forUpdate}",
                 {o.accountId});
        // Status 2 is the state that the customer list counts as ALINDI. The amount columns are
        // not set here; ORDER_TOTALS fills them once the lines exist.
        orderId = int(scalarInt("INSERT INTO sales_order(account_id, user_id, date, time, "
                                "delivery_id, cargo_type_id, cargo_company_id, customer_note, "
                                "status) VALUES (?,?,?,?,?,?,?,?,2) RETURNING id",
                                {o.accountId, o.userId, o.date, o.time, o.deliveryId,
                                 o.cargoTypeId, o.cargoCompanyId, o.customerNote}));
        // Copies each selected line in id order. first_price takes the basket unit price,
        // delivered starts at 0 and open equals the whole quantity, so backOrders sees the full
        // line as outstanding.
        exec("INSERT INTO order_line(order_id, basket_line_id, stock_id, code, name, "
             "first_price, delivered, open, " AMOUNT_COLUMNS ") "
             "SELECT ?1, id, stock_id, code, name, unit_price, 0, quantity, " AMOUNT_COLUMNS
             " FROM basket_line WHERE account_id = ?2 AND selected = 1 ORDER BY id",
             {orderId, o.accountId});
        // Adds each stock's summed quantity to its counter: two selected lines of 3 and 2 of one
        // stock add 5 in a single update. This step and the copy above both read the selected
        // lines, so they must run before the DELETE.
        exec("UPDATE stock SET ordered_by_customers = ordered_by_customers + b.q "
             "FROM (SELECT stock_id, SUM(quantity) AS q FROM basket_line "
             "      WHERE account_id = ? AND selected = 1 GROUP BY stock_id) b "
             "WHERE stock.id = b.stock_id",
             {o.accountId});
        // Sums the new lines into the order header, each total rounded to two decimals. ?1 appears
        // twice in ORDER_TOTALS but takes the single order id.
        exec(ORDER_TOTALS, {orderId});
        // Runs last, after every step that reads the selected lines; unselected lines stay in the
        // basket.
        exec("DELETE FROM basket_line WHERE account_id = ? AND selected = 1", {o.accountId});
    });
    // 0 when nothing was selected, otherwise the id from the last run of the work.
    return orderId;
}

// Writes an order with the given lines as they are, status included. Unlike placeOrder, it reads
// no basket and moves no stock counters.
int SqlStorage::insertOrder(const OrderRecord &o, const std::vector<OrderLineRecord> &lines)
{
    int orderId = 0;
    transaction([&] {
        // The notes and the status come from the record here, where placeOrder fixes the status at
        // 2.
        orderId = int(scalarInt("INSERT INTO sales_order(account_id, user_id, date, time, "
                                "delivery_id, cargo_type_id, cargo_company_id, customer_note, "
                                "distributor_note, rep_note, status) "
                                "VALUES (?,?,?,?,?,?,?,?,?,?,?) RETURNING id",
                                {o.accountId, o.userId, o.date, o.time, o.deliveryId,
                                 o.cargoTypeId, o.cargoCompanyId, o.customerNote,
                                 o.distributorNote, o.repNote, o.status}));
        // Old orders keep line numbers of their own, above any basket line yet to come.
        for (const OrderLineRecord &l : lines) {
            // Eight line fields then the thirteen amounts fill the twenty-one placeholders;
            // basket_line_id, delivered and open are stored as given.
            Params p{orderId, l.basketLineId, l.stockId, l.code, l.name, l.firstPrice,
                     l.delivered, l.open};
            addAmounts(p, l.amounts);
            exec("INSERT INTO order_line(order_id, basket_line_id, stock_id, code, name, "
                 "first_price, delivered, open, " AMOUNT_COLUMNS ") VALUES "
                 "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                 p);
        }
        // Recomputes the header totals from the lines written above, rounded as in placeOrder.
        exec(ORDER_TOTALS, {orderId});
    });
    return orderId;
}

#define ORDER_JOINS                                                                           \
    "JOIN account a ON a.id = o.account_id LEFT JOIN app_user u ON u.id = o.user_id "         \
    "LEFT JOIN delivery_mode dm ON dm.id = o.delivery_id "                                    \
    "LEFT JOIN cargo_type ct ON ct.id = o.cargo_type_id "                                     \
    "LEFT JOIN cargo_company cc ON cc.id = o.cargo_company_id "                               \
    "LEFT JOIN order_status st ON st.id = o.status "

// Lists newest first, with ties broken by the higher id. The status, cargo and delivery names come
// through left joins, so an order whose ids match nothing still appears, with those names null.
DatasetPtr SqlStorage::orders(int accountId)
{
    return dataset("SELECT o.account_id AS CARINO, o.id AS IDNO, o.date AS TARIH, 'TL' AS KUR, "
                   "1.0 AS KURTL, o.user_id AS VERENIDNO, ct.name AS KARGO, dm.name AS TESLIM, "
                   "u.name AS VEREN, a.code AS CARIKOD, a.name AS CARIADI, o.tax AS VERGI, "
                   "o.net AS NETTUTAR, o.gross AS TUTAR, st.name AS DURUM, "
                   "cc.name AS KARGOADI, o.customer_note AS VERENINNOTU, "
                   "o.distributor_note AS ALANNOTU "
                   "FROM sales_order o " ORDER_JOINS
                   "WHERE o.account_id = ? ORDER BY o.date DESC, o.id DESC",
                   {accountId}, AnswerFields::orderFields());
}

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

DatasetPtr SqlStorage::orderLines(int orderId)
{
    // Shares ORDER_LINE_SELECT, which sets SEC to 0 and SIRANO to the line's basket_line_id, so an
    // order's lines fill the same fields as basket lines.
    return dataset(ORDER_LINE_SELECT "WHERE l.order_id = ? ORDER BY l.id", {orderId},
                   AnswerFields::orderLineFields());
}

std::optional<OrderFooterRecord> SqlStorage::orderFooter(int orderId)
{
    // The names come through the left joins of ORDER_JOINS, so a missing status, user, cargo or
    // delivery reads as empty text. The result is nothing when the order id is unknown.
    return first("SELECT o.account_id, o.customer_note, st.name, u.name, cc.name, "
                 "o.distributor_note, dm.name, ct.name, o.rep_note "
                 "FROM sales_order o " ORDER_JOINS "WHERE o.id = ?",
                 {orderId}, [](const Row &r) {
                     OrderFooterRecord f;
                     f.accountId = int(r.integer(0));
                     f.customerNote = r.text(1);
                     f.status = r.text(2);
                     f.user = r.text(3);
                     f.cargoCompany = r.text(4);
                     f.distributorNote = r.text(5);
                     f.delivery = r.text(6);
                     f.cargoType = r.text(7);
                     f.repNote = r.text(8);
                     return f;
                 });
}

DatasetPtr SqlStorage::backOrders(int accountId)
{
    // Takes only lines with something still open, oldest order first and then by line id.
    return dataset(ORDER_LINE_SELECT "WHERE o.account_id = ? AND l.open > 0 "
                                     "ORDER BY o.date, l.id",
                   {accountId}, AnswerFields::orderLineFields());
}

double SqlStorage::backOrderQuantity(int accountId)
{
    // COALESCE turns the sum into 0 when the account has nothing open.
    return scalarDouble("SELECT COALESCE(SUM(l.open), 0) FROM order_line l "
                        "JOIN sales_order o ON o.id = l.order_id "
                        "WHERE o.account_id = ? AND l.open > 0",
                        {accountId});
}

DatasetPtr SqlStorage::orderLinesOfStock(int accountId, int stockId)
{
    // A stock id of 0 selects every stock of the account, because ?2 = 0 makes the OR true; any
    // other value keeps that one stock. Newest orders come first.
    return dataset(ORDER_LINE_SELECT "WHERE o.account_id = ?1 AND (?2 = 0 OR l.stock_id = ?2) "
                                     "ORDER BY o.date DESC, l.id",
                   {accountId, stockId}, AnswerFields::orderLineFields());
}

std::optional<OrderLineRecord> SqlStorage::orderLine(int id)
{
    // {forUpdate l} locks only the order_line row, where the storage locks rows. account_id comes
    // from the joined order, and the amounts start at column 10 as in readBasketLine.
    return first("SELECT l.id, l.order_id, l.basket_line_id, l.stock_id, o.account_id, "
                 "l.code, l.name, l.first_price, l.delivered, l.open, l.quantity, "
                 "l.unit_price, l.vat, l.disc1, l.disc2, l.disc3, l.disc4, l.gross, "
                 "l.discount, l.net_unit, l.net, l.tax, l.discount_text FROM order_line l "
                 "JOIN sales_order o ON o.id = l.order_id WHERE l.id = ?{forUpdate l}",
                 {id}, [](const Row &r) {
                     OrderLineRecord l;
                     l.id = int(r.integer(0));
                     l.orderId = int(r.integer(1));
                     l.basketLineId = int(r.integer(2));
                     l.stockId = int(r.integer(3));
                     l.accountId = int(r.integer(4));
                     l.code = r.text(5);
                     l.name = r.text(6);
                     l.firstPrice = r.number(7);
                     l.delivered = r.number(8);
                     l.open = r.number(9);
                     readAmounts(r, 10, l.amounts);
                     return l;
                 });
}

void SqlStorage::updateOrderLine(const OrderLineRecord &l)
{
    // Saves the changed line and keeps the stock's ordered_by_customers counter and the order's
    // totals in step with it, all in one transaction.
    transaction([&] {
        // The open quantity before the change, read under lock so that the difference applied
        // below matches what was stored.
        const double oldOpen =
            scalarDouble("SELECT open FROM order_line WHERE id = ?{forUpdate}", {l.id});
        // Three line fields, then the thirteen amounts, then the id, in the order of the SET list.
        Params p{l.firstPrice, l.delivered, l.open};
        addAmounts(p, l.amounts);
        p << l.id;
        exec("UPDATE order_line SET first_price = ?, delivered = ?, open = ?, quantity = ?, "
             "unit_price = ?, vat = ?, disc1 = ?, disc2 = ?, disc3 = ?, disc4 = ?, gross = ?, "
             "discount = ?, net_unit = ?, net = ?, tax = ?, discount_text = ? WHERE id = ?",
             p);
        // Moves the counter by the change in open quantity and never below zero. An old open of 5
        // and a new open of 2 add -3; a counter of 1 would then reach -2, so it is held at 0.
        exec("UPDATE stock SET ordered_by_customers = "
             "{greatest 0, ordered_by_customers + ?} WHERE id = ?",
             {l.open - oldOpen, l.stockId});
        // Totals are recomputed for l.orderId as the record gives it.
        exec(ORDER_TOTALS, {l.orderId});
    });
}

// The reports cover the accounts of one representative over a range of whole days. They
// start from the representative's accounts and read each account's orders of the range
// through sales_order_account_date, so a month's report reads that month's rows only. A range
// whose start lies after its end holds no day and reports nothing.
const char *const SqlStorage::kOrdersTaken =
    "SELECT COALESCE(r.name, '') AS SATICIADI, o.id AS IDNO, "
    "o.account_id AS CARINO, o.date AS TARIH, 'TL' AS KUR, 1.0 AS KURTL, "
    "o.user_id AS VERENIDNO, ct.name AS KARGO, dm.name AS TESLIM, u.name AS VEREN, "
    "a.code AS CARIKOD, a.name AS CARIADI, st.name AS DURUM, cc.name AS KARGOADI, "
    "o.tax AS VERGI, o.net AS NETTUTAR, o.gross AS TUTAR "
    "FROM sales_order o " ORDER_JOINS "LEFT JOIN sales_rep r ON r.id = a.rep_id "
    "WHERE a.rep_id = ?1 AND o.date >= ?2 AND o.date < ?3 + 1 "
    "ORDER BY r.name, o.date, o.id";

// Groups by stock, giving one row per stock sold to the representative's accounts in the range. It
// sorts by quantity, most first, then by net amount, then by code.
const char *const SqlStorage::kStocksSold =
    "SELECT s.code AS BARKOD, s.finish_code AS KOD, s.name AS ADI, "
    "s.main_group AS DEPARTMAN, SUM(l.quantity) AS MIKTAR, "
    "{round2 SUM(l.net)} AS NETTUTAR, {round2 SUM(l.tax)} AS TLVERGI, "
    "{round2 SUM(l.gross)} AS TUTAR "
    "FROM account a JOIN sales_order o ON o.account_id = a.id "
    "JOIN order_line l ON l.order_id = o.id JOIN stock s ON s.id = l.stock_id "
    "WHERE a.rep_id = ?1 AND o.date >= ?2 AND o.date < ?3 + 1 "
    "GROUP BY s.id ORDER BY MIKTAR DESC, NETTUTAR DESC, s.code";

DatasetPtr SqlStorage::ordersTaken(int repId, double from, double to)
{
    // With from = to = 45000, the text keeps dates from 45000 up to but not including 45001, so
    // any time within that day falls inside.
    return dataset(kOrdersTaken, {repId, from, to}, AnswerFields::ordersTakenFields());
}

DatasetPtr SqlStorage::stocksSold(int repId, double from, double to)
{
    return dataset(kStocksSold, {repId, from, to}, AnswerFields::stocksSoldFields());
}

// --- account documents -------------------------------------------------------------------

int SqlStorage::insertInvoice(const InvoiceRecord &inv)
{
    int id = 0;
    // Writes the invoice, its lines, its rounded totals and one statement entry together, and
    // returns the new invoice id.
    transaction([&] {
        id = int(scalarInt("INSERT INTO invoice(account_id, rep_id, order_id, date, time, "
                           "number, kind, due_days) VALUES (?,?,?,?,?,?,?,?) RETURNING id",
                           {inv.accountId, inv.repId, inv.orderId, inv.date, inv.time,
                            inv.number, inv.kind, inv.dueDays}));
        for (const InvoiceLineRecord &l : inv.lines) {
            const LineAmounts &a = l.amounts;
            // discount_text is not stored for invoice lines. The fourteen placeholders take the
            // invoice id, the stock and twelve amounts.
            exec("INSERT INTO invoice_line(invoice_id, stock_id, quantity, unit_price, vat, "
                 "disc1, disc2, disc3, disc4, gross, discount, net_unit, net, tax) VALUES "
                 "(?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                 {id, l.stockId, a.quantity, a.unitPrice, a.vat, a.discounts[0],
                  a.discounts[1], a.discounts[2], a.discounts[3], a.gross, a.discount,
                  a.netUnit, a.net, a.tax});
        }
        // The header totals are the two-decimal sums of the lines just written.
        exec("UPDATE invoice SET (total, discount, net, tax) = "
             "(SELECT {round2 SUM(gross)}, {round2 SUM(discount)}, {round2 SUM(net)}, "
             " {round2 SUM(tax)} FROM invoice_line WHERE invoice_id = ?1) WHERE id = ?1",
             {id});
        // Must run after the totals, because it reads net and tax from the same row: a net of
        // 100.00 and tax of 18.00 give 118.00.
        exec("UPDATE invoice SET gross_total = {round2 net + tax} WHERE id = ?", {id});
        // A return invoice is the distributor's debt: it goes on the credit side.
        exec("INSERT INTO statement_entry(account_id, date, kind, document, debit, credit, "
             "note, source_id) SELECT account_id, date, kind, number, "
             "CASE WHEN ?2 = 1 THEN 0 ELSE gross_total END, "
             "CASE WHEN ?2 = 1 THEN gross_total ELSE 0 END, "
             "'Fatura ' || number, id FROM invoice WHERE id = ?1",
             {id, inv.isReturn() ? 1 : 0});
    });
    return id;
}

int SqlStorage::insertCollection(const CollectionRecord &c)
{
    int id = 0;
    transaction([&] {
        // Stores a payment or receipt, its card receipt PDF when there is one, and its statement
        // entry together.
        id = int(scalarInt("INSERT INTO collection(account_id, date, due, amount, kind, method, "
                           "number, note, ref, time) VALUES (?,?,?,?,?,?,?,?,?,?) RETURNING id",
                           {c.accountId, c.date, c.due, c.amount, c.kind, c.method, c.number,
                            c.note, c.ref, c.time}));
        // No card receipt row is written when the PDF is empty; receiptNumber then finds nothing
        // and returns 0.
        if (!c.receiptPdf.isEmpty())
            exec("INSERT INTO card_receipt(collection_id, card_holder, card_number, pdf) "
                 "VALUES (?,?,?,?)",
                 {id, c.cardHolder, c.cardNumber, c.receiptPdf});
        // Only the kind "Tediye" counts as a payment and goes on the debit side. Every other kind
        // is entered as a credit of the same amount.
        const bool payment = c.kind == QLatin1String("Tediye");
        exec("INSERT INTO statement_entry(account_id, date, kind, document, debit, credit, "
             "note, source_id) VALUES (?,?,?,?,?,?,?,?)",
             {c.accountId, c.date, c.kind, c.number, payment ? c.amount : 0.0,
              payment ? 0.0 : c.amount, c.note, id});
    });
    return id;
}

void SqlStorage::insertStatementEntry(int accountId, const StatementEntryRecord &e)
{
    // Adds the entry as given, with no transaction of its own and no check of which side is
    // filled.
    exec("INSERT INTO statement_entry(account_id, date, kind, document, debit, credit, "
         "note, source_id) VALUES (?,?,?,?,?,?,?,?)",
         {accountId, e.date, e.kind, e.document, e.debit, e.credit, e.note, e.sourceId});
}

DatasetPtr SqlStorage::statement(int accountId)
{
    // Keeps a running balance of debit minus credit in date and then id order. A debit of 100 then
    // a credit of 30 give balances of 100 and 70, marked B while positive and A while negative.
    // The window and the outer ORDER BY use the same order, so each balance belongs to the row
    // shown beside it.
    return dataset("SELECT account_id AS CARINO, date AS TARIH, kind AS TURADI, "
                   "document AS EVRAK, debit AS BORC, credit AS ALACAK, 'TL' AS KUR, "
                   "bal AS BAKIYE, CASE WHEN bal > 0 THEN 'B' WHEN bal < 0 THEN 'A' "
                   "ELSE ' ' END AS D, source_id AS IDNO, note AS ACIKLAMA "
                   "FROM (SELECT e.*, {round2 SUM(debit - credit) OVER (ORDER BY date, id)} "
                   "      AS bal FROM statement_entry e WHERE account_id = ?) x "
                   "ORDER BY date, id",
                   {accountId}, AnswerFields::statementFields());
}

std::vector<StatementEntryRecord> SqlStorage::statementEntries(int accountId)
{
    std::vector<StatementEntryRecord> out;
    // Uses the same order as statement, so a caller adding debit minus credit in sequence reaches
    // the same balances.
    select("SELECT date, debit, credit, kind, document, note, source_id "
           "FROM statement_entry WHERE account_id = ? ORDER BY date, id",
           {accountId}, [&](const Row &r) {
               StatementEntryRecord e;
               e.date = r.number(0);
               e.debit = r.number(1);
               e.credit = r.number(2);
               e.kind = r.text(3);
               e.document = r.text(4);
               e.note = r.text(5);
               e.sourceId = int(r.integer(6));
               out.push_back(e);
           });
    return out;
}

// Lists one stock's invoice lines for one account, oldest first. A net unit price of 10 with VAT
// 18 gives a VAT-inclusive unit price of 11.80, and a number "ABC123" splits into the series ABC
// and the sequence 123.
DatasetPtr SqlStorage::stockMovements(int accountId, int stockId)
{
    // The document number's digits after its three-letter series, as a number.
    return dataset("SELECT s.code AS BARKOD, i.date AS TARIH, i.kind AS TURU, "
                   "substr(i.number, 1, 3) AS EVRAKSERI, "
                   "{leadingInt substr(i.number, 4)} AS EVRAKSIRA, l.quantity AS MIKTAR, "
                   "l.unit_price AS TLBIRIMFIYAT, l.tax AS TLVERGI, l.gross AS TLTUTAR, "
                   "l.disc1 AS INDIRIM1, l.disc2 AS INDIRIM2, l.disc3 AS INDIRIM3, "
                   "l.disc4 AS INDIRIM4, l.discount AS TOPLAMINDIRIM, "
                   "l.net_unit AS NETBIRIMFIYAT, l.net AS NETTLTUTAR, i.due_days AS VADE, "
                   "a.code AS STOKCARIKOD, "
                   "{round2 l.net_unit * (1 + l.vat / 100.0)} AS KDVDAHILBIRIMFIYAT, "
                   "{round2 l.net + l.tax} AS KDVDAHILTUTAR, r.name AS SATICI "
                   "FROM invoice_line l JOIN invoice i ON i.id = l.invoice_id "
                   "JOIN stock s ON s.id = l.stock_id JOIN account a ON a.id = i.account_id "
                   "LEFT JOIN sales_rep r ON r.id = i.rep_id "
                   "WHERE i.account_id = ? AND l.stock_id = ? ORDER BY i.date, l.id",
                   {accountId, stockId}, AnswerFields::stockMovementFields());
}

DatasetPtr SqlStorage::invoiceLines(int accountId, int invoiceId)
{
    // Both the invoice id and the account must match, so another account's invoice answers no
    // rows. The order document reads 'SIP' plus the order id when order_id is above 0, and is
    // empty otherwise.
    return dataset("SELECT s.oem_no AS OEMNO, s.name AS STOKADI, s.finish_code AS FINISHKOD, "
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
                   "WHERE i.id = ? AND i.account_id = ? ORDER BY l.id",
                   {invoiceId, accountId}, AnswerFields::invoiceLineFields());
}

DatasetPtr SqlStorage::invoiceTotals(int invoiceId)
{
    // Reads the totals that insertInvoice stored: one row, or none for an unknown id.
    return dataset("SELECT total AS TOPLAM, discount AS TOPLAMINDIRIM, net AS MATRAH, "
                   "tax AS KDVTUTAR, gross_total AS KDVDAHIL FROM invoice WHERE id = ?",
                   {invoiceId}, AnswerFields::invoiceTotalFields());
}

DatasetPtr SqlStorage::collection(int collectionId)
{
    // Quoted, so PostgreSQL keeps the names' case.
    return dataset("SELECT date AS \"Tarih\", kind AS \"Türü\", method AS \"Cins\", "
                   "number AS \"EvrakNo\", due AS \"Vade\", amount AS \"Tutar\", "
                   "'TL' AS \"Kur\", 1.0 AS \"KurTL\", note AS \"Açıklama\", "
                   "0.0 AS \"Döviz Tutar\", ref AS \"Ref\", time AS \"Saat\" "
                   "FROM collection WHERE id = ?",
                   {collectionId}, AnswerFields::collectionFields());
}

int SqlStorage::receiptNumber(int collectionId)
{
    // Gives 0 when the collection has no card receipt, through scalarInt's fallback.
    return int(scalarInt("SELECT id FROM card_receipt WHERE collection_id = ?", {collectionId}));
}

QByteArray SqlStorage::receipt(int number)
{
    // Takes the card_receipt id that receiptNumber returns, not the collection id.
    return scalarBytes("SELECT pdf FROM card_receipt WHERE id = ?", {number});
}

// --- mail ------------------------------------------------------------------------------

int SqlStorage::insertMail(const MailRecord &m)
{
    // The message goes through optionalBytes so that each storage writes a missing message its own
    // way. delivered, attempts, next_attempt and last_error are not set here.
    return int(scalarInt("INSERT INTO outbox(created, kind, machine, subject, sender, body, "
                         "eml_path, recipient, message) VALUES (?,?,?,?,?,?,?,?,?) RETURNING id",
                         {m.created, m.kind, m.machine, m.subject, m.sender, m.body, m.emlPath,
                          m.recipient, optionalBytes(m.message)}));
}

std::vector<MailRecord> SqlStorage::mails()
{
    std::vector<MailRecord> out;
    // Returns every mail, delivered or not, in id order.
    select(MAIL_COLUMNS "ORDER BY id", {}, [&](const Row &r) { out.push_back(readMail(r)); });
    return out;
}

std::vector<MailRecord> SqlStorage::dueMails(double now)
{
    // Mails stored before the outbox kept messages have nothing to deliver.
    std::vector<MailRecord> out;
    // Keeps undelivered mails whose next attempt time has come; a mail that markMailFailed gave a
    // later next_attempt waits until now reaches it.
    select(MAIL_COLUMNS "WHERE delivered = 0 AND message IS NOT NULL AND next_attempt <= ? "
                        "ORDER BY id",
           {now}, [&](const Row &r) { out.push_back(readMail(r)); });
    return out;
}

void SqlStorage::markMailDelivered(int id, double when)
{
    // Storing the time makes delivered nonzero, as long as `when` is not 0, which takes the mail
    // out of dueMails; it also clears the last error.
    exec("UPDATE outbox SET delivered = ?, last_error = '' WHERE id = ?", {when, id});
}

void SqlStorage::markMailFailed(int id, int attempts, double nextAttempt, const QString &error)
{
    // The caller works out the attempt count and the next time; this only stores them along with
    // the error text.
    exec("UPDATE outbox SET attempts = ?, next_attempt = ?, last_error = ? WHERE id = ?",
         {attempts, nextAttempt, error, id});
}
