#include "pgstorage.h"

#include "answerfields.h"
#include "pgdatabase.h"
#include "pgrows.h"
#include "pgschema.h"
#include "searchtext.h"
#include "storageerror.h"
#include "storagekeys.h"

#include <algorithm>

// The columns of a stock answer, spelled as the client reads them (PostgreSQL folds the
// names to lower case; the answer is matched to its fields regardless of case).
#define STOCK_COLUMNS                                                                         \
    "s.id AS STOK_STOKNO, s.code AS BARKOD, s.name AS ADI, s.other_name AS DIGERADI, "        \
    "s.oem1 AS OEM1, s.oem2 AS OEM2, s.oem3 AS OEM3, s.oem4 AS OEM4, s.oem_no AS OEMNO, "     \
    "s.finish_code AS FINISHKOD, s.maker_code AS URETICIKODU, s.dp_code AS DPKOD, "           \
    "s.p_code AS PKOD, s.barcode_no AS BARKOD_BARKODNO, s.make AS MARKA, s.model AS MODEL, "  \
    "s.main_group AS ANAGRUP, s.special_code AS OZELKOD, s.unit AS BIRIM, "                   \
    "s.availability AS DURUM, (s.picture_id IS NOT NULL)::int AS RESIM, "                     \
    "(s.is_new > 0)::int AS Y, (s.campaign > 0)::int AS K, s.vat AS KDV, s.price AS FIYAT, "  \
    "s.list_price AS LISTEFIYAT1, "                                                           \
    "CASE WHEN s.campaign > 0 THEN s.campaign_price ELSE 0 END AS KAMPFIYAT, "                \
    "s.list_price AS ESKIFIYAT, s.net_price AS NETFIYAT, s.gross_price AS KDVDAHIL, "         \
    "s.disc1 AS IND1, s.disc2 AS IND2, s.disc3 AS IND3, s.disc4 AS IND4, "                    \
    "s.discount_text AS INDIRIMYAZI, s.disc1 AS INDIRIM, s.on_hand AS KALAN, "                \
    "s.ordered_by_customers AS ALINANSIPARIS, s.ordered_from_suppliers AS VERILENSIPARIS "

namespace {

QVariant idOrNull(int id)
{
    return id > 0 ? QVariant(qint64(id)) : QVariant();
}

}  // namespace

// LIKE patterns of the words ('%word%', the pattern characters escaped) as an array
// literal, and the longest one alone: that one can use the trigram index.
PgWordPatterns PgWordPatterns::of(const QStringList &words)
{
    PgWordPatterns out;
    QStringList quoted;
    for (const QString &w : words) {
        if (w.isEmpty())
            continue;
        QString p = w;
        p.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('%'), QLatin1String("\\%"))
            .replace(QLatin1Char('_'), QLatin1String("\\_"));
        p = QLatin1Char('%') + p + QLatin1Char('%');
        if (p.size() > out.longest.size())
            out.longest = p;
        QString element = p;
        element.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('"'), QLatin1String("\\\""));
        quoted << QLatin1Char('"') + element + QLatin1Char('"');
    }
    out.all = QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}');
    if (out.longest.isEmpty())
        out.longest = QStringLiteral("%");
    return out;
}

