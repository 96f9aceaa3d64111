/*
 * Maps the application's records onto SQL tables: settings, banners, screens, delivery and cargo
 * lists, sales reps, accounts, users, machines, web sessions, order status counts and stock. Each
 * method builds a statement with ? parameters and hands it, with a Params list, to the helpers
 * first, select, exec, execEach or dataset. The scalar helpers wrap first to take column 0 of the
 * first row, with a fallback. fillPieces expands {name argument} pieces in a statement through a
 * callback. Row readers read columns by position, so their order must match the column macros and
 * SELECT lists. Inserts that accept a caller-chosen id bind it through idOrNull and then report
 * the table to idsTaken.
 */
#include "sqlstorage.h"

#include "answerfields.h"
#include "storageerror.h"
#include "storagekeys.h"

namespace {

// Turns a non-positive id into SQL NULL and a positive one into a 64-bit integer, so 0 means
// "none" on write: idOrNull(0) binds NULL and idOrNull(17) binds 17. It is used both for a row's
// own id and for optional links such as rep, account and picture.
QVariant idOrNull(int id)
{
    return id > 0 ? QVariant(qint64(id)) : QVariant();
}

// Reads the five columns id, position, picture, title and search in that order. Kind is not
// selected, so the caller passes the kind it filtered on. The position column lands in order.
ScreenRecord readScreen(const SqlRow &r, int kind)
{
    ScreenRecord s;
    s.id = int(r.integer(0));
    s.kind = kind;
    s.order = int(r.integer(1));
    s.picture = r.bytes(2);
    s.title = r.text(3);
    s.search = r.text(4);
    return s;
}

// readAccount and insertAccount's value list share this column order, so adding or moving a column
// means changing all three together.
#define ACCOUNT_COLUMNS                                                                       \
    "id, code, name, rep_id, tel1, tel2, gsm, fax1, fax2, email, address1, address2, "         \
    "district, city, country, tax_office, tax_number, contact, special_code, code1, code2, "  \
    "code3, code4, code5, main_group, sub_group, discount, due_days, due_check_days, "         \
    "due_check_months"

// c advances by one per column, so the reads must follow ACCOUNT_COLUMNS exactly; codes[0] to
// codes[4] are code1 to code5.
AccountRecord readAccount(const SqlRow &r)
{
    AccountRecord a;
    int c = 0;
    a.id = int(r.integer(c++));
    a.code = r.text(c++);
    a.name = r.text(c++);
    a.repId = int(r.integer(c++));
    for (QString *s : {&a.tel1, &a.tel2, &a.gsm, &a.fax1, &a.fax2, &a.email, &a.address1,
                       &a.address2, &a.district, &a.city, &a.country, &a.taxOffice,
                       &a.taxNumber, &a.contact, &a.specialCode, &a.codes[0], &a.codes[1],
                       &a.codes[2], &a.codes[3], &a.codes[4], &a.mainGroup, &a.subGroup})
        *s = r.text(c++);
    a.discount = r.number(c++);
    a.dueDays = int(r.integer(c++));
    a.dueCheckDays = int(r.integer(c++));
    a.dueCheckMonths = int(r.integer(c++));
    return a;
}

// Every column carries the u prefix, so any query using this list must alias app_user as u, as the
// user lookups and the machine join do.
#define USER_COLUMNS "u.id, u.name, u.password, u.role, u.active, u.account_id, u.rep_id, " \
                     "u.mail, u.version, u.web_access"

UserRecord readUser(const SqlRow &r)
{
    UserRecord u;
    u.id = int(r.integer(0));
    u.name = r.text(1);
    u.password = r.text(2);
    u.role = int(r.integer(3));
    u.active = int(r.integer(4));
    u.accountId = int(r.integer(5));
    u.repId = int(r.integer(6));
    u.mail = r.text(7);
    u.version = int(r.integer(8));
    // Any nonzero stored value reads as true; the writers store 1 or 0.
    u.webAccess = r.integer(9) != 0;
    return u;
}

}  // namespace

