/*
 * Serves the distributor's public pages from one HttpServer: a home page, stock pictures, the
 * request form, the setup program, the update package and its signature, and a payment summary
 * page. The shop's /m/ routes come from WebShop on the same server. Each route is a lambda
 * registered in the constructor, with the methods it accepts and a body limit; only the request
 * form takes a body. Handlers answer either HTML built by page() or a raw file. Operator pages can
 * be added to this server or to another one, and listen() binds the server once the routes are in
 * place.
 */
#include "webendpoints.h"

#include "distributorservice.h"
#include "metrics.h"

#include <QFile>
#include <QUrlQuery>

#include <exception>

namespace {

// Only the title is HTML-escaped here; the body is inserted as given, so each caller escapes any
// request text it puts in the body, as the routes below do.
QString page(const QString &title, const QString &body)
{
    return QStringLiteral("<!DOCTYPE html><html lang=\"tr\"><head><meta charset=\"utf-8\">"
                          "<title>%1</title></head><body><h2>%1</h2>%2</body></html>")
        .arg(title.toHtmlEscaped(), body);
}

HttpResponse respond(int status, const QByteArray &contentType, const QByteArray &body)
{
    HttpResponse r;
    r.status = status;
    r.contentType = contentType;
    r.body = body;
    return r;
}

HttpResponse html(const QString &text, int status = 200)
{
    return respond(status, "text/html; charset=utf-8", text.toUtf8());
}

// A key that is missing from the query gives an empty string, which the callers treat as "not
// given".
QString value(const QUrlQuery &q, const QString &key)
{
    return q.queryItemValue(key, QUrl::FullyDecoded);
}

}  // namespace