void pgReadInto(const PgResult &r, Dataset &out, const QVector<FieldDef> &defs, int maxRows)
{
    enum class Kind { Int, Float, Bytes, Text };
    std::vector<int> source(size_t(defs.size()), -1);
    for (int c = 0; c < r.columns(); ++c) {
        const QString name = r.columnName(c);
        for (int f = 0; f < defs.size(); ++f)
            if (defs[f].name.compare(name, Qt::CaseInsensitive) == 0)
                source[size_t(f)] = c;
    }
    std::vector<Kind> kinds;
    for (const FieldDef &d : defs) {
        switch (d.type) {
        case FieldType::Integer:
        case FieldType::LargeInt:
        case FieldType::Boolean: kinds.push_back(Kind::Int); break;
        case FieldType::Float:
        case FieldType::Currency:
        case FieldType::Date:
        case FieldType::DateTime: kinds.push_back(Kind::Float); break;
        case FieldType::Blob: kinds.push_back(Kind::Bytes); break;
        default: kinds.push_back(Kind::Text); break;
        }
    }
    const int rows = maxRows < 0 ? r.rows() : std::min(r.rows(), maxRows);
    out.BeginLoad(defs, rows);
    for (int row = 0; row < rows; ++row) {
        for (int f = 0; f < defs.size(); ++f) {
            Field &field = out.Fields(f);
            const int c = source[size_t(f)];
            switch (kinds[size_t(f)]) {
            case Kind::Int: field.appendInt(c < 0 ? 0 : r.integer(row, c)); break;
            case Kind::Float: field.appendFloat(c < 0 ? 0.0 : r.number(row, c)); break;
            case Kind::Bytes: field.appendBytes(c < 0 ? QByteArray() : r.bytes(row, c)); break;
            case Kind::Text: {
                const QString text = c < 0 ? QString() : r.text(row, c);
                field.appendString(QStringView(text));
                break;
            }
            }
        }
    }
    out.EndLoad();
}

PgStorage::PgStorage(const QString &uri)
    : m_uri(uri)
{
    PgSchema::migrate(db());
}

PgStorage::~PgStorage() = default;

PgDatabase &PgStorage::db()
{
    const auto self = std::this_thread::get_id();
    QMutexLocker lock(&m_mutex);
    auto &slot = m_connections[self];
    if (!slot)
        slot = std::make_unique<PgDatabase>(m_uri);
    return *slot;
}

void PgStorage::transaction(const std::function<void()> &work)
{
    PgDatabase &d = db();
    if (d.inTransaction()) {
        work();
        return;
    }
    // Read committed with explicit row locks where two servers may meet (the basket lines an
    // order takes, the order line a change touches, stock rows in id order); counters are
    // updated in place. A deadlock or serialization failure runs the work again.
    for (int attempt = 1;; ++attempt) {
        d.execScript("BEGIN");
        try {
            work();
            d.execScript("COMMIT");
            return;
        } catch (const StorageError &) {
            const QByteArray state = d.lastState();
            try {
                d.execScript("ROLLBACK");
            } catch (const StorageError &) {
            }
            if ((state == "40001" || state == "40P01") && attempt < 10) {
                ++m_transactionRetries;
                continue;
            }
            throw;
        } catch (...) {
            try {
                d.execScript("ROLLBACK");
            } catch (const StorageError &) {
            }
            throw;
        }
    }
}

// --- settings and content -----------------------------------------------------------

QString PgStorage::setting(const QString &key, const QString &fallback)
{
    const PgResult r = db().exec("SELECT value FROM setting WHERE key = $1", {key});
    return r.rows() ? r.text(0, 0) : fallback;
}

void PgStorage::setSetting(const QString &key, const QString &value)
{
    db().exec("INSERT INTO setting(key, value) VALUES ($1, $2) "
              "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
              {key, value});
}

QByteArray PgStorage::banner(int slot)
{
    const PgResult r = db().exec("SELECT data FROM banner WHERE slot = $1", {slot});
    return r.rows() ? r.bytes(0, 0) : QByteArray();
}

void PgStorage::setBanner(int slot, const QByteArray &bytes)
{
    db().exec("INSERT INTO banner(slot, data) VALUES ($1, $2) "
              "ON CONFLICT(slot) DO UPDATE SET data = excluded.data",
              {slot, bytes});
}

int PgStorage::insertScreen(const ScreenRecord &s)
{
    return int(db().exec("INSERT INTO screen(kind, position, picture, title, search) "
                         "VALUES ($1, $2, $3, $4, $5) RETURNING id",
                         {s.kind, s.order, s.picture.isNull() ? QVariant() : QVariant(s.picture),
                          s.title, s.search})
                   .integer(0, 0));
}

void PgStorage::deleteScreens(int kind)
{
    db().exec("DELETE FROM screen WHERE kind = $1", {kind});
}