// Expands each {name argument} piece of a statement by calling piece with the text before the
// first space as name and the rest as argument; text outside braces is copied unchanged. For
// "VALUES ({idOrNext account},?)", piece receives name idOrNext and argument account. A piece
// without a space gets an empty view as its argument. Only a null result is rejected, so a piece
// may return an empty but non-null array to drop itself.
QByteArray SqlStorage::fillPieces(const char *sql, Piece piece)
{
    const QByteArrayView text(sql);
    QByteArray out;
    out.reserve(text.size() + 64);
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf('{', at);
        if (open < 0) {
            out.append(text.sliced(at));
            break;
        }
        // The search starts at the opening brace, so braces cannot nest: the first closing brace
        // ends the piece.
        const qsizetype close = text.indexOf('}', open);
        // The message carries at most the first 120 characters of the statement.
        if (close < 0)
            throw StorageError(QStringLiteral("SQL parçası kapanmamış: %1")
                                   .arg(QString::fromUtf8(sql).left(120)));
        out.append(text.sliced(at, open - at));
        const QByteArrayView inside = text.sliced(open + 1, close - open - 1);
        const qsizetype blank = inside.indexOf(' ');
        const QByteArrayView name = blank < 0 ? inside : inside.first(blank);
        const QByteArrayView argument = blank < 0 ? QByteArrayView() : inside.sliced(blank + 1);
        const QByteArray filled = piece(name, argument);
        if (filled.isNull())
            throw StorageError(QStringLiteral("Bilinmeyen SQL parçası: %1")
                                   .arg(QString::fromUtf8(name.toByteArray())));
        out.append(filled);
        at = close + 1;
    }
    return out;
}

// Returns fallback both when the query yields no row and when column 0 of the first row is NULL.
// The inserts use it with RETURNING id to get the new key.
qint64 SqlStorage::scalarInt(const char *sql, const Params &params, qint64 fallback)
{
    return first(sql, params, [fallback](const Row &r) {
               return r.isNull(0) ? fallback : r.integer(0);
           })
        .value_or(fallback);
}

// Only a missing row falls back to 0.0; when a row exists, column 0 is read with number as it
// stands.
double SqlStorage::scalarDouble(const char *sql, const Params &params)
{
    return first(sql, params, [](const Row &r) { return r.number(0); }).value_or(0.0);
}

QString SqlStorage::scalarText(const char *sql, const Params &params, const QString &fallback)
{
    return first(sql, params, [&fallback](const Row &r) {
               return r.isNull(0) ? fallback : r.text(0);
           })
        .value_or(fallback);
}

// Yields an empty array when no row matches.
QByteArray SqlStorage::scalarBytes(const char *sql, const Params &params)
{
    return first(sql, params, [](const Row &r) { return r.bytes(0); }).value_or(QByteArray());
}

// Creates a fresh shared Dataset, fills it through readInto with the given field definitions and
// returns it.
DatasetPtr SqlStorage::dataset(const char *sql, const Params &params,
                               const QVector<FieldDef> &defs)
{
    auto out = std::make_shared<Dataset>();
    readInto(sql, params, *out, defs);
    return out;
}

// --- settings and content -----------------------------------------------------------

QString SqlStorage::setting(const QString &key, const QString &fallback)
{
    // A missing key and a NULL value both yield fallback, through scalarText.
    return scalarText("SELECT value FROM setting WHERE key = ?", {key}, fallback);
}

void SqlStorage::setSetting(const QString &key, const QString &value)
{
    // Upsert: a new key is inserted and an existing key has its value replaced. ON CONFLICT(key)
    // needs key to be unique in the table.
    exec("INSERT INTO setting(key, value) VALUES (?, ?) "
         "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
         {key, value});
}

QByteArray SqlStorage::banner(int slot)
{
    return scalarBytes("SELECT data FROM banner WHERE slot = ?", {slot});
}

void SqlStorage::setBanner(int slot, const QByteArray &bytes)
{
    // Same upsert pattern keyed by slot, so each slot holds one data blob.
    exec("INSERT INTO banner(slot, data) VALUES (?, ?) "
         "ON CONFLICT(slot) DO UPDATE SET data = excluded.data",
         {slot, bytes});
}

int SqlStorage::insertScreen(const ScreenRecord &s)
{
    // The picture goes through optionalBytes before binding, and the new row id comes back through
    // RETURNING.
    return int(scalarInt("INSERT INTO screen(kind, position, picture, title, search) "
                         "VALUES (?, ?, ?, ?, ?) RETURNING id",
                         {s.kind, s.order, optionalBytes(s.picture), s.title, s.search}));
}