WebEndpoints::WebEndpoints(DistributorService &service, QString setupFile,
                           QString updatesFolder, HttpLimits limits)
    : m_service(service), m_setupFile(std::move(setupFile)),
      m_updatesFolder(std::move(updatesFolder)), m_server(std::move(limits)), m_shop(service)
{
    // The shop's routes are registered first on the same server, so /m/ is served next to these
    // pages from a single listener.
    m_shop.addRoutes(m_server);
    // The web site's address in the client's menu: who the distributor is, and the two pages
    // a dealer comes for.
    m_server.route(QStringLiteral("/"), {"GET"}, 0, [this](const HttpRequest &) {
        // The firm name is read from the storage setting on every request and falls back to the
        // fixed default when the setting is absent.
        const QString name = m_service.storage().setting(QStringLiteral("firma_adi"),
                                                         QStringLiteral("Telvin Otomotiv"));
        return html(page(name,
                         QStringLiteral(
                             "<p>Bayilerimizin yedek parça sipariş programı: Telvin Otomotiv "
                             "B2B Programı.</p><ul>"
                             "<li><a href=\"guncelleme/telvin-b2b.deb\">Programı İndir</a></li>"
                             "<li><a href=\"formmailgonder.aspx\">İstek Formu</a></li>"
                             "</ul>")));
    });

    m_server.route(QStringLiteral("/resimgoster.ashx"), {"GET"}, 0, [this](const HttpRequest &req) {
        bool ok = false;
        // A missing or non-numeric id fails toInt and skips the lookup entirely, so it ends in the
        // same 404 as a picture the service does not have.
        const int id = QUrlQuery(req.url).queryItemValue(QStringLiteral("id")).toInt(&ok);
        const QByteArray jpeg = ok ? m_service.ResimVer5(id) : QByteArray();
        if (jpeg.isEmpty())
            return respond(404, "text/plain; charset=utf-8", "Resim bulunamadı");
        return respond(200, "image/jpeg", jpeg);
    });

    // This is the only route given a body limit (kMaxFormBytes). GET shows the form and POST saves
    // the submitted fields.
    m_server.route(QStringLiteral("/formmailgonder.aspx"), {"GET", "POST"}, kMaxFormBytes,
                   [this](const HttpRequest &req) {
        const QUrlQuery query(req.url);
        // carino, kullanici and id are read from the URL for both methods; the form's action
        // repeats the same query, so these values survive the POST.
        const QString carino = value(query, QStringLiteral("carino"));
        const QString user = value(query, QStringLiteral("kullanici"));
        const QString id = value(query, QStringLiteral("id"));
        if (req.method == "POST") {
            const QUrlQuery form = req.form();
            try {
                // A non-numeric carino reaches the service as 0 through toInt. Any std::exception
                // thrown while saving becomes a 400 page that shows its message, HTML-escaped.
                m_service.WebIstegiKaydet(carino.toInt(), user, id,
                                          value(form, QStringLiteral("adsoyad")),
                                          value(form, QStringLiteral("telefon")),
                                          value(form, QStringLiteral("mesaj")));
            } catch (const std::exception &e) {
                return html(page(QStringLiteral("İstek Formu"),
                                 QStringLiteral("<p>%1</p>")
                                     .arg(QString::fromUtf8(e.what()).toHtmlEscaped())),
                            400);
            }
            return html(page(QStringLiteral("İstek Formu"),
                             QStringLiteral("<p>İsteğiniz alındı. Teşekkür ederiz.</p>")));
        }
        // id is escaped for display; the whole query is re-encoded and escaped again so it can sit
        // inside the action attribute.
        const QString form = QStringLiteral(
            "<p>Bilgisayar: %1</p>"
            "<form method=\"post\" action=\"formmailgonder.aspx?%2\">"
            "<p>Ad Soyad: <input name=\"adsoyad\" required></p>"
            "<p>Telefon: <input name=\"telefon\" required></p>"
            "<p>Mesaj:<br><textarea name=\"mesaj\" rows=\"6\" cols=\"50\"></textarea></p>"
            "<p><input type=\"submit\" value=\"Gönder\"></p></form>")
            .arg(id.toHtmlEscaped(),
                 QString::fromUtf8(query.toString(QUrl::FullyEncoded).toUtf8())
                     .toHtmlEscaped());
        return html(page(QStringLiteral("İstek Formu"), form));
    });

    m_server.route(QStringLiteral("/exe/TelvinSetup.exe"), {"GET"}, 0, [this](const HttpRequest &) {
        // An empty setting and an unreadable file both answer 404; otherwise the whole file is
        // read into memory for the response.
        QFile file(m_setupFile);
        if (m_setupFile.isEmpty() || !file.open(QIODevice::ReadOnly))
            return respond(404, "text/plain; charset=utf-8", "Kurulum dosyası yok");
        return respond(200, "application/octet-stream", file.readAll());
    });

    // Registers two routes, one for the package and one for the same name plus ".sig". Each
    // request reads whatever file currently sits in the updates folder.
    for (const QString &name : {kUpdatePackage, kUpdatePackage + QStringLiteral(".sig")}) {
        // Only the .deb file gets the Debian package content type; the signature is served as a
        // generic binary.
        const QByteArray type = name.endsWith(QLatin1String(".deb"))
                                    ? "application/vnd.debian.binary-package"
                                    : "application/octet-stream";
        m_server.route(QStringLiteral("/guncelleme/") + name, {"GET"}, 0,
                       [this, name, type](const HttpRequest &) {
            // name and type are captured by value because the loop variables end with the loop,
            // while the route keeps the lambda.
            QFile file(m_updatesFolder + u'/' + name);
            if (m_updatesFolder.isEmpty() || !file.open(QIODevice::ReadOnly))
                return respond(404, "text/plain; charset=utf-8", "Güncelleme yayınlanmadı");
            return respond(200, type, file.readAll());
        });
    }

    // Echoes four query parameters, each HTML-escaped, as rows of a table. There is no service
    // call and no stored data behind this page.
    m_server.route(QStringLiteral("/ordakart.html"), {"GET"}, 0, [](const HttpRequest &req) {
        const QUrlQuery query(req.url);
        QString rows;
        for (const char *key : {"carino", "sube", "firmasi", "bakiye"})
            rows += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>")
                        .arg(QString::fromLatin1(key),
                             value(query, QString::fromLatin1(key)).toHtmlEscaped());
        return html(page(QStringLiteral("Kredi Kartı ile Ödeme"),
                         QStringLiteral("<table>%1</table>").arg(rows)));
    });
}

WebEndpoints::~WebEndpoints() = default;

void WebEndpoints::addOperatorPages(const Metrics *metrics, std::function<bool()> healthy)
{
    // Forwards to the static overload using this object's own server.
    addOperatorPages(m_server, metrics, std::move(healthy));
}

void WebEndpoints::addOperatorPages(HttpServer &server, const Metrics *metrics,
                                    std::function<bool()> healthy)
{
    // When metrics is null, no /metrics route is registered at all, so that path falls to the
    // server's default answer.
    if (metrics)
        server.route(QStringLiteral("/metrics"), {"GET"}, 0, [metrics](const HttpRequest &) {
            return respond(200, "text/plain; version=0.0.4; charset=utf-8", metrics->render());
        });
    server.route(QStringLiteral("/health"), {"GET"}, 0, [healthy](const HttpRequest &) {
        bool ok = false;
        // healthy is called on every request. If it throws a std::exception, that counts as
        // unhealthy and the route answers 503.
        try {
            ok = healthy();
        } catch (const std::exception &) {
            ok = false;
        }
        return ok ? respond(200, "text/plain; charset=utf-8", "ok\n")
                  : respond(503, "text/plain; charset=utf-8", "veritabanına ulaşılamıyor\n");
    });
}

quint16 WebEndpoints::listen(const QHostAddress &address, quint16 port)
{
    return m_server.listen(address, port);
}