int PgStorage::screenCount(int kind)
{
    return int(db().exec("SELECT COUNT(*) FROM screen WHERE kind = $1", {kind}).integer(0, 0));
}

namespace {

ScreenRecord readScreen(const PgResult &r, int row, int kind)
{
    ScreenRecord s;
    s.id = int(r.integer(row, 0));
    s.kind = kind;
    s.order = int(r.integer(row, 1));
    s.picture = r.bytes(row, 2);
    s.title = r.text(row, 3);
    s.search = r.text(row, 4);
    return s;
}

}  // namespace

std::optional<ScreenRecord> PgStorage::screenAt(int kind, int position)
{
    if (position < 0)
        return std::nullopt;
    const PgResult r = db().exec("SELECT id, position, picture, title, search FROM screen "
                                 "WHERE kind = $1 ORDER BY position, id LIMIT 1 OFFSET $2",
                                 {kind, position});
    if (!r.rows())
        return std::nullopt;
    return readScreen(r, 0, kind);
}

std::vector<ScreenRecord> PgStorage::screens(int kind)
{
    const PgResult r = db().exec("SELECT id, position, picture, title, search FROM screen "
                                 "WHERE kind = $1 ORDER BY position, id",
                                 {kind});
    std::vector<ScreenRecord> out;
    for (int row = 0; row < r.rows(); ++row)
        out.push_back(readScreen(r, row, kind));
    return out;
}

int PgStorage::insertDeliveryMode(const QString &name)
{
    return int(db().exec("INSERT INTO delivery_mode(name, position) VALUES ($1, "
                         "(SELECT COALESCE(MAX(position), 0) + 1 FROM delivery_mode)) "
                         "RETURNING id",
                         {name})
                   .integer(0, 0));
}

int PgStorage::insertCargoType(const QString &name)
{
    return int(db().exec("INSERT INTO cargo_type(name, position) VALUES ($1, "
                         "(SELECT COALESCE(MAX(position), 0) + 1 FROM cargo_type)) "
                         "RETURNING id",
                         {name})
                   .integer(0, 0));
}

int PgStorage::insertCargoCompany(int typeId, const QString &name, const QString &warning)
{
    return int(db().exec("INSERT INTO cargo_company(type_id, name, warning) "
                         "VALUES ($1, $2, $3) RETURNING id",
                         {typeId, name, warning})
                   .integer(0, 0));
}

DatasetPtr PgStorage::deliveryModes()
{
    auto out = std::make_shared<Dataset>();
    pgReadInto(db().exec("SELECT id AS ID, name AS ADI FROM delivery_mode ORDER BY position, id"),
               *out, AnswerFields::idNameFields());
    return out;
}

DatasetPtr PgStorage::cargoTypes()
{
    auto out = std::make_shared<Dataset>();
    pgReadInto(db().exec("SELECT id AS ID, name AS ADI FROM cargo_type ORDER BY position, id"),
               *out, AnswerFields::idNameFields());
    return out;
}

DatasetPtr PgStorage::cargoCompanies(int typeId)
{
    auto out = std::make_shared<Dataset>();
    pgReadInto(db().exec("SELECT name AS ADI, id AS SIRANO, warning AS UYARI FROM cargo_company "
                         "WHERE type_id = $1 ORDER BY name",
                         {typeId}),
               *out, AnswerFields::cargoCompanyFields());
    return out;
}

bool PgStorage::deliveryModeExists(int id)
{
    return db().exec("SELECT COUNT(*) FROM delivery_mode WHERE id = $1", {id}).integer(0, 0) > 0;
}

bool PgStorage::cargoTypeExists(int id)
{
    return db().exec("SELECT COUNT(*) FROM cargo_type WHERE id = $1", {id}).integer(0, 0) > 0;
}

bool PgStorage::cargoCompanyOfType(int companyId, int typeId)
{
    return db().exec("SELECT COUNT(*) FROM cargo_company WHERE id = $1 AND type_id = $2",
                     {companyId, typeId})
               .integer(0, 0)
           > 0;
}

// --- people and accounts ---------------------------------------------------------------