void SqlStorage::deleteScreens(int kind)
{
    exec("DELETE FROM screen WHERE kind = ?", {kind});
}

int SqlStorage::screenCount(int kind)
{
    return int(scalarInt("SELECT COUNT(*) FROM screen WHERE kind = ?", {kind}));
}

std::optional<ScreenRecord> SqlStorage::screenAt(int kind, int position)
{
    // Negative positions are answered without a query. Otherwise position is a zero-based rank
    // among the screens of that kind, sorted by position and then id. So position 2 returns the
    // third screen even when the stored positions have gaps such as 1, 5 and 9.
    if (position < 0)
        return std::nullopt;
    return first("SELECT id, position, picture, title, search FROM screen "
                 "WHERE kind = ? ORDER BY position, id LIMIT 1 OFFSET ?",
                 {kind, position}, [kind](const Row &r) { return readScreen(r, kind); });
}

std::vector<ScreenRecord> SqlStorage::screens(int kind)
{
    std::vector<ScreenRecord> out;
    // id breaks ties between equal positions, giving a stable order that matches screenAt's
    // ranking.
    select("SELECT id, position, picture, title, search FROM screen "
           "WHERE kind = ? ORDER BY position, id",
           {kind}, [&](const Row &r) { out.push_back(readScreen(r, kind)); });
    return out;
}

int SqlStorage::insertDeliveryMode(const QString &name)
{
    // A new mode goes after the current last one: with positions 1 and 3 stored, the new row gets
    // 4. An empty table gives 1, because COALESCE turns the NULL maximum into 0.
    return int(scalarInt("INSERT INTO delivery_mode(name, position) VALUES (?, "
                         "(SELECT COALESCE(MAX(position), 0) + 1 FROM delivery_mode)) "
                         "RETURNING id",
                         {name}));
}

int SqlStorage::insertCargoType(const QString &name)
{
    // Same end-of-list positioning as delivery modes.
    return int(scalarInt("INSERT INTO cargo_type(name, position) VALUES (?, "
                         "(SELECT COALESCE(MAX(position), 0) + 1 FROM cargo_type)) "
                         "RETURNING id",
                         {name}));
}

int SqlStorage::insertCargoCompany(int typeId, const QString &name, const QString &warning)
{
    return int(scalarInt("INSERT INTO cargo_company(type_id, name, warning) VALUES (?, ?, ?) "
                         "RETURNING id",
                         {typeId, name, warning}));
}

DatasetPtr SqlStorage::deliveryModes()
{
    // Delivery modes and cargo types share the ID and ADI aliases, and both are read with
    // idNameFields.
    return dataset("SELECT id AS ID, name AS ADI FROM delivery_mode ORDER BY position, id", {},
                   AnswerFields::idNameFields());
}

DatasetPtr SqlStorage::cargoTypes()
{
    return dataset("SELECT id AS ID, name AS ADI FROM cargo_type ORDER BY position, id", {},
                   AnswerFields::idNameFields());
}

DatasetPtr SqlStorage::cargoCompanies(int typeId)
{
    // The company id is exposed as SIRANO, and rows sort by name rather than by a position column.
    return dataset("SELECT name AS ADI, id AS SIRANO, warning AS UYARI FROM cargo_company "
                   "WHERE type_id = ? ORDER BY name",
                   {typeId}, AnswerFields::cargoCompanyFields());
}

bool SqlStorage::deliveryModeExists(int id)
{
    // COUNT returns a row even when nothing matches, so a missing id gives 0 and false.
    return scalarInt("SELECT COUNT(*) FROM delivery_mode WHERE id = ?", {id}) > 0;
}

bool SqlStorage::cargoTypeExists(int id)
{
    return scalarInt("SELECT COUNT(*) FROM cargo_type WHERE id = ?", {id}) > 0;
}

bool SqlStorage::cargoCompanyOfType(int companyId, int typeId)
{
    // Returns false both when the company does not exist and when it belongs to another type.
    return scalarInt("SELECT COUNT(*) FROM cargo_company WHERE id = ? AND type_id = ?",
                     {companyId, typeId})
        > 0;
}

// --- people and accounts ---------------------------------------------------------------

