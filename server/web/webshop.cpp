/*
 * Serves the dealers' shop under /m/, where a signed-in user searches stock, fills a basket, sends
 * orders, and reads past orders, the account statement and open balances. Every request passes
 * through handle, which adds security headers to whatever dispatch returns. dispatch serves the
 * static files and the sign-in page without a session; otherwise it resolves the session from its
 * cookie, checks the CSRF field on every POST and routes to a single page method. Pages fill
 * ctemplate dictionaries through Page and expand the sayfa.tpl layout around a body template.
 * Changes end in a 303 redirect to a page that shows a fixed notice. Sessions are kept in storage
 * under the SHA-256 of the cookie token.
 */
#include "webshop.h"

#include "baglantiu.h"
#include "dataset.h"
#include "distributorservice.h"
#include "linetotals.h"
#include "numberformat.h"
#include "serviceerror.h"
#include "sessionproof.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <ctemplate/template.h>

#include <cmath>
#include <mutex>
#include <stdexcept>

namespace {

// Carries the raw session token; storage keeps only its SHA-256 hash (see session and signIn).
const QByteArray kSessionCookie = "telvin_m";
const QByteArray kLoginCookie = "telvin_g";  // the sign-in form's CSRF token, before a session

// The words and colours of the desktop's availability legend, in its order.
const std::pair<int, const char *> kAvailability[] = {
    {1, "Stok mevcut"}, {2, "Telefon Açınız"},   {3, "Yolda"},
    {5, "Tedarik Sürecinde"}, {4, "Özel Sipariş"}, {0, "Yok"},
};

// Every template the pages use. Each one is loaded into ctemplate's cache under its own name once,
// so a page only has to refer to it by that name.
const char *const kTemplates[] = {"sayfa.tpl",     "giris.tpl",      "durumlar.tpl",
                                  "ara.tpl",       "sonuclar.tpl",   "stok.tpl",
                                  "sepet.tpl",     "toplamlar.tpl",  "siparisler.tpl",
                                  "siparis.tpl",   "ekstre.tpl",     "bakiyeler.tpl",
                                  "bos.tpl"};

// Called from WebShop's constructor, so a missing or unparsable template stops construction
// instead of failing a later request. Under std::call_once, a throw leaves the flag unset, and the
// next call tries the whole load again.
void loadTemplates()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char *name : kTemplates) {
            QFile file(QStringLiteral(":/web/templates/") + QLatin1String(name));
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error(std::string("şablon eksik: ") + name);
            const QByteArray text = file.readAll();
            if (!ctemplate::StringToTemplateCache(name, text.constData(), size_t(text.size()),
                                                  ctemplate::STRIP_BLANK_LINES))
                throw std::runtime_error(std::string("şablon okunamadı: ") + name);
        }
    });
}