int PgStorage::insertSalesRep(const SalesRepRecord &r)
{
    // An explicit id leaves the identity behind; it is moved past the largest id in use.
    const int id = int(db().exec("INSERT INTO sales_rep(id, name, phone, mail) VALUES "
                                 "(COALESCE($1, nextval(pg_get_serial_sequence('sales_rep', "
                                 "'id'))), $2, $3, $4) RETURNING id",
                                 {idOrNull(r.id), r.name, r.phone, r.mail})
                           .integer(0, 0));
    if (r.id > 0)
        db().exec("SELECT setval(pg_get_serial_sequence('sales_rep', 'id'), "
                  "GREATEST((SELECT MAX(id) FROM sales_rep), 1))");
    return id;
}

std::optional<SalesRepRecord> PgStorage::salesRep(int id)
{
    const PgResult r = db().exec("SELECT id, name, phone, mail FROM sales_rep WHERE id = $1", {id});
    if (!r.rows())
        return std::nullopt;
    return SalesRepRecord{int(r.integer(0, 0)), r.text(0, 1), r.text(0, 2), r.text(0, 3)};
}

#define ACCOUNT_COLUMNS                                                                       \
    "id, code, name, rep_id, tel1, tel2, gsm, fax1, fax2, email, address1, address2, "         \
    "district, city, country, tax_office, tax_number, contact, special_code, code1, code2, "  \
    "code3, code4, code5, main_group, sub_group, discount, due_days, due_check_days, "         \
    "due_check_months"

namespace {

AccountRecord readAccount(const PgResult &r, int row)
{
    AccountRecord a;
    int c = 0;
    a.id = int(r.integer(row, c++));
    a.code = r.text(row, c++);
    a.name = r.text(row, c++);
    a.repId = int(r.integer(row, c++));
    for (QString *s : {&a.tel1, &a.tel2, &a.gsm, &a.fax1, &a.fax2, &a.email, &a.address1,
                       &a.address2, &a.district, &a.city, &a.country, &a.taxOffice,
                       &a.taxNumber, &a.contact, &a.specialCode, &a.codes[0], &a.codes[1],
                       &a.codes[2], &a.codes[3], &a.codes[4], &a.mainGroup, &a.subGroup})
        *s = r.text(row, c++);
    a.discount = r.number(row, c++);
    a.dueDays = int(r.integer(row, c++));
    a.dueCheckDays = int(r.integer(row, c++));
    a.dueCheckMonths = int(r.integer(row, c++));
    return a;
}

}  // namespace

int PgStorage::insertAccount(const AccountRecord &a)
{
    QVector<QVariant> p{idOrNull(a.id), a.code, a.name, idOrNull(a.repId)};
    for (const QString *s : {&a.tel1, &a.tel2, &a.gsm, &a.fax1, &a.fax2, &a.email, &a.address1,
                             &a.address2, &a.district, &a.city, &a.country, &a.taxOffice,
                             &a.taxNumber, &a.contact, &a.specialCode, &a.codes[0],
                             &a.codes[1], &a.codes[2], &a.codes[3], &a.codes[4],
                             &a.mainGroup, &a.subGroup})
        p << *s;
    p << a.discount << a.dueDays << a.dueCheckDays << a.dueCheckMonths << accountKeys(a);
    const int id = int(db().exec("INSERT INTO account(" ACCOUNT_COLUMNS ", search_keys) VALUES "
                                 "(COALESCE($1, nextval(pg_get_serial_sequence('account', "
                                 "'id'))),$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12,$13,$14,$15,$16,"
                                 "$17,$18,$19,$20,$21,$22,$23,$24,$25,$26,$27,$28,$29,$30,$31) "
                                 "RETURNING id",
                                 p)
                           .integer(0, 0));
    if (a.id > 0)
        db().exec("SELECT setval(pg_get_serial_sequence('account', 'id'), "
                  "GREATEST((SELECT MAX(id) FROM account), 1))");
    return id;
}

std::optional<AccountRecord> PgStorage::account(int id)
{
    const PgResult r = db().exec("SELECT " ACCOUNT_COLUMNS " FROM account WHERE id = $1", {id});
    if (!r.rows())
        return std::nullopt;
    return readAccount(r, 0);
}