int SqlStorage::insertSalesRep(const SalesRepRecord &r)
{
    // The caller's id is bound through idOrNull, so an id of 0 or below binds NULL. The stored id,
    // whether chosen or not, comes back through RETURNING.
    const int id = int(scalarInt("INSERT INTO sales_rep(id, name, phone, mail) VALUES "
                                 "({idOrNext sales_rep}, ?, ?, ?) RETURNING id",
                                 {idOrNull(r.id), r.name, r.phone, r.mail}));
    // idsTaken is told about the table only when the caller supplied its own id.
    if (r.id > 0)
        idsTaken("sales_rep");
    return id;
}

std::optional<SalesRepRecord> SqlStorage::salesRep(int id)
{
    return first("SELECT id, name, phone, mail FROM sales_rep WHERE id = ?", {id},
                 [](const Row &r) {
                     return SalesRepRecord{int(r.integer(0)), r.text(1), r.text(2), r.text(3)};
                 });
}

int SqlStorage::insertAccount(const AccountRecord &a)
{
    // Values follow ACCOUNT_COLUMNS order: id, code, name and rep first, then the 22 text fields
    // in the same sequence readAccount uses, then the numeric terms, and accountKeys last for
    // search_keys. A repId of 0 stores NULL.
    Params p{idOrNull(a.id), a.code, a.name, idOrNull(a.repId)};
    for (const QString *s : {&a.tel1, &a.tel2, &a.gsm, &a.fax1, &a.fax2, &a.email, &a.address1,
                             &a.address2, &a.district, &a.city, &a.country, &a.taxOffice,
                             &a.taxNumber, &a.contact, &a.specialCode, &a.codes[0],
                             &a.codes[1], &a.codes[2], &a.codes[3], &a.codes[4],
                             &a.mainGroup, &a.subGroup})
        p << *s;
    p << a.discount << a.dueDays << a.dueCheckDays << a.dueCheckMonths << accountKeys(a);
    const int id = int(scalarInt("INSERT INTO account(" ACCOUNT_COLUMNS ", search_keys) VALUES "
                                 "({idOrNext account},?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,"
                                 "?,?,?,?,?,?,?,?,?,?) RETURNING id",
                                 p));
    if (a.id > 0)
        idsTaken("account");
    return id;
}

std::optional<AccountRecord> SqlStorage::account(int id)
{
    return first("SELECT " ACCOUNT_COLUMNS " FROM account WHERE id = ?", {id}, readAccount);
}

std::vector<AccountRecord> SqlStorage::accountsOfRep(int repId)
{
    std::vector<AccountRecord> out;
    // ?1 is bound once and used twice, so a repId of 0 returns every account and any other value
    // returns only that rep's accounts, sorted by name.
    select("SELECT " ACCOUNT_COLUMNS " FROM account WHERE ?1 = 0 OR rep_id = ?1 ORDER BY name",
           {repId}, [&](const Row &r) { out.push_back(readAccount(r)); });
    return out;
}

int SqlStorage::insertUser(const UserRecord &u)
{
    // Same id handling as the other inserts: an accountId or repId of 0 stores NULL, and webAccess
    // is stored as 1 or 0.
    const int id = int(scalarInt("INSERT INTO app_user(id, name, password, role, active, "
                                 "account_id, rep_id, mail, version, web_access) VALUES "
                                 "({idOrNext app_user},?,?,?,?,?,?,?,?,?) RETURNING id",
                                 {idOrNull(u.id), u.name, u.password, u.role, u.active,
                                  idOrNull(u.accountId), idOrNull(u.repId), u.mail, u.version,
                                  u.webAccess ? 1 : 0}));
    if (u.id > 0)
        idsTaken("app_user");
    return id;
}

std::optional<UserRecord> SqlStorage::user(int id)
{
    return first("SELECT " USER_COLUMNS " FROM app_user u WHERE u.id = ?", {id}, readUser);
}

std::optional<UserRecord> SqlStorage::userByName(const QString &name)
{
    return first("SELECT " USER_COLUMNS " FROM app_user u WHERE u.name = ?", {name}, readUser);
}

std::optional<UserRecord> SqlStorage::userByMachine(const QString &machineId)
{
    // A machine id resolves to the user bound to it by bindMachine. A machine with no binding, or
    // one whose user row is gone, gives nullopt through the inner join.
    return first("SELECT " USER_COLUMNS " FROM machine m "
                 "JOIN app_user u ON u.id = m.user_id WHERE m.id = ?",
                 {machineId}, readUser);
}