// Static files are read from the Qt resources on each request; a missing file yields an empty body
// rather than an error.
QByteArray resource(const char *name)
{
    QFile file(QStringLiteral(":/web/static/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QString::toStdString produces UTF-8, the encoding the pages declare in their content type.
std::string u8(const QString &text)
{
    return text.toStdString();
}

const QLocale &turkish()
{
    static const QLocale locale(QLocale::Turkish, QLocale::Turkey);
    return locale;
}

QString amount(double value)
{
    return FormatFloat(kAmountFormat, value, turkish());
}

// Whole numbers print without decimals and others with two: 3.0 gives "3", and 2.5 gives "2,50" in
// the Turkish locale.
QString quantity(double value)
{
    return turkish().toString(value, 'f', value == std::floor(value) ? 0 : 2);
}

// A day number of zero or less means no date and prints as an empty cell.
QString dateText(double day)
{
    return day > 0 ? dayNumberToDate(day).toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// A code missing from the table falls back to entry 5, the text for code 0.
QString availabilityText(int code)
{
    for (const auto &entry : kAvailability) {
        if (entry.first == code)
            return QString::fromUtf8(entry.second);
    }
    return QString::fromUtf8(kAvailability[5].second);
}

// Anything outside 0..5 becomes 0, so templates only ever receive a code that appears in the
// legend.
int availabilityCode(int code)
{
    return code >= 0 && code <= 5 ? code : 0;
}

QString randomToken()
{
    // Draws 32 bytes from the system generator as eight 32-bit words, then encodes them as
    // URL-safe Base64 without padding, which gives 43 characters that fit a cookie or a form
    // field.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 8);
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString hashOf(const QByteArray &token)
{
    // The 64 hex characters of the SHA-256 digest serve as the storage key of a session token.
    return QString::fromLatin1(
        QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex());
}

QByteArray cookie(const HttpRequest &request, QByteArrayView name)
{
    // Walks every header named exactly "cookie" and splits it on ';'. It answers the value of the
    // first pair whose name matches, or empty when none does. A pair with nothing before '=' is
    // skipped because eq must be above 0.
    for (const auto &h : request.headers) {
        if (h.first != "cookie")
            continue;
        for (const QByteArray &part : h.second.split(';')) {
            const QByteArray pair = part.trimmed();
            const qsizetype eq = pair.indexOf('=');
            if (eq > 0 && QByteArrayView(pair).first(eq) == name)
                return pair.mid(eq + 1);
        }
    }
    return {};
}

QByteArray setCookie(const HttpRequest &request, const QByteArray &name, const QString &value,
                     bool remove = false)
{
    // The cookie is limited to /m/, hidden from scripts, and not sent on cross-site requests.
    // Secure is added only when the request arrived over a secure connection, and remove adds
    // Max-Age=0, which makes the browser drop the cookie at once.
    QByteArray out = name + '=' + value.toLatin1() + "; Path=/m/; HttpOnly; SameSite=Strict";
    if (request.secure)
        out += "; Secure";
    if (remove)
        out += "; Max-Age=0";
    return out;
}

QString formValue(const QUrlQuery &form, const char *key)
{
    return form.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
}

// "2", "2,5" and "2.5" alike; NaN for anything else.
double parseQuantity(const QString &text)
{
    // Only the decimal comma is mapped, so "1.234,5" becomes "1.234.5"; the C locale rejects that,
    // and the result is NaN.
    QString t = text.trimmed();
    t.replace(u',', u'.');
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    return ok ? v : std::nan("");
}

HttpResponse redirect(const QString &to)
{
    HttpResponse r;
    // A 303 makes the browser follow with a GET, so reloading the result page does not post the
    // form a second time.
    r.status = 303;
    r.addHeader("Location", to.toUtf8());
    return r;
}

const Field &field(const Dataset &d, const char *name)
{
    return d.FieldByName(QLatin1String(name));
}

QString text(const Dataset &d, const char *name, int row)
{
    return field(d, name).stringAt(row);
}

double number(const Dataset &d, const char *name, int row)
{
    return field(d, name).floatAt(row);
}

void set(ctemplate::TemplateDictionary *d, const char *key, const QString &value)
{
    d->SetValue(key, u8(value));
}

void addTotals(ctemplate::TemplateDictionary *body, const LineTotals &totals)
{
    // Adds the shared totals block. Net and grand totals come from LineTotals, which each caller
    // fills one line at a time.
    ctemplate::TemplateDictionary *t = body->AddIncludeDictionary("TOPLAMLAR");
    t->SetFilename("toplamlar.tpl");
    set(t, "TOPLAM", amount(totals.gross));
    set(t, "INDIRIMTOPLAM", amount(totals.discount));
    set(t, "ARATOPLAM", amount(totals.net()));
    set(t, "VERGI", amount(totals.tax));
    set(t, "GENELTOPLAM", amount(totals.grand()));
}

// Marks an empty list, and says so when a phone is shown fewer rows than there are (`note`
// takes the count); answers how many rows to show.
int listRows(ctemplate::TemplateDictionary *body, int total, int most, const QString &note)
{
    if (total == 0)
        body->ShowSection("BOS");
    // With most at 100 and 250 rows, 100 are shown and the note is filled with 100; with 40 rows,
    // all 40 are shown and no note is added.
    const int shown = qMin(total, most);
    if (shown < total)
        set(body->AddSectionDictionary("KESIK"), "METIN", note.arg(shown));
    return shown;
}

// The messages a redirect after a change names; nothing of the request is echoed.
QString notice(const QString &code)
{
    if (code == QLatin1String("eklendi"))
        return QStringLiteral("Stok sepete eklendi.");
    if (code == QLatin1String("degisti"))
        return QStringLiteral("Satır değiştirildi.");
    if (code == QLatin1String("silindi"))
        return QStringLiteral("Satır silindi !");
    if (code == QLatin1String("gonderildi"))
        return QStringLiteral("Siparişiniz Gönderildi !");
    // An unknown or missing code gives an empty message, which Page::message then skips.
    return QString();
}

}  // namespace

// One page: the layout with the signed-in header and a body template.
class WebShop::Page
{
public:
    Page(const WebShop &shop, const QString &title, const char *bodyTemplate,
         const Session *session, const char *active = nullptr)
        : m_layout("sayfa")
    {
        set(&m_layout, "BASLIK", title);
        // The firm name is set as a template global value, so every included template can show it
        // without its own dictionary entry.
        m_layout.SetTemplateGlobalValue(
            "FIRMA", u8(shop.m_service.storage().setting(QStringLiteral("firma_adi"),
                                                         QStringLiteral("Telvin Otomotiv"))));
        if (session) {
            // The session's CSRF token is a global value, so any form in any included template can
            // carry it back. The header section holds the customer name and marks the active menu
            // item.
            m_layout.SetTemplateGlobalValue("CSRF", u8(session->csrf));
            ctemplate::TemplateDictionary *header = m_layout.AddSectionDictionary("OTURUM");
            set(header, "CARIADI", session->record->CariAdi());
            if (active)
                header->ShowSection(active);
        }
        // The body template is attached by file name; callers fill body() before they call
        // response().
        m_body = m_layout.AddIncludeDictionary("ICERIK");
        m_body->SetFilename(bodyTemplate);
    }

    ctemplate::TemplateDictionary *body() { return m_body; }

    void message(const QString &text, bool error)
    {
        // Empty text adds no message section, so callers may pass a notice that resolved to
        // nothing. error chooses the "hata" or "tamam" TUR value.
        if (text.isEmpty())
            return;
        ctemplate::TemplateDictionary *m = m_layout.AddSectionDictionary("ILETI");
        set(m, "METIN", text);
        m->SetValue("TUR", error ? "hata" : "tamam");
    }

    HttpResponse response(int status = 200)
    {
        std::string out;
        // Expands the whole layout. A failure throws std::runtime_error, which the ServiceError
        // handler in dispatch does not catch.
        if (!ctemplate::ExpandTemplate("sayfa.tpl", ctemplate::STRIP_BLANK_LINES, &m_layout,
                                       &out))
            throw std::runtime_error("sayfa oluşturulamadı");
        HttpResponse r;
        r.status = status;
        r.contentType = "text/html; charset=utf-8";
        r.body = QByteArray::fromStdString(out);
        return r;
    }

private:
    ctemplate::TemplateDictionary m_layout;
    // Points into a dictionary owned by m_layout, so it stays valid only while this Page lives.
    ctemplate::TemplateDictionary *m_body = nullptr;
};

WebShop::WebShop(DistributorService &service)
    : m_service(service)
{
    loadTemplates();
}

WebShop::~WebShop() = default;

void WebShop::addRoutes(HttpServer &server)
{
    // A single handler covers every path under /m/ and accepts bodies of up to kMaxFormBytes.
    server.routeUnder(QStringLiteral("/m/"), {"GET", "POST"}, kMaxFormBytes,
                      [this](const HttpRequest &request) { return handle(request); },
                      HttpServer::Posts::Unlimited);
    // Sends the bare /m to /m/, where the shop's routes and its cookie path begin.
    server.route(QStringLiteral("/m"), {"GET"}, 0,
                 [](const HttpRequest &) { return redirect(QStringLiteral("/m/")); });
}

HttpResponse WebShop::handle(const HttpRequest &request)
{
    HttpResponse r = dispatch(request);
    // Headers are added after dispatch, so every response returned through handle carries them,
    // including errors and redirects. HTML pages, which contain CSRF tokens and account data, get
    // no-store, while the CSS and JS keep the max-age that dispatch set.
    r.addHeader("Content-Security-Policy",
                "default-src 'self'; img-src 'self'; script-src 'self'; style-src 'self'; "
                "frame-ancestors 'none'; form-action 'self'");
    r.addHeader("X-Content-Type-Options", "nosniff");
    r.addHeader("Referrer-Policy", "same-origin");
    if (r.contentType.startsWith("text/html"))
        r.addHeader("Cache-Control", "no-store");
    return r;
}

HttpResponse WebShop::dispatch(const HttpRequest &request)
{
    const QString path = request.url.path();
    const bool post = request.method == "POST";
    // Static files come before any session check, so the sign-in page can load them without a
    // session.
    if (path == QLatin1String("/m/site.css") || path == QLatin1String("/m/site.js")) {
        const bool css = path.endsWith(QLatin1String(".css"));
        HttpResponse r;
        r.contentType = css ? "text/css; charset=utf-8" : "text/javascript; charset=utf-8";
        r.body = resource(css ? "site.css" : "site.js");
        r.addHeader("Cache-Control", "max-age=3600");
        return r;
    }
    // The sign-in path is answered before the session lookup. A POST signs in; a GET with a live
    // session goes to search, and any other GET gets the form.
    if (path == QLatin1String("/m/giris")) {
        if (post)
            return signIn(request);
        if (session(request))
            return redirect(QStringLiteral("/m/ara"));
        return loginPage(request, QString(), 200);
    }
    std::optional<Session> current = session(request);
    // Without a valid session, a GET is redirected to sign in, while a POST gets a 403 page that
    // explains the session has ended.
    if (!current) {
        if (!post)
            return redirect(QStringLiteral("/m/giris"));
        return errorPage(nullptr,
                         QStringLiteral("Oturumunuz sona erdi. Lütfen tekrar giriş yapın."),
                         403);
    }
    const Session &s = *current;
    if (post) {
        // Every POST past this point must carry the session's CSRF token in its form field; an
        // empty field is refused before any comparison is made.
        const QString sent = formValue(request.form(), "csrf");
        if (sent.isEmpty() || !SessionProof::matches(s.csrf, sent))
            return errorPage(&s,
                             QStringLiteral("Güvenlik anahtarı geçersiz; lütfen sayfayı "
                                            "yenileyip tekrar deneyin."),
                             403);
    }
    // ileti only passes through notice, which maps the known codes to fixed text, so nothing from
    // the URL appears on the page.
    const QString ileti = QUrlQuery(request.url).queryItemValue(QStringLiteral("ileti"));
    try {
        if (!post) {
            if (path == QLatin1String("/m/") || path == QLatin1String("/m/ara"))
                return searchPage(request, s);
            if (path.startsWith(QLatin1String("/m/stok/"))) {
                bool ok = false;
                // "/m/stok/" is 8 characters long, so "/m/stok/42" gives 42. A non-number or zero
                // falls through to the 404 page below.
                const int id = path.mid(8).toInt(&ok);
                if (ok && id > 0)
                    return stockPage(id, s);
            }
            if (path == QLatin1String("/m/sepet"))
                return basketPage(s, notice(ileti), false);
            if (path == QLatin1String("/m/siparisler"))
                return ordersPage(s, notice(ileti));
            if (path.startsWith(QLatin1String("/m/siparis/"))) {
                bool ok = false;
                // "/m/siparis/" is 11 characters long; it follows the same rule as the stock page.
                const int id = path.mid(11).toInt(&ok);
                if (ok && id > 0)
                    return orderPage(id, s);
            }
            if (path == QLatin1String("/m/ekstre"))
                return statementPage(s);
            if (path == QLatin1String("/m/bakiye-siparisler"))
                return backOrdersPage(s);
        } else {
            if (path == QLatin1String("/m/cikis"))
                return signOut(request, s);
            // The action is whatever follows "/m/sepet/" (9 characters); basketAction answers 404
            // when the name is unknown.
            if (path.startsWith(QLatin1String("/m/sepet/")))
                return basketAction(path.mid(9), request, s);
        }
    } catch (const ServiceError &e) {
        // The text of a ServiceError becomes a 400 page. Other exceptions leave dispatch and
        // handle.
        return errorPage(&s, QString::fromUtf8(e.what()), 400);
    }
    return errorPage(&s, QStringLiteral("Sayfa bulunamadı."), 404);
}

// --- signing in and out --------------------------------------------------------------------

std::optional<WebShop::Session> WebShop::session(const HttpRequest &request)
{
    const QByteArray token = cookie(request, kSessionCookie);
    // Empty and oversized cookies are rejected before hashing; real tokens are 43 characters long.
    if (token.isEmpty() || token.size() > 128)
        return std::nullopt;
    const QString hash = hashOf(token);
    Storage &storage = m_service.storage();
    const auto stored = storage.webSession(hash);
    if (!stored)
        return std::nullopt;
    // lastSeen is written only once it is at least kTouchSeconds old, so it may lag by up to that
    // much. The idle limit adds kTouchSeconds to allow for that lag.
    const double now = double(QDateTime::currentSecsSinceEpoch());
    Session s;
    s.tokenHash = hash;
    s.csrf = stored->csrf;
    s.userId = stored->userId;
    try {
        if (now - stored->lastSeen > kIdleSeconds + kTouchSeconds)
            throw ServiceError(QString());
        s.record = m_service.webSessionRecord(stored->userId);
    } catch (const ServiceError &) {
        // Idle too long, or the user may no longer use the shop: the session ends here.
        storage.deleteWebSession(hash);
        return std::nullopt;
    }
    // Touching the session only every kTouchSeconds spares a storage write on most requests.
    if (now - stored->lastSeen >= kTouchSeconds)
        storage.touchWebSession(hash, now);
    return s;
}

HttpResponse WebShop::loginPage(const HttpRequest &request, const QString &message, int status)
{
    // Each render makes a new token and puts it both in the hidden form field and in the sign-in
    // cookie; signIn accepts only when the two agree.
    const QString token = randomToken();
    Page page(*this, QStringLiteral("Giriş"), "giris.tpl", nullptr);
    page.body()->SetValue("CSRF", u8(token));
    set(page.body(), "ADI", formValue(request.form(), "adi"));
    page.message(message, true);
    HttpResponse r = page.response(status);
    r.addHeader("Set-Cookie", setCookie(request, kLoginCookie, token));
    return r;
}

HttpResponse WebShop::signIn(const HttpRequest &request)
{
    const QUrlQuery form = request.form();
    const QByteArray expected = cookie(request, kLoginCookie);
    const QString sent = formValue(form, "csrf");
    // An empty expected value means the browser sent no sign-in cookie; the two tokens are
    // compared through SessionProof::matches.
    if (expected.isEmpty() || sent.isEmpty()
        || !SessionProof::matches(QString::fromLatin1(expected), sent))
        return loginPage(request,
                         QStringLiteral("Güvenlik anahtarı geçersiz; lütfen tekrar deneyin."),
                         403);
    int userId = 0;
    try {
        // WebSignIn receives the peer address together with the credentials. Its ServiceError
        // message is shown on the form with status 403.
        userId = m_service.WebSignIn(request.peer, formValue(form, "adi"),
                                     formValue(form, "sifre"));
    } catch (const ServiceError &e) {
        return loginPage(request, QString::fromUtf8(e.what()), 403);
    }
    Storage &storage = m_service.storage();
    const double now = double(QDateTime::currentSecsSinceEpoch());
    // Each sign-in first removes the sessions idle past the same limit that session() enforces.
    storage.deleteIdleWebSessions(now - kIdleSeconds - kTouchSeconds);
    const QString token = randomToken();
    // The stored record holds the new token's hash, the user, a second, independent random token
    // used as the CSRF value, and now as the last-seen time.
    storage.insertWebSession({hashOf(token.toLatin1()), userId, randomToken(), now});
    HttpResponse r = redirect(QStringLiteral("/m/ara"));
    r.addHeader("Set-Cookie", setCookie(request, kSessionCookie, token));
    // The sign-in cookie is removed once it has been used.
    r.addHeader("Set-Cookie", setCookie(request, kLoginCookie, QString(), true));
    return r;
}

HttpResponse WebShop::signOut(const HttpRequest &request, const Session &session)
{
    // Deleting the stored row ends the session even if the browser keeps sending the cookie.
    m_service.storage().deleteWebSession(session.tokenHash);
    HttpResponse r = redirect(QStringLiteral("/m/giris"));
    r.addHeader("Set-Cookie", setCookie(request, kSessionCookie, QString(), true));
    return r;
}

HttpResponse WebShop::errorPage(const Session *session, const QString &message, int status)
{
    Page page(*this, QStringLiteral("Hata"), "bos.tpl", session);
    page.message(message, true);
    return page.response(status);
}

// --- stock ---------------------------------------------------------------------------------

HttpResponse WebShop::searchPage(const HttpRequest &request, const Session &session)
{
    const QUrlQuery query(request.url);
    const QString aranan = query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
    // With parca set, only sonuclar.tpl is expanded from its own dictionary and returned without
    // the layout. Without it, the results go into the full page under SONUCLAR, together with the
    // legend.
    const bool fragment = query.hasQueryItem(QStringLiteral("parca"));

    ctemplate::TemplateDictionary fragmentDict("sonuclar");
    // The Page is built even in fragment mode, but its layout is not expanded in that case.
    Page page(*this, QStringLiteral("Stok Listesi"), "ara.tpl", &session, "AKTIF_ARA");
    ctemplate::TemplateDictionary *results = &fragmentDict;
    if (!fragment) {
        set(page.body(), "ARANAN", aranan);
        ctemplate::TemplateDictionary *legend = page.body()->AddIncludeDictionary("LEJANT");
        legend->SetFilename("durumlar.tpl");
        // The legend lists kAvailability in its array order, not in the order of the codes.
        for (const auto &entry : kAvailability) {
            ctemplate::TemplateDictionary *d = legend->AddSectionDictionary("DURUM");
            d->SetIntValue("KOD", entry.first);
            d->SetValue("YAZI", entry.second);
        }
        results = page.body()->AddIncludeDictionary("SONUCLAR");
        results->SetFilename("sonuclar.tpl");
    }
    // A blank or whitespace-only query runs no search and lists no rows.
    if (!aranan.trimmed().isEmpty()) {
        // At most kSearchRows rows come back; truncated() reports that more stock matched.
        const DatasetPtr rows = m_service.StokAraGetir(aranan, session.record.get(), kSearchRows);
        const Dataset &d = *rows;
        if (d.RecordCount() == 0)
            results->AddSectionDictionary("BOS")->SetValue("METIN", "Aranan stok bulunamadı.");
        if (d.truncated())
            set(results->AddSectionDictionary("KESIK"), "METIN",
                QStringLiteral("İlk %1 kayıt gösteriliyor, aramanızı daraltın.")
                    .arg(turkish().toString(d.RecordCount())));
        const Field &no = field(d, "STOK_STOKNO");
        for (int row = 0; row < d.RecordCount(); ++row) {
            ctemplate::TemplateDictionary *r = results->AddSectionDictionary("STOK");
            r->SetIntValue("NO", long(no.intAt(row)));
            set(r, "BARKOD", text(d, "BARKOD", row));
            set(r, "ADI", text(d, "ADI", row));
            const QString marka = text(d, "MARKA", row);
            if (!marka.isEmpty()) {
                ctemplate::TemplateDictionary *m = r->AddSectionDictionary("MARKA");
                set(m, "MARKA", marka);
                set(m, "MODEL", text(d, "MODEL", row));
            }
            // The code is clamped before it is used both as the number and as the text, so the two
            // always agree.
            const int durum = availabilityCode(int(field(d, "DURUM").intAt(row)));
            r->SetIntValue("DURUM", durum);
            set(r, "DURUMYAZI", availabilityText(durum));
            set(r, "NETFIYAT", amount(number(d, "NETFIYAT", row)));
            set(r, "KDVDAHIL", amount(number(d, "KDVDAHIL", row)));
            const QString indirim = text(d, "INDIRIMYAZI", row);
            if (!indirim.isEmpty())
                set(r->AddSectionDictionary("INDIRIM"), "INDIRIM", indirim);
        }
    }
    if (fragment) {
        std::string out;
        if (!ctemplate::ExpandTemplate("sonuclar.tpl", ctemplate::STRIP_BLANK_LINES,
                                       &fragmentDict, &out))
            throw std::runtime_error("sayfa oluşturulamadı");
        HttpResponse r;
        r.contentType = "text/html; charset=utf-8";
        r.body = QByteArray::fromStdString(out);
        return r;
    }
    return page.response();
}

HttpResponse WebShop::stockPage(int stokno, const Session &session)
{
    const StockRecord stock = m_service.stockFor(session.userId, stokno);
    Page page(*this, QStringLiteral("Sepete Ekle"), "stok.tpl", &session, "AKTIF_ARA");
    ctemplate::TemplateDictionary *b = page.body();
    b->SetIntValue("NO", stock.id);
    if (stock.pictureId > 0)
        b->ShowSection("RESIM");
    set(b, "BARKOD", stock.code);
    set(b, "ADI", stock.name);
    if (!stock.finishCode.isEmpty())
        set(b->AddSectionDictionary("FINISH"), "FINISHKOD", stock.finishCode);
    if (!stock.oemNo.isEmpty())
        set(b->AddSectionDictionary("OEM"), "OEMNO", stock.oemNo);
    set(b, "MARKA", stock.make);
    set(b, "MODEL", stock.model);
    const int durum = availabilityCode(stock.availability);
    b->SetIntValue("DURUM", durum);
    set(b, "DURUMYAZI", availabilityText(durum));
    set(b, "FIYAT", amount(stock.listPrice));
    if (stock.campaign > 0)
        set(b->AddSectionDictionary("KAMPANYA"), "KAMPFIYAT", amount(stock.campaignPrice));
    set(b, "INDIRIM", stock.discountText.isEmpty() ? QStringLiteral("-") : stock.discountText);
    set(b, "NETFIYAT", amount(stock.netPrice));
    set(b, "KDVDAHIL", amount(stock.grossPrice));
    // The quantity field starts at 1.
    b->SetValue("MIKTAR", "1");
    return page.response();
}

// --- basket --------------------------------------------------------------------------------

HttpResponse WebShop::basketPage(const Session &session, const QString &message, bool error,
                                 int status, const QUrlQuery *sent)
{
    const TSonucBilgisi &record = *session.record;
    // session.record is the record that webSessionRecord returned in session().
    const DatasetPtr lines = m_service.SepetVer2(session.userId, record.CARINO());
    const Dataset &d = *lines;
    Page page(*this, QStringLiteral("Sepet"), "sepet.tpl", &session, "AKTIF_SEPET");
    page.message(message, error);
    ctemplate::TemplateDictionary *b = page.body();
    const QString warning = m_service.CariVadeGunGecmismiBul(session.userId, record.CARINO());
    // The overdue warning appears only when the service returns non-blank text.
    if (!warning.trimmed().isEmpty())
        set(b->AddSectionDictionary("UYARI"), "METIN", warning);
    // An empty basket returns before the totals, the delivery list and the cargo list are built.
    if (d.RecordCount() == 0) {
        b->ShowSection("BOS");
        return page.response(status);
    }
    b->ShowSection("DOLU");
    // The desktop's basket totals: the selected lines, each sum rounded after every line.
    LineTotals totals;
    const Field &sec = field(d, "SEC");
    for (int row = 0; row < d.RecordCount(); ++row) {
        // A null SEC counts as not selected, and only selected lines feed the totals.
        const bool selected = !sec.isNullAt(row) && sec.intAt(row) == 1;
        ctemplate::TemplateDictionary *r = b->AddSectionDictionary("SATIR");
        r->SetIntValue("SIRANO", long(field(d, "SIRANO").intAt(row)));
        set(r, "BARKOD", text(d, "BARKOD", row));
        set(r, "STOKADI", text(d, "STOKADI", row));
        const int durum = availabilityCode(int(field(d, "DURUM").intAt(row)));
        r->SetIntValue("DURUM", durum);
        set(r, "DURUMYAZI", availabilityText(durum));
        set(r, "BIRIMFIYAT", amount(number(d, "BIRIMFIYAT", row)));
        const QString indirim = text(d, "INDIRIMYAZI", row);
        set(r, "INDIRIM", indirim.isEmpty() ? QStringLiteral("-") : indirim);
        set(r, "NETFIYAT", amount(number(d, "NETBIRIMFIYAT", row)));
        set(r, "VERGI", amount(number(d, "VERGITUTARI", row)));
        set(r, "NETTUTAR", amount(number(d, "NETTUTAR", row)));
        set(r, "MIKTAR", QString::number(number(d, "MIKTAR", row)));
        if (selected) {
            r->ShowSection("SECILI");
            totals.add(number(d, "TUTAR", row), number(d, "INDIRIMTUTAR", row),
                       number(d, "VERGITUTARI", row));
        }
        // YENISECIM is the value the line's button posts: 0 unselects a selected line, and 1
        // selects an unselected one.
        r->SetIntValue("YENISECIM", selected ? 0 : 1);
        r->SetValue("SECYAZI", selected ? "Seçimi Kaldır" : "Seç");
    }
    addTotals(b, totals);
    // sent is the posted form of a failed send; it keeps the user's delivery, cargo and note
    // choices on the re-rendered page.
    const QString teslim = sent ? formValue(*sent, "teslim") : QString();
    const QString kargo = sent ? formValue(*sent, "kargo") : QString();
    if (sent)
        set(b, "ACIKLAMA", formValue(*sent, "aciklama"));
    const DatasetPtr modes = m_service.TeslimVer();
    for (int row = 0; row < modes->RecordCount(); ++row) {
        const qint64 id = modes->Fields(0).intAt(row);
        ctemplate::TemplateDictionary *m = b->AddSectionDictionary("TESLIM");
        m->SetIntValue("ID", long(id));
        set(m, "ADI", modes->Fields(1).stringAt(row));
        // The second mode is the usual one; a single mode is taken as it is.
        if (sent ? teslim == QString::number(id)
                 : row == (modes->RecordCount() == 1 ? 0 : 1))
            m->ShowSection("SECILI");
    }
    const DatasetPtr types = m_service.KargoVer();
    for (int row = 0; row < types->RecordCount(); ++row) {
        const int type = int(types->Fields(0).intAt(row));
        ctemplate::TemplateDictionary *t = b->AddSectionDictionary("KARGOTUR");
        set(t, "ADI", types->Fields(1).stringAt(row));
        const DatasetPtr companies = m_service.KargolarVer(type);
        const Dataset &c = *companies;
        // Each option's value is "type:company", which basketAction splits on ':'. Type 2 with
        // company 7 gives "2:7", and that option is preselected when the posted kargo is exactly
        // that string.
        const auto option = [&](qint64 company, const QString &name) {
            ctemplate::TemplateDictionary *f = t->AddSectionDictionary("FIRMA");
            f->SetIntValue("TUR", type);
            f->SetIntValue("NO", long(company));
            set(f, "ADI", name);
            if (kargo == QStringLiteral("%1:%2").arg(type).arg(company))
                f->ShowSection("SECILI");
        };
        for (int k = 0; k < c.RecordCount(); ++k)
            option(field(c, "SIRANO").intAt(k), text(c, "ADI", k));
        // A cargo type with no companies still gets one option, using company 0 and the type's own
        // name, for example "3:0".
        if (c.RecordCount() == 0)
            option(0, types->Fields(1).stringAt(row));
    }
    return page.response(status);
}

HttpResponse WebShop::basketAction(const QString &action, const HttpRequest &request,
                                   const Session &session)
{
    const QUrlQuery form = request.form();
    const TSonucBilgisi *record = session.record.get();
    const int carino = record->CARINO();
    const bool sending = action == QLatin1String("gonder");
    // Failures re-render the basket with status 400. Only a failed send gets the form back, so its
    // choices can be refilled.
    const auto fail = [&](const QString &message) {
        return basketPage(session, message, true, 400, sending ? &form : nullptr);
    };
    const auto lineNumber = [&] { return formValue(form, "sirano").toInt(); };
    if (action == QLatin1String("ekle")) {
        // parseQuantity returns NaN for bad text; NaN skips the service call and counts as result
        // 0.
        const double miktar = parseQuantity(formValue(form, "miktar"));
        // Price, VAT, campaign and discounts come from stockFor for this user, not from the form;
        // only stokno and miktar are read from the request.
        const StockRecord stock = m_service.stockFor(session.userId,
                                                     formValue(form, "stokno").toInt());
        const int result = std::isnan(miktar)
            ? 0
            : m_service.SepetEkle2(record, carino, stock.id, stock.code, stock.name, miktar,
                                   stock.vat, stock.price, stock.discounts[0], session.userId,
                                   stock.campaign, stock.discounts[1], stock.discounts[2],
                                   stock.discounts[3]);
        // Only a result of 1 counts as success; every other value shows the quantity the user
        // typed.
        if (result != 1)
            return fail(QStringLiteral("Geçersiz miktar: %1").arg(formValue(form, "miktar")));
        return redirect(QStringLiteral("/m/sepet?ileti=eklendi"));
    }
    if (action == QLatin1String("degistir")) {
        const int sirano = lineNumber();
        const double miktar = parseQuantity(formValue(form, "miktar"));
        const DatasetPtr lines = m_service.SepetVer2(session.userId, carino);
        const Dataset &d = *lines;
        // Finds the line by its SIRANO in a fresh read of the basket; if several lines match, the
        // last one wins.
        int row = -1;
        for (int r = 0; r < d.RecordCount(); ++r) {
            if (field(d, "SIRANO").intAt(r) == sirano)
                row = r;
        }
        if (row < 0)
            return fail(QStringLiteral("Sepet satırı bulunamadı: %1").arg(sirano));
        // Sends the line's stored price, VAT and four discount rates together with the new
        // quantity.
        const int result = std::isnan(miktar)
            ? 0
            : m_service.SepetGuncelle2(record, carino, 0, text(d, "BARKOD", row),
                                       text(d, "STOKADI", row), miktar, number(d, "KDV", row),
                                       number(d, "BIRIMFIYAT", row),
                                       number(d, "INDIRIMORANI1", row), session.userId, sirano,
                                       number(d, "INDIRIMORANI2", row),
                                       number(d, "INDIRIMORANI3", row),
                                       number(d, "INDIRIMORANI4", row));
        if (result != 1)
            return fail(QStringLiteral("Geçersiz miktar: %1").arg(formValue(form, "miktar")));
        return redirect(QStringLiteral("/m/sepet?ileti=degisti"));
    }
    if (action == QLatin1String("sil")) {
        const int sirano = lineNumber();
        const DatasetPtr lines = m_service.SepetVer2(session.userId, carino);
        const Dataset &d = *lines;
        QString aciklamam;
        // Builds the "BARKOD-STOKADI" description for the delete call. If no line matches, it
        // stays empty and the delete is still requested.
        for (int r = 0; r < d.RecordCount(); ++r) {
            if (field(d, "SIRANO").intAt(r) == sirano)
                aciklamam = text(d, "BARKOD", r) + u'-' + text(d, "STOKADI", r);
        }
        m_service.SepetSatirSil(record, sirano, aciklamam);
        return redirect(QStringLiteral("/m/sepet?ileti=silindi"));
    }
    if (action == QLatin1String("sec")) {
        m_service.SepetSecimGuncelle(session.userId, lineNumber(),
                                     formValue(form, "secim").toInt());
        return redirect(QStringLiteral("/m/sepet"));
    }
    if (action == QLatin1String("hepsi")) {
        // Any value other than exactly "1" clears the selection of every line.
        const int mark = formValue(form, "secim") == QLatin1String("1") ? 1 : 0;
        const DatasetPtr lines = m_service.SepetVer2(session.userId, carino);
        // One update call is made per basket line, each using the line's own SIRANO.
        for (int r = 0; r < lines->RecordCount(); ++r)
            m_service.SepetSecimGuncelle(session.userId,
                                         int(field(*lines, "SIRANO").intAt(r)), mark);
        return redirect(QStringLiteral("/m/sepet"));
    }
    if (action == QLatin1String("gonder")) {
        // Re-reads the basket so that an order is never sent for an empty basket.
        if (m_service.SepetVer2(session.userId, carino)->RecordCount() == 0)
            return fail(QStringLiteral("Gönderilecek Parça Yok "));
        bool ok = false;
        const int teslim = formValue(form, "teslim").toInt(&ok);
        if (!ok)
            return fail(QStringLiteral("Lütfen Teslim Durumu Seçiniz !"));
        // "2:7" gives type 2 and company 7. "2" alone passes the type check but fails on size, and
        // an empty value fails the type check.
        const QStringList kargo = formValue(form, "kargo").split(u':');
        bool typeOk = false, companyOk = false;
        const int kt = kargo.value(0).toInt(&typeOk);
        const int kn = kargo.value(1).toInt(&companyOk);
        if (!typeOk)
            return fail(QStringLiteral("Lütfen Kargo Türünü Seçiniz !"));
        if (kargo.size() != 2 || !companyOk)
            return fail(QStringLiteral("Lütfen Kargo  Seçiniz !"));
        // A false result from SiparisKaydet re-renders the basket with the posted choices and a
        // failure message.
        if (!m_service.SiparisKaydet(record, carino, teslim, kt, formValue(form, "aciklama"),
                                     session.userId, kn))
            return fail(QStringLiteral("Sipariş Göndermede Hata"));
        return redirect(QStringLiteral("/m/siparisler?ileti=gonderildi"));
    }
    return errorPage(&session, QStringLiteral("Sayfa bulunamadı."), 404);
}

// --- orders and account ----------------------------------------------------------------------

HttpResponse WebShop::ordersPage(const Session &session, const QString &message)
{
    const DatasetPtr orders = m_service.OncekiSiparisler(session.userId,
                                                         session.record->CARINO());
    const Dataset &d = *orders;
    Page page(*this, QStringLiteral("Önceki Siparişler"), "siparisler.tpl", &session,
              "AKTIF_SIPARIS");
    page.message(message, false);
    ctemplate::TemplateDictionary *b = page.body();
    // Only the first shown rows are listed, in the dataset's order.
    const int shown = listRows(b, d.RecordCount(), kListRows,
                               QStringLiteral("Son %1 sipariş gösteriliyor."));
    for (int row = 0; row < shown; ++row) {
        ctemplate::TemplateDictionary *r = b->AddSectionDictionary("SIPARIS");
        r->SetIntValue("NO", long(field(d, "IDNO").intAt(row)));
        set(r, "TARIH", dateText(number(d, "TARIH", row)));
        set(r, "DURUM", text(d, "DURUM", row));
        set(r, "KARGO", text(d, "KARGO", row));
        set(r, "TESLIM", text(d, "TESLIM", row));
        set(r, "TUTAR", amount(number(d, "TUTAR", row)));
    }
    return page.response();
}

HttpResponse WebShop::orderPage(int idno, const Session &session)
{
    const DatasetPtr lines = m_service.SiparisAyrintisi2(session.userId,
                                                         session.record->CARINO(), idno);
    const Dataset &d = *lines;
    Page page(*this, QStringLiteral("Sipariş No %1").arg(idno), "siparis.tpl", &session,
              "AKTIF_SIPARIS");
    ctemplate::TemplateDictionary *b = page.body();
    // The order window's totals: every line, each sum rounded after every line.
    LineTotals totals;
    for (int row = 0; row < d.RecordCount(); ++row) {
        ctemplate::TemplateDictionary *r = b->AddSectionDictionary("SATIR");
        set(r, "BARKOD", text(d, "BARKOD", row));
        set(r, "TARIH", dateText(number(d, "TARIH", row)));
        set(r, "STOKADI", text(d, "STOKADI", row));
        set(r, "MIKTAR", quantity(number(d, "MIKTAR", row)));
        set(r, "BIRIMFIYAT", amount(number(d, "BIRIMFIYAT", row)));
        const QString indirim = text(d, "INDIRIMYAZI", row);
        set(r, "INDIRIM", indirim.isEmpty() ? QStringLiteral("-") : indirim);
        set(r, "NETTUTAR", amount(number(d, "NETTUTAR", row)));
        // Every line counts toward these totals, unlike the basket, which counts only selected
        // lines.
        totals.add(number(d, "TUTAR", row), number(d, "INDIRIMTUTAR", row),
                   number(d, "VERGITUTARI", row));
    }
    addTotals(b, totals);
    return page.response();
}

HttpResponse WebShop::statementPage(const Session &session)
{
    const DatasetPtr rows = m_service.CariEkstreVer(session.userId, session.record->CARINO());
    const Dataset &d = *rows;
    Page page(*this, QStringLiteral("Cari Ekstre"), "ekstre.tpl", &session, "AKTIF_EKSTRE");
    ctemplate::TemplateDictionary *b = page.body();
    // The balance runs over every row; a phone is shown the latest ones.
    const int first = d.RecordCount()
        - listRows(b, d.RecordCount(), kListRows,
                   QStringLiteral("Son %1 hareket gösteriliyor."));
    // For example, 250 rows with 100 shown gives first = 150. Rows 0..149 still feed the balance,
    // so row 150 shows the balance carried from them.
    double balance = 0;
    for (int row = 0; row < d.RecordCount(); ++row) {
        const double borc = number(d, "BORC", row), alacak = number(d, "ALACAK", row);
        // The balance advances before the skip, so the hidden rows still count toward the balance
        // of the rows that are shown.
        balance = NextBalance(balance, borc, alacak);
        if (row < first)
            continue;
        ctemplate::TemplateDictionary *r = b->AddSectionDictionary("SATIR");
        set(r, "TARIH", dateText(number(d, "TARIH", row)));
        set(r, "TURADI", text(d, "TURADI", row));
        const QString evrak = text(d, "EVRAK", row);
        if (!evrak.isEmpty())
            set(r->AddSectionDictionary("EVRAK"), "EVRAKNO", evrak);
        set(r, "BORC", amount(borc));
        set(r, "ALACAK", amount(alacak));
        set(r, "BAKIYE", amount(balance));
        set(r, "D", BalanceSide(balance));
        const QString note = text(d, "ACIKLAMA", row);
        if (!note.isEmpty())
            set(r->AddSectionDictionary("NOT"), "ACIKLAMA", note);
    }
    return page.response();
}

HttpResponse WebShop::backOrdersPage(const Session &session)
{
    const DatasetPtr rows = m_service.BakiyelerVer2(session.userId, session.record->CARINO());
    const Dataset &d = *rows;
    Page page(*this, QStringLiteral("Bakiyeler"), "bakiyeler.tpl", &session, "AKTIF_BAKIYE");
    ctemplate::TemplateDictionary *b = page.body();
    // Open balances are cut to the first rows in the dataset's order, unlike the statement, which
    // shows its last rows.
    const int shown = listRows(b, d.RecordCount(), kListRows,
                               QStringLiteral("İlk %1 kayıt gösteriliyor."));
    for (int row = 0; row < shown; ++row) {
        ctemplate::TemplateDictionary *r = b->AddSectionDictionary("SATIR");
        set(r, "BARKOD", text(d, "BARKOD", row));
        set(r, "SIPARISNO", text(d, "SIPARISNO", row));
        set(r, "STOKADI", text(d, "STOKADI", row));
        set(r, "TARIH", dateText(number(d, "TARIH", row)));
        set(r, "MIKTAR", quantity(number(d, "MIKTAR", row)));
        set(r, "TESLIMEDILEN", quantity(number(d, "TESLIMEDILEN", row)));
        set(r, "KALAN", quantity(number(d, "KALAN", row)));
        set(r, "NETTUTAR", amount(number(d, "NETTUTAR", row)));
    }
    return page.response();
}