std::vector<AccountRecord> PgStorage::accountsOfRep(int repId)
{
    const PgResult r = db().exec("SELECT " ACCOUNT_COLUMNS " FROM account "
                                 "WHERE $1 = 0 OR rep_id = $1 ORDER BY name",
                                 {repId});
    std::vector<AccountRecord> out;
    for (int row = 0; row < r.rows(); ++row)
        out.push_back(readAccount(r, row));
    return out;
}

#define USER_COLUMNS "u.id, u.name, u.password, u.role, u.active, u.account_id, u.rep_id, " \
                     "u.mail, u.version"

namespace {

std::optional<UserRecord> readUser(const PgResult &r)
{
    if (!r.rows())
        return std::nullopt;
    UserRecord u;
    u.id = int(r.integer(0, 0));
    u.name = r.text(0, 1);
    u.password = r.text(0, 2);
    u.role = int(r.integer(0, 3));
    u.active = int(r.integer(0, 4));
    u.accountId = int(r.integer(0, 5));
    u.repId = int(r.integer(0, 6));
    u.mail = r.text(0, 7);
    u.version = int(r.integer(0, 8));
    return u;
}

}  // namespace

int PgStorage::insertUser(const UserRecord &u)
{
    const int id = int(db().exec("INSERT INTO app_user(id, name, password, role, active, "
                                 "account_id, rep_id, mail, version) VALUES "
                                 "(COALESCE($1, nextval(pg_get_serial_sequence('app_user', "
                                 "'id'))),$2,$3,$4,$5,$6,$7,$8,$9) RETURNING id",
                                 {idOrNull(u.id), u.name, u.password, u.role, u.active,
                                  idOrNull(u.accountId), idOrNull(u.repId), u.mail, u.version})
                           .integer(0, 0));
    if (u.id > 0)
        db().exec("SELECT setval(pg_get_serial_sequence('app_user', 'id'), "
                  "GREATEST((SELECT MAX(id) FROM app_user), 1))");
    return id;
}

std::optional<UserRecord> PgStorage::user(int id)
{
    return readUser(db().exec("SELECT " USER_COLUMNS " FROM app_user u WHERE u.id = $1", {id}));
}

std::optional<UserRecord> PgStorage::userByName(const QString &name)
{
    return readUser(db().exec("SELECT " USER_COLUMNS " FROM app_user u WHERE u.name = $1",
                              {name}));
}

std::vector<int> PgStorage::userIds()
{
    const PgResult r = db().exec("SELECT id FROM app_user ORDER BY id");
    std::vector<int> ids;
    for (int row = 0; row < r.rows(); ++row)
        ids.push_back(int(r.integer(row, 0)));
    return ids;
}

void PgStorage::setUserPassword(int id, const QString &stored)
{
    db().exec("UPDATE app_user SET password = $1 WHERE id = $2", {stored, id});
}

std::optional<UserRecord> PgStorage::userByMachine(const QString &machineId)
{
    return readUser(db().exec("SELECT " USER_COLUMNS " FROM machine m "
                              "JOIN app_user u ON u.id = m.user_id WHERE m.id = $1",
                              {machineId}));
}

void PgStorage::bindMachine(const QString &machineId, int userId)
{
    db().exec("INSERT INTO machine(id, user_id) VALUES ($1, $2) "
              "ON CONFLICT(id) DO UPDATE SET user_id = excluded.user_id",
              {machineId, userId});
}