std::vector<int> SqlStorage::userIds()
{
    std::vector<int> ids;
    // Ids come back in ascending order.
    select("SELECT id FROM app_user ORDER BY id", {},
           [&](const Row &r) { ids.push_back(int(r.integer(0))); });
    return ids;
}

void SqlStorage::setUserPassword(int id, const QString &stored)
{
    // The value is written as passed; an unknown id updates no row.
    exec("UPDATE app_user SET password = ? WHERE id = ?", {stored, id});
}

void SqlStorage::bindMachine(const QString &machineId, int userId)
{
    // ON CONFLICT on the machine id keeps one user per machine, and binding the machine again
    // moves it to the new user.
    exec("INSERT INTO machine(id, user_id) VALUES (?, ?) "
         "ON CONFLICT(id) DO UPDATE SET user_id = excluded.user_id",
         {machineId, userId});
}

void SqlStorage::setUserWebAccess(int id, bool allowed)
{
    exec("UPDATE app_user SET web_access = ? WHERE id = ?", {allowed ? 1 : 0, id});
}

void SqlStorage::insertWebSession(const WebSessionRecord &session)
{
    exec("INSERT INTO web_session(token_hash, user_id, csrf, last_seen) VALUES (?, ?, ?, ?)",
         {session.tokenHash, session.userId, session.csrf, session.lastSeen});
}

std::optional<WebSessionRecord> SqlStorage::webSession(const QString &tokenHash)
{
    // Fields map in order to token hash, user id, csrf and last seen. last_seen is numeric, on the
    // same scale that touchWebSession and deleteIdleWebSessions use.
    return first("SELECT token_hash, user_id, csrf, last_seen FROM web_session "
                 "WHERE token_hash = ?",
                 {tokenHash}, [](const Row &r) {
                     return WebSessionRecord{r.text(0), int(r.integer(1)), r.text(2),
                                             r.number(3)};
                 });
}

void SqlStorage::touchWebSession(const QString &tokenHash, double now)
{
    exec("UPDATE web_session SET last_seen = ? WHERE token_hash = ?", {now, tokenHash});
}

void SqlStorage::deleteWebSession(const QString &tokenHash)
{
    exec("DELETE FROM web_session WHERE token_hash = ?", {tokenHash});
}

int SqlStorage::deleteIdleWebSessions(double before)
{
    // Removes rows whose last_seen is strictly less than before, so a session seen exactly at
    // before stays. Returns the value exec reports, narrowed to int.
    return int(exec("DELETE FROM web_session WHERE last_seen < ?", {before}));
}

// Counts distinct accounts with at least one basket line, filtered by the account's rep through
// ?1, where 0 means all reps. statusCounts embeds this as a subquery that shares the same ?1.
#define BASKET_ACCOUNTS                                                                      \
    "SELECT COUNT(DISTINCT l.account_id) FROM basket_line l "                                 \
    "JOIN account a ON a.id = l.account_id WHERE ?1 = 0 OR a.rep_id = ?1"

int SqlStorage::basketAccounts(int repId)
{
    return int(scalarInt(BASKET_ACCOUNTS, {repId}));
}

// Looks up the account that owns a record of the given kind. Receipts carry no account, so they
// are traced through their collection. A missing row returns scalarInt's fallback.
int SqlStorage::ownerAccount(Owned kind, int id)
{
    const char *sql = nullptr;
    switch (kind) {
    case Owned::Invoice: sql = "SELECT account_id FROM invoice WHERE id = ?"; break;
    case Owned::Collection: sql = "SELECT account_id FROM collection WHERE id = ?"; break;
    case Owned::BasketLine: sql = "SELECT account_id FROM basket_line WHERE id = ?"; break;
    case Owned::Receipt:
        sql = "SELECT c.account_id FROM card_receipt r JOIN collection c "
              "ON c.id = r.collection_id WHERE r.id = ?";
        break;
    }
    return int(scalarInt(sql, {id}));
}

