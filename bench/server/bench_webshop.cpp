// The dealers' web shop over the 200,000-item catalogue: the server's time for the search
// page (the handler, from request to rendered page) against the desktop's StokAraGetir for
// the same texts in the same run (and the page's own capped search inside it), and what
// every page weighs before pictures.
// Usage: bench_webshop [items, 200000] [database-file]   (the file is seeded once, then reused)
#include "demogenerator.h"
#include "distributorservice.h"
#include "baglantiu.h"
#include "processmemory.h"
#include "searchtexts.h"
#include "sqlitestorage.h"
#include "webshop.h"

#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <cstdio>

namespace {

// Pass marks the run prints against: a search page's median time in milliseconds, and a page's
// weight in kilobytes counting its HTML plus the stylesheet and script.
constexpr double kTargetMs = 50;
constexpr double kTargetKb = 60;

const char *verdict(bool under)
{
    return under ? "under" : "OVER";
}

}  // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Catalogue size comes from the first argument, 200,000 when none is given; atoi gives 0 for
    // text that is not a number.
    const int items = argc > 1 ? atoi(argv[1]) : 200000;
    QTemporaryDir dir;
    // With no second argument the database lives in the temporary directory and is removed with
    // it, so every such run seeds afresh.
    const QString path = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                  : dir.filePath(QStringLiteral("bench.db"));
    KeepFreedMemoryForAnswers();  // as the serving process does
    // Checked before SqliteStorage opens the path, so a database file named on the command line is
    // seeded only on its first run and reused on later ones.
    const bool fresh = !QFile::exists(path);
    SqliteStorage storage(path);
    if (fresh)
        SearchTexts::seedCatalogue(storage, items);
    // The sign-in below uses this user, so it is given web access first.
    const int dealer = storage.userByName(QStringLiteral("DEMO"))->id;
    storage.setUserWebAccess(dealer, true);
    DistributorService service(storage, {dir.filePath(QStringLiteral("outbox")), 1});
    WebShop shop(service);

    // Builds a request as the shop's handler receives it from a local browser; the cookie header
    // is added only when a cookie is given, as for the signed-out sign-in page.
    const auto request = [](const QByteArray &method, const QString &target,
                            const QByteArray &cookie, const QByteArray &body = {}) {
        HttpRequest r;
        r.method = method;
        r.url = QUrl(QStringLiteral("http://localhost") + target);
        r.body = body;
        r.peer = QStringLiteral("127.0.0.1");
        if (!cookie.isEmpty())
            r.headers.append(qMakePair(QByteArray("cookie"), cookie));
        return r;
    };
    // Returns the first Set-Cookie value that does not clear a cookie (Max-Age=0), cut before its
    // attributes, so "name=value; Path=/" gives "name=value"; it is empty when there is none.
    const auto cookieOf = [](const HttpResponse &r) {
        for (const auto &h : r.headers)
            if (h.first == "Set-Cookie" && !h.second.contains("Max-Age=0"))
                return h.second.left(h.second.indexOf(';'));
        return QByteArray();
    };
    // Signs in as a browser does: the form's token, then the post.
    const HttpResponse form = shop.handle(request("GET", QStringLiteral("/m/giris"), {}));
    const QByteArray formCookie = cookieOf(form);
    // The token is the cookie's value, everything after its first '=', and it is sent back both in
    // the cookie and as the form's csrf field.
    const QByteArray token = formCookie.mid(formCookie.indexOf('=') + 1);
    const HttpResponse signedIn = shop.handle(request(
        "POST", QStringLiteral("/m/giris"), formCookie,
        "csrf=" + token + "&adi=DEMO&sifre=1234"));
    const QByteArray session = cookieOf(signedIn);
    // A 303 redirect with a session cookie is what a successful sign-in gives; every timing below
    // needs that cookie, so the run stops without one.
    if (signedIn.status != 303 || session.isEmpty()) {
        std::printf("sign-in failed (%d)\n", signedIn.status);
        return 1;
    }

    // The dealer's session record, passed to each reference StokAraGetir call below.
    const std::unique_ptr<TSonucBilgisi> record = service.webSessionRecord(dealer);
    long pageBytes = 0, pages = 0;
    bool allUnder = true;
    for (int length : {3, 5, 8}) {
        const QStringList terms = SearchTexts::cut(storage, length);
        long rows = 0;
        // Three runs per text, interleaved by measure: f[0] is the whole page request, f[1]
        // StokAraGetir's full answer, and f[2] the same search capped at the page's kSearchRows.
        // Page sizes and row counts add up over all three rounds.
        const std::vector<SearchTexts::Figures> f = SearchTexts::measure(terms, {
            [&](const QString &t) {
                const HttpResponse page = shop.handle(request(
                    "GET", QStringLiteral("/m/ara?q=") + QUrl::toPercentEncoding(t), session));
                pageBytes += page.body.size();
                ++pages;
            },
            [&](const QString &t) {
                rows += service.StokAraGetir(t, record.get())->RecordCount();
            },
            [&](const QString &t) {
                service.StokAraGetir(t, record.get(), WebShop::kSearchRows);
            },
        });
        allUnder = allUnder && f[0].median <= kTargetMs;
        // Rows were summed over three rounds of every term, hence the division by three times the
        // term count; the max keeps an empty term list from dividing by zero.
        std::printf("%d chars: search page median %.2f ms p99 %.2f ms (target <= %.0f ms): %s | "
                    "reference StokAraGetir (whole answer, %ld rows on average) median %.2f ms "
                    "p99 %.2f ms; the page's own search (%d rows) median %.2f ms\n",
                    length, f[0].median, f[0].p99, kTargetMs, verdict(f[0].median <= kTargetMs),
                    rows / std::max<long>(1, 3 * terms.size()), f[1].median, f[1].p99,
                    WebShop::kSearchRows, f[2].median);
    }
    // Passes only if the median page time was within the target at every length.
    std::printf("search page: %s (average %.1f KB)\n", verdict(allUnder),
                pageBytes / 1024.0 / std::max<long>(1, pages));

    // Weights: every page with the files it loads (pictures aside), the search page at its
    // fullest, the basket with a few more lines.
    const double css = shop.handle(request("GET", QStringLiteral("/m/site.css"), session))
                           .body.size() / 1024.0;
    const double js = shop.handle(request("GET", QStringLiteral("/m/site.js"), session))
                          .body.size() / 1024.0;
    // Reads the csrf hidden field from a page's HTML, for posting forms as a signed-in browser
    // would; the result is empty when the page has no such field.
    const auto csrfOf = [&](const QString &target) {
        const QByteArray body = shop.handle(request("GET", target, session)).body;
        const QRegularExpressionMatch m
            = QRegularExpression(QStringLiteral("name=\"csrf\" value=\"([^\"]+)\""))
                  .match(QString::fromUtf8(body));
        return m.captured(1).toLatin1();
    };
    const QByteArray csrf = csrfOf(QStringLiteral("/m/ara"));
    // Puts five stock items in the basket, two of each, so the basket page is weighed with lines
    // in it.
    for (int id : {11, 22, 33, 44, 55})
        shop.handle(request("POST", QStringLiteral("/m/sepet/ekle"), session,
                            "csrf=" + csrf + "&stokno=" + QByteArray::number(id) + "&miktar=2"));
    // The first of the dealer's earlier orders gives the id for the order detail page.
    const DatasetPtr orders = service.OncekiSiparisler(dealer, record->CARINO());
    const int order = int(orders->FieldByName(QStringLiteral("IDNO")).intAt(0));
    // The first three-character text, the shortest length measured, as in the timed runs.
    const QString widest = SearchTexts::cut(storage, 3).value(0);
    bool weightsUnder = true;
    for (const QString &target :
         {QStringLiteral("/m/giris"), QStringLiteral("/m/ara?q=") + widest,
          QStringLiteral("/m/stok/11"), QStringLiteral("/m/sepet"),
          QStringLiteral("/m/siparisler"), QStringLiteral("/m/siparis/%1").arg(order),
          QStringLiteral("/m/ekstre"), QStringLiteral("/m/bakiye-siparisler")}) {
        // The sign-in page is fetched without the session cookie, as a browser that is not signed
        // in sees it.
        const bool signIn = target == QLatin1String("/m/giris");
        const HttpResponse page = shop.handle(request("GET", target, signIn ? "" : session));
        // Each page is counted with the whole stylesheet and script, as every page loads them.
        const double kb = page.body.size() / 1024.0 + css + js;
        weightsUnder = weightsUnder && kb <= kTargetKb;
        std::printf("page %-28s %3d: %5.1f KB html + %.1f KB css + %.1f KB js = %5.1f KB "
                    "(target <= %.0f KB): %s\n",
                    qPrintable(target), page.status, page.body.size() / 1024.0, css, js, kb,
                    kTargetKb, verdict(kb <= kTargetKb));
    }
    std::printf("page weights: %s\n", verdict(weightsUnder));
    return 0;
}