DatasetPtr PgStorage::customerList(int repId, const QStringList &words, int status)
{
    const PgWordPatterns patterns = PgWordPatterns::of(words);
    auto out = std::make_shared<Dataset>();
    pgReadInto(
        db().exec(
            "SELECT a.id AS CARINO, a.code AS CARIKOD, a.name AS CARIADI, "
            "r.name AS SATICISI, COALESCE(b.bal, 0) AS TLBAKIYE, "
            "CASE WHEN b.bal > 0 THEN 'Borçlu' WHEN b.bal < 0 THEN 'Alacaklı' ELSE '' END "
            "  AS DURUM, "
            "a.special_code AS OZELKOD, a.code1 AS KOD1, a.code2 AS KOD2, a.code3 AS KOD3, "
            "a.code4 AS KOD4, a.code5 AS KOD5, a.tel1 AS TEL1, a.tel2 AS TEL2, "
            "a.district AS ILCE, a.city AS IL, a.gsm AS GSM, "
            "(SELECT COUNT(*) FROM basket_line l WHERE l.account_id = a.id) AS SEPET, "
            "a.contact AS YETKILI, a.discount AS INDIRIM, a.due_days AS VADE, "
            "a.due_check_days AS VADEKONTROLGUN, a.due_check_months AS VADEKONTROLAY, "
            "a.tax_office AS VERGIDAIRESI, a.tax_number AS VERGINO, a.address1 AS ADRES1, "
            "a.address2 AS ADRES2, a.main_group AS ANAGRUP, a.sub_group AS ALTGRUP, "
            "a.fax1 AS FAX1, a.fax2 AS FAX2, a.email AS EMAIL, "
            "(SELECT COUNT(*) FROM sales_order o WHERE o.account_id = a.id AND o.status = 2) "
            "  AS ALINDI, "
            "(SELECT COUNT(*) FROM sales_order o WHERE o.account_id = a.id AND o.status = 3) "
            "  AS ONAYLANDI, "
            "(SELECT COUNT(*) FROM sales_order o WHERE o.account_id = a.id AND o.status = 4) "
            "  AS GORULDU, "
            "(SELECT COUNT(*) FROM sales_order o WHERE o.account_id = a.id AND o.status = 6) "
            "  AS HAZIRLANDI, "
            "(SELECT COUNT(*) FROM sales_order o WHERE o.account_id = a.id AND o.status = 5) "
            "  AS PARCALIHAZIRLANDI "
            "FROM account a LEFT JOIN sales_rep r ON r.id = a.rep_id "
            "LEFT JOIN LATERAL (SELECT round2(SUM(e.debit - e.credit)) AS bal "
            "                   FROM statement_entry e WHERE e.account_id = a.id) b ON true "
            "WHERE ($1 = 0 OR a.rep_id = $1) AND a.search_keys LIKE $2 "
            "AND a.search_keys LIKE ALL ($3::text[]) "
            "AND ($4 = 0 "
            "  OR ($4 = 1 AND EXISTS (SELECT 1 FROM basket_line l WHERE l.account_id = a.id)) "
            "  OR ($4 > 1 AND EXISTS (SELECT 1 FROM sales_order o "
            "                         WHERE o.account_id = a.id AND o.status = $4))) "
            "ORDER BY a.name",
            {repId, patterns.longest, patterns.all, status}),
        *out, AnswerFields::customerFields());
    return out;
}

#define BASKET_ACCOUNTS                                                                      \
    "SELECT COUNT(DISTINCT l.account_id) FROM basket_line l "                                 \
    "JOIN account a ON a.id = l.account_id WHERE $1 = 0 OR a.rep_id = $1"

int PgStorage::basketAccounts(int repId)
{
    return int(db().exec(BASKET_ACCOUNTS, {repId}).integer(0, 0));
}

int PgStorage::ownerAccount(Owned kind, int id)
{
    const char *sql = nullptr;
    switch (kind) {
    case Owned::Invoice: sql = "SELECT account_id FROM invoice WHERE id = $1"; break;
    case Owned::Collection: sql = "SELECT account_id FROM collection WHERE id = $1"; break;
    case Owned::BasketLine: sql = "SELECT account_id FROM basket_line WHERE id = $1"; break;
    case Owned::Receipt:
        sql = "SELECT c.account_id FROM card_receipt r JOIN collection c "
              "ON c.id = r.collection_id WHERE r.id = $1";
        break;
    }
    const PgResult r = db().exec(sql, {id});
    return r.rows() ? int(r.integer(0, 0)) : 0;
}