StatusCounts SqlStorage::statusCounts(int repId)
{
    // Each status column counts distinct accounts having at least one order in that status, not
    // orders. Statuses 2 to 7 fill received, approved, seen, partlyPrepared, prepared and shipped
    // in that order. An account with two shipped orders adds 1 to shipped.
    return first("SELECT (" BASKET_ACCOUNTS "), "
                 "COUNT(DISTINCT CASE WHEN o.status = 2 THEN o.account_id END), "
                 "COUNT(DISTINCT CASE WHEN o.status = 3 THEN o.account_id END), "
                 "COUNT(DISTINCT CASE WHEN o.status = 4 THEN o.account_id END), "
                 "COUNT(DISTINCT CASE WHEN o.status = 5 THEN o.account_id END), "
                 "COUNT(DISTINCT CASE WHEN o.status = 6 THEN o.account_id END), "
                 "COUNT(DISTINCT CASE WHEN o.status = 7 THEN o.account_id END) "
                 "FROM sales_order o JOIN account a ON a.id = o.account_id "
                 "WHERE ?1 = 0 OR a.rep_id = ?1",
                 {repId},
                 [](const Row &r) {
                     StatusCounts c;
                     c.basket = int(r.integer(0));
                     c.received = int(r.integer(1));
                     c.approved = int(r.integer(2));
                     c.seen = int(r.integer(3));
                     c.partlyPrepared = int(r.integer(4));
                     c.prepared = int(r.integer(5));
                     c.shipped = int(r.integer(6));
                     return c;
                 })
        .value_or(StatusCounts());
}

// --- stock -----------------------------------------------------------------------------

void SqlStorage::saveStock(const std::vector<StockRecord> &items)
{
    // Builds the 38 values for one item in the column order of the INSERT below, and the reserve
    // matches that count. The discounts loop must give four values, for disc1 to disc4. A
    // pictureId of 0 stores NULL.
    const auto row = [&items](size_t i) {
        const StockRecord &s = items[i];
        Params p{idOrNull(s.id)};
        p.reserve(38);
        for (const QString *t : {&s.code, &s.name, &s.otherName, &s.oem[0], &s.oem[1],
                                 &s.oem[2], &s.oem[3], &s.oemNo, &s.finishCode, &s.makerCode,
                                 &s.dpCode, &s.pCode})
            p << *t;
        p << s.barcodeNo;
        for (const QString *t : {&s.make, &s.model, &s.mainGroup, &s.specialCode, &s.unit})
            p << *t;
        p << s.availability << idOrNull(s.pictureId) << s.isNew << s.campaign << s.vat
          << s.listPrice << s.campaignPrice << s.price;
        for (double d : s.discounts)
            p << d;
        p << s.netPrice << s.grossPrice << s.discountText << s.onHand << s.orderedByCustomers
          << s.orderedFromSuppliers << stockKeys(s);
        return p;
    };
    // Every item is written through execEach inside one transaction call, followed by idsTaken.
    transaction([&] {
        // Upsert keyed by id: an existing item has every column except id overwritten, so saving a
        // record replaces the whole stored row, search_keys included.
        execEach("INSERT INTO stock(id, code, name, other_name, oem1, oem2, oem3, oem4, oem_no, "
                 "finish_code, maker_code, dp_code, p_code, barcode_no, make, model, main_group, "
                 "special_code, unit, availability, picture_id, is_new, campaign, vat, "
                 "list_price, campaign_price, price, disc1, disc2, disc3, disc4, net_price, "
                 "gross_price, discount_text, on_hand, ordered_by_customers, "
                 "ordered_from_suppliers, search_keys) VALUES "
                 "({idOrNext stock},?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,"
                 "?,?,?,?,?,?,?) "
                 "ON CONFLICT(id) DO UPDATE SET code=excluded.code, name=excluded.name, "
                 "other_name=excluded.other_name, oem1=excluded.oem1, oem2=excluded.oem2, "
                 "oem3=excluded.oem3, oem4=excluded.oem4, oem_no=excluded.oem_no, "
                 "finish_code=excluded.finish_code, maker_code=excluded.maker_code, "
                 "dp_code=excluded.dp_code, p_code=excluded.p_code, "
                 "barcode_no=excluded.barcode_no, make=excluded.make, model=excluded.model, "
                 "main_group=excluded.main_group, special_code=excluded.special_code, "
                 "unit=excluded.unit, availability=excluded.availability, "
                 "picture_id=excluded.picture_id, is_new=excluded.is_new, "
                 "campaign=excluded.campaign, vat=excluded.vat, list_price=excluded.list_price, "
                 "campaign_price=excluded.campaign_price, price=excluded.price, "
                 "disc1=excluded.disc1, disc2=excluded.disc2, disc3=excluded.disc3, "
                 "disc4=excluded.disc4, net_price=excluded.net_price, "
                 "gross_price=excluded.gross_price, discount_text=excluded.discount_text, "
                 "on_hand=excluded.on_hand, ordered_by_customers=excluded.ordered_by_customers, "
                 "ordered_from_suppliers=excluded.ordered_from_suppliers, "
                 "search_keys=excluded.search_keys",
                 items.size(), row);
        // Unlike the single-row inserts, this runs on every save, whether or not the items carried
        // ids.
        idsTaken("stock");
    });
}