StatusCounts PgStorage::statusCounts(int repId)
{
    const PgResult r = db().exec(
        "SELECT (" BASKET_ACCOUNTS "), "
        "COUNT(DISTINCT CASE WHEN o.status = 2 THEN o.account_id END), "
        "COUNT(DISTINCT CASE WHEN o.status = 3 THEN o.account_id END), "
        "COUNT(DISTINCT CASE WHEN o.status = 4 THEN o.account_id END), "
        "COUNT(DISTINCT CASE WHEN o.status = 5 THEN o.account_id END), "
        "COUNT(DISTINCT CASE WHEN o.status = 6 THEN o.account_id END), "
        "COUNT(DISTINCT CASE WHEN o.status = 7 THEN o.account_id END) "
        "FROM sales_order o JOIN account a ON a.id = o.account_id "
        "WHERE $1 = 0 OR a.rep_id = $1",
        {repId});
    StatusCounts c;
    if (r.rows()) {
        c.basket = int(r.integer(0, 0));
        c.received = int(r.integer(0, 1));
        c.approved = int(r.integer(0, 2));
        c.seen = int(r.integer(0, 3));
        c.partlyPrepared = int(r.integer(0, 4));
        c.prepared = int(r.integer(0, 5));
        c.shipped = int(r.integer(0, 6));
    }
    return c;
}

// --- stock -----------------------------------------------------------------------------

void PgStorage::saveStock(const std::vector<StockRecord> &items)
{
    transaction([&] {
        std::vector<QVector<QVariant>> rows;
        rows.reserve(items.size());
        for (const StockRecord &s : items) {
            QVector<QVariant> p{idOrNull(s.id)};
            for (const QString *t : {&s.code, &s.name, &s.otherName, &s.oem[0], &s.oem[1],
                                     &s.oem[2], &s.oem[3], &s.oemNo, &s.finishCode,
                                     &s.makerCode, &s.dpCode, &s.pCode})
                p << *t;
            p << s.barcodeNo;
            for (const QString *t : {&s.make, &s.model, &s.mainGroup, &s.specialCode, &s.unit})
                p << *t;
            p << s.availability << idOrNull(s.pictureId) << s.isNew << s.campaign << s.vat
              << s.listPrice << s.campaignPrice << s.price;
            for (double d : s.discounts)
                p << d;
            p << s.netPrice << s.grossPrice << s.discountText << s.onHand
              << s.orderedByCustomers << s.orderedFromSuppliers << stockKeys(s);
            rows.push_back(std::move(p));
        }
        // One round trip for the whole batch, not one per item.
        db().execBatch(
                "INSERT INTO stock(id, code, name, other_name, oem1, oem2, oem3, oem4, oem_no, "
                "finish_code, maker_code, dp_code, p_code, barcode_no, make, model, main_group, "
                "special_code, unit, availability, picture_id, is_new, campaign, vat, "
                "list_price, campaign_price, price, disc1, disc2, disc3, disc4, net_price, "
                "gross_price, discount_text, on_hand, ordered_by_customers, "
                "ordered_from_suppliers, search_keys) VALUES "
                "(COALESCE($1, nextval(pg_get_serial_sequence('stock', 'id'))),$2,$3,$4,$5,$6,"
                "$7,$8,$9,$10,$11,$12,$13,$14,$15,$16,$17,$18,$19,$20,$21,$22,$23,$24,$25,$26,"
                "$27,$28,$29,$30,$31,$32,$33,$34,$35,$36,$37,$38) "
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
                rows);
        db().exec("SELECT setval(pg_get_serial_sequence('stock', 'id'), "
                  "GREATEST((SELECT MAX(id) FROM stock), 1))");
    });
}

std::optional<StockRecord> PgStorage::stock(int id)
{
    const PgResult r = db().exec(
        "SELECT id, code, name, other_name, oem1, oem2, oem3, oem4, oem_no, finish_code, "
        "maker_code, dp_code, p_code, barcode_no, make, model, main_group, special_code, "
        "unit, availability, COALESCE(picture_id, 0), is_new, campaign, vat, list_price, "
        "campaign_price, price, disc1, disc2, disc3, disc4, net_price, gross_price, "
        "discount_text, on_hand, ordered_by_customers, ordered_from_suppliers "
        "FROM stock WHERE id = $1",
        {id});
    if (!r.rows())
        return std::nullopt;
    StockRecord s;
    int c = 0;
    s.id = int(r.integer(0, c++));
    for (QString *t : {&s.code, &s.name, &s.otherName, &s.oem[0], &s.oem[1], &s.oem[2],
                       &s.oem[3], &s.oemNo, &s.finishCode, &s.makerCode, &s.dpCode, &s.pCode})
        *t = r.text(0, c++);
    s.barcodeNo = int(r.integer(0, c++));
    for (QString *t : {&s.make, &s.model, &s.mainGroup, &s.specialCode, &s.unit})
        *t = r.text(0, c++);
    s.availability = int(r.integer(0, c++));
    s.pictureId = int(r.integer(0, c++));
    s.isNew = int(r.integer(0, c++));
    s.campaign = int(r.integer(0, c++));
    s.vat = r.number(0, c++);
    s.listPrice = r.number(0, c++);
    s.campaignPrice = r.number(0, c++);
    s.price = r.number(0, c++);
    for (double &d : s.discounts)
        d = r.number(0, c++);
    s.netPrice = r.number(0, c++);
    s.grossPrice = r.number(0, c++);
    s.discountText = r.text(0, c++);
    s.onHand = r.number(0, c++);
    s.orderedByCustomers = r.number(0, c++);
    s.orderedFromSuppliers = r.number(0, c++);
    return s;
}

int PgStorage::insertPicture(const QByteArray &jpeg)
{
    return int(db().exec("INSERT INTO picture(jpeg) VALUES ($1) RETURNING id", {jpeg})
                   .integer(0, 0));
}

QByteArray PgStorage::stockPicture(int stockId)
{
    const PgResult r = db().exec("SELECT p.jpeg FROM stock s JOIN picture p "
                                 "ON p.id = s.picture_id WHERE s.id = $1",
                                 {stockId});
    return r.rows() ? r.bytes(0, 0) : QByteArray();
}

DatasetPtr PgStorage::searchStock(const QStringList &words, int limit)
{
    auto out = std::make_shared<Dataset>();
    if (words.isEmpty() || limit <= 0) {
        out->BeginLoad(AnswerFields::stockFields());
        out->EndLoad();
        return out;
    }
    // The longest word goes through the trigram index (LIKE); every word must match. The
    // answer is in code order, one row past the cap telling whether it was cut.
    const PgWordPatterns patterns = PgWordPatterns::of(words);
    const PgResult r = db().exec("SELECT " STOCK_COLUMNS "FROM stock s "
                                 "WHERE s.search_keys LIKE $1 "
                                 "AND s.search_keys LIKE ALL ($2::text[]) "
                                 "ORDER BY s.code, s.id LIMIT $3",
                                 {patterns.longest, patterns.all, qint64(limit) + 1});
    pgReadInto(r, *out, AnswerFields::stockFields(), limit);
    out->setTruncated(r.rows() > limit);
    return out;
}

DatasetPtr PgStorage::newItems()
{
    auto out = std::make_shared<Dataset>();
    pgReadInto(db().exec("SELECT " STOCK_COLUMNS "FROM stock s WHERE s.is_new > 0 "
                         "ORDER BY s.code"),
               *out, AnswerFields::stockFields());
    return out;
}

DatasetPtr PgStorage::campaignItems()
{
    auto out = std::make_shared<Dataset>();
    pgReadInto(db().exec("SELECT " STOCK_COLUMNS "FROM stock s WHERE s.campaign > 0 "
                         "ORDER BY s.code"),
               *out, AnswerFields::stockFields());
    return out;
}

int PgStorage::newItemCount()
{
    return int(db().exec("SELECT COUNT(*) FROM stock WHERE is_new > 0").integer(0, 0));
}

int PgStorage::campaignItemCount()
{
    return int(db().exec("SELECT COUNT(*) FROM stock WHERE campaign > 0").integer(0, 0));
}