std::optional<StockRecord> SqlStorage::stock(int id)
{
    // COALESCE turns a NULL picture link back into 0, undoing idOrNull on write, so pictureId is 0
    // for an item without a picture. Columns are read in the order saveStock writes them.
    return first(
        "SELECT id, code, name, other_name, oem1, oem2, oem3, oem4, oem_no, finish_code, "
        "maker_code, dp_code, p_code, barcode_no, make, model, main_group, special_code, "
        "unit, availability, COALESCE(picture_id, 0), is_new, campaign, vat, list_price, "
        "campaign_price, price, disc1, disc2, disc3, disc4, net_price, gross_price, "
        "discount_text, on_hand, ordered_by_customers, ordered_from_suppliers "
        "FROM stock WHERE id = ?",
        {id}, [](const Row &r) {
            StockRecord s;
            int c = 0;
            s.id = int(r.integer(c++));
            for (QString *t : {&s.code, &s.name, &s.otherName, &s.oem[0], &s.oem[1], &s.oem[2],
                               &s.oem[3], &s.oemNo, &s.finishCode, &s.makerCode, &s.dpCode,
                               &s.pCode})
                *t = r.text(c++);
            s.barcodeNo = int(r.integer(c++));
            for (QString *t : {&s.make, &s.model, &s.mainGroup, &s.specialCode, &s.unit})
                *t = r.text(c++);
            s.availability = int(r.integer(c++));
            s.pictureId = int(r.integer(c++));
            s.isNew = int(r.integer(c++));
            s.campaign = int(r.integer(c++));
            s.vat = r.number(c++);
            s.listPrice = r.number(c++);
            s.campaignPrice = r.number(c++);
            s.price = r.number(c++);
            for (double &d : s.discounts)
                d = r.number(c++);
            s.netPrice = r.number(c++);
            s.grossPrice = r.number(c++);
            s.discountText = r.text(c++);
            s.onHand = r.number(c++);
            s.orderedByCustomers = r.number(c++);
            s.orderedFromSuppliers = r.number(c++);
            return s;
        });
}

// Returns the id assigned through RETURNING; stockPicture finds a picture by matching this id
// against stock.picture_id.
int SqlStorage::insertPicture(const QByteArray &jpeg)
{
    return int(scalarInt("INSERT INTO picture(jpeg) VALUES (?) RETURNING id", {jpeg}));
}

QByteArray SqlStorage::stockPicture(int stockId)
{
    // Yields an empty array when the item does not exist or has no picture, since the inner join
    // then returns no row.
    return scalarBytes("SELECT p.jpeg FROM stock s JOIN picture p ON p.id = s.picture_id "
                       "WHERE s.id = ?",
                       {stockId});
}

DatasetPtr SqlStorage::newItems()
{
    // Items count as new when is_new is positive and as campaign items when campaign is positive;
    // both lists sort by code.
    return dataset("SELECT " STOCK_COLUMNS "FROM stock s WHERE s.is_new > 0 ORDER BY s.code", {},
                   AnswerFields::stockFields());
}

DatasetPtr SqlStorage::campaignItems()
{
    return dataset("SELECT " STOCK_COLUMNS "FROM stock s WHERE s.campaign > 0 ORDER BY s.code",
                   {}, AnswerFields::stockFields());
}

int SqlStorage::newItemCount()
{
    // Uses the same is_new > 0 test as newItems, so the count matches that list.
    return int(scalarInt("SELECT COUNT(*) FROM stock WHERE is_new > 0", {}));
}

int SqlStorage::campaignItemCount()
{
    // Uses the same campaign > 0 test as campaignItems, so the count matches that list.
    return int(scalarInt("SELECT COUNT(*) FROM stock WHERE campaign > 0", {}));
}
