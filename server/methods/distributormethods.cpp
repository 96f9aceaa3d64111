/*
 * Binds each remote method name to a handler that reads the call's positional arguments from the
 * CallContext, calls the matching DistributorService method and stores its answer as an object,
 * packet, table, stream or plain value. The three sign-in hooks (challenge, sign-in, resume) write
 * the proven user into the connection's session, and every later call takes its identity from
 * there. Handlers pass identity in one of two ways: as the session's user number through caller(),
 * or as a client-sent session record that record() first checks against that number. The handlers
 * hold the service by reference, so it must outlive the registry's use of them.
 */
#include "distributormethods.h"

#include "baglantiu.h"
#include "distributorservice.h"
#include "methodregistry.h"
#include "mobilstokunit.h"
#include "serviceerror.h"

namespace {

// The user the call's connection signed in as; 0 for none.
int caller(const CallContext &c)
{
    // A result of 0 means no signed-in user; the service's signedIn() refuses any caller of 0 or
    // below, so calls made before sign-in fail there.
    return c.session() ? c.session()->userId : 0;
}

// A session record must be of the user the connection signed in as: a record copied or
// forged from another user's data proves nothing, and without a signed-in connection no
// record is taken.
const TSonucBilgisi *record(CallContext &c, int pos)
{
    // A missing record (null) passes through unchanged, and the service's authenticate() then
    // refuses it as not sent.
    const auto *r = c.argObject<TSonucBilgisi>(pos);
    // A record counts only when its Sirano equals the session's user number; a record sent on a
    // connection with no session is refused as well.
    if (r && (!c.session() || r->Sirano() != c.session()->userId))
        throw ServiceError(QStringLiteral("Oturum bilgisi bu bağlantının kullanıcısına ait değil."));
    return r;
}

// Reads positional string arguments into the mail fields, in the order of the array below, which
// must match the order in which the client sends them.
DistributorService::MailFields mailFields(CallContext &c, bool withTopic)
{
    DistributorService::MailFields f;
    // The array order is the argument order: idsi is argument 0 and konu is argument 16.
    QString *fields[] = {&f.idsi, &f.baslik, &f.firmaadi, &f.adres1, &f.adres2, &f.ilce,
                         &f.sehir, &f.telefon, &f.fax, &f.vd, &f.vn, &f.yetkili,
                         &f.kullaniciadi, &f.sifre, &f.mail, &f.kargoambar, &f.konu};
    // Without a topic only arguments 0 to 15 are read, and konu keeps its default empty value.
    const int count = withTopic ? 17 : 16;
    for (int i = 0; i < count; ++i)
        *fields[i] = c.argString(i);
    return f;
}

}  // namespace

// Each add() pairs a method name with a lambda; a second registration under the same name would
// depend on how MethodRegistry handles duplicates.
void DistributorMethods::registerAll(MethodRegistry &r, DistributorService &s)
{
    // Login and catalogue.
    r.setChallenge([&s](ConnectionSession &, const QString &machine,
                        const QByteArray &clientFirst) {
        // The client-first message goes to the service unchanged; the service finds the user name
        // inside it.
        return s.Challenge(machine, clientFirst);
    });
    r.setSignIn([&s](ConnectionSession &session, const QString &machine, const QString &user,
                     const QByteArray &clientFinal) {
        // The client-first message and the challenge sent earlier on this connection are taken
        // from the session, so a sign-in only verifies against the challenge this connection was
        // given.
        const auto result = s.SignIn(session.peer, session.clientFirst, session.challenge,
                                     machine, user, clientFinal);
        // A sign-in by an inactive user returns user 0, so the session is left signed out even
        // though the password proof succeeded.
        session.userId = result.userId;
        // The machine is kept only for a successful sign-in, and a token is issued only in that
        // case; otherwise the answer carries an empty token.
        session.machine = result.userId ? machine : QString();
        return SignInAnswer{result.outcome,
                            result.userId ? s.issueToken(result.userId, machine) : QString(),
                            result.serverFinal};
    });
    r.setResume([&s](ConnectionSession &session, const QString &token) {
        // The session's user is overwritten even when the token fails, so a failed resume leaves
        // the connection signed out (0).
        session.userId = s.resumeToken(session.peer, token);
        return session.userId != 0;
    });
    // What a login needs before the password is proven, and the diagnostics.
    for (const char *open : {"BuyukGetir", "EchoString", "ReverseString"})
        r.allowAnonymous(QLatin1String(open));
    // This method is open before sign-in; without a session the peer address is passed as empty.
    r.add(QStringLiteral("BuyukGetir"), [&s](CallContext &c) {
        c.setResultObject(
            s.BuyukGetir(c.argString(0), c.session() ? c.session()->peer : QString()));
    });
    // The search text is argument 0 and the session record is argument 1; the service checks the
    // record before searching.
    r.add(QStringLiteral("StokAraGetir"), [&s](CallContext &c) {
        c.setResultPacket(s.StokAraGetir(c.argString(0), record(c, 1)));
    });
    // The integer argument is passed on, but the service ignores it.
    r.add(QStringLiteral("YenilerVer2"),
          [&s](CallContext &c) { c.setResultPacket(s.YenilerVer2(c.argInt(0))); });
    // The second argument is the role sent by the client; the service returns no campaigns for
    // role 4.
    r.add(QStringLiteral("KampanyaliVer2"), [&s](CallContext &c) {
        c.setResultPacket(s.KampanyaliVer2(c.argInt(0), c.argInt(1)));
    });
    r.add(QStringLiteral("ResimVer5"),
          [&s](CallContext &c) { c.setResultStream(s.ResimVer5(c.argInt(0))); });

    // Main-window content.
    r.add(QStringLiteral("BalonGetir"),
          [&s](CallContext &c) { c.setResultTable(s.BalonGetir(record(c, 0))); });
    // The ticker text is read straight from a server setting and takes no arguments.
    r.add(QStringLiteral("KayanYaziGetir"),
          [&s](CallContext &c) { c.setResult(s.KayanYaziGetir()); });
    // The three banner methods differ only in the slot number (1, 2 or 3) they ask the service
    // for.
    r.add(QStringLiteral("BannerResimVer"),
          [&s](CallContext &c) { c.setResultStream(s.BannerResimVer(1)); });
    r.add(QStringLiteral("BannerResimVer2"),
          [&s](CallContext &c) { c.setResultStream(s.BannerResimVer(2)); });
    r.add(QStringLiteral("BannerResimVer3"),
          [&s](CallContext &c) { c.setResultStream(s.BannerResimVer(3)); });
    // The count of opening screens, used by the client to page through AcilisREklamVer by index.
    r.add(QStringLiteral("AcilisReklamAdet"),
          [&s](CallContext &c) { c.setResult(s.AcilisReklamAdet()); });
    // Argument 0 is the index of the opening screen; an unknown index makes the service throw.
    r.add(QStringLiteral("AcilisREklamVer"),
          [&s](CallContext &c) { c.setResultObject(s.AcilisREklamVer(c.argInt(0))); });
    // Despite the name, this returns the announcement screens, not the opening ones.
    r.add(QStringLiteral("AcilisEkranlarVer2"),
          [&s](CallContext &c) { c.setResultObject(s.AcilisEkranlarVer2()); });

    // Basket.
    r.add(QStringLiteral("SepetVer2"),
          [&s](CallContext &c) { c.setResultPacket(s.SepetVer2(caller(c), c.argInt(0))); });
    // Like the other caller() methods, argument 0 is the account number, and the service checks
    // that the signed-in user may act for it.
    r.add(QStringLiteral("CariVadeGunGecmismiBul"),
          [&s](CallContext &c) { c.setResult(s.CariVadeGunGecmismiBul(caller(c), c.argInt(0))); });
    // Fourteen arguments: record, account, stock, barcode, name, quantity, VAT, price, four
    // discounts with the giver and line number between them. The service ignores the barcode,
    // name, VAT and argument 10.
    r.add(QStringLiteral("SepetEkle2"), [&s](CallContext &c) {
        c.setResult(s.SepetEkle2(record(c, 0), c.argInt(1), c.argInt(2), c.argString(3),
                                 c.argString(4), c.argDouble(5), c.argDouble(6),
                                 c.argDouble(7), c.argDouble(8), c.argInt(9), c.argInt(10),
                                 c.argDouble(11), c.argDouble(12), c.argDouble(13)));
    });
    r.add(QStringLiteral("SepetGuncelle2"), [&s](CallContext &c) {
        c.setResult(s.SepetGuncelle2(record(c, 0), c.argInt(1), c.argInt(2), c.argString(3),
                                     c.argString(4), c.argDouble(5), c.argDouble(6),
                                     c.argDouble(7), c.argDouble(8), c.argInt(9),
                                     c.argInt(10), c.argDouble(11), c.argDouble(12),
                                     c.argDouble(13)));
    });
    // No result is set; refusals come back only as thrown ServiceErrors.
    r.add(QStringLiteral("SepetSecimGuncelle"),
          [&s](CallContext &c) { s.SepetSecimGuncelle(caller(c), c.argInt(0), c.argInt(1)); });
    // Argument 1 is the basket line number and argument 2 is a free-text reason, which the service
    // writes to the log.
    r.add(QStringLiteral("SepetSatirSil"), [&s](CallContext &c) {
        c.setResult(s.SepetSatirSil(record(c, 0), c.argInt(1), c.argString(2)));
    });
    r.add(QStringLiteral("SepetHepsiniSil"),
          [&s](CallContext &c) { c.setResult(s.SepetHepsiniSil(record(c, 0))); });

    // Sending the order.
    r.add(QStringLiteral("TeslimVer"),
          [&s](CallContext &c) { c.setResultTable(s.TeslimVer()); });
    // The cargo type list needs no arguments; KargolarVer then lists the companies of one type.
    r.add(QStringLiteral("KargoVer"), [&s](CallContext &c) { c.setResultTable(s.KargoVer()); });
    r.add(QStringLiteral("KargolarVer"),
          [&s](CallContext &c) { c.setResultTable(s.KargolarVer(c.argInt(0))); });
    // The order's account, delivery mode, cargo type, note, giver and cargo company are arguments
    // 1 to 6, in that order.
    r.add(QStringLiteral("SiparisKaydet"), [&s](CallContext &c) {
        c.setResult(s.SiparisKaydet(record(c, 0), c.argInt(1), c.argInt(2), c.argInt(3),
                                    c.argString(4), c.argInt(5), c.argInt(6)));
    });

    // Orders, back orders, stock history.
    r.add(QStringLiteral("OncekiSiparisler"),
          [&s](CallContext &c) { c.setResultTable(s.OncekiSiparisler(caller(c), c.argInt(0))); });
    // Argument 0 is the account and argument 1 selects the order within it.
    r.add(QStringLiteral("SiparisAyrintisi2"), [&s](CallContext &c) {
        c.setResultTable(s.SiparisAyrintisi2(caller(c), c.argInt(0), c.argInt(1)));
    });
    r.add(QStringLiteral("SiparisAytintisiDip"), [&s](CallContext &c) {
        c.setResultObject(s.SiparisAytintisiDip(caller(c), c.argInt(0), c.argInt(1)));
    });
    r.add(QStringLiteral("BakiyelerVer2"),
          [&s](CallContext &c) { c.setResultTable(s.BakiyelerVer2(caller(c), c.argInt(0))); });
    // The back-order edits share one argument layout: record, three integers, two amounts and a
    // text; the price variant adds two more amounts at positions 7 and 8.
    r.add(QStringLiteral("BakiyeDuzenle"), [&s](CallContext &c) {
        c.setResult(s.BakiyeDuzenle(record(c, 0), c.argInt(1), c.argInt(2), c.argInt(3),
                                    c.argDouble(4), c.argDouble(5), c.argString(6)));
    });
    r.add(QStringLiteral("BakiyeDegistir"), [&s](CallContext &c) {
        c.setResult(s.BakiyeDegistir(record(c, 0), c.argInt(1), c.argInt(2), c.argInt(3),
                                     c.argDouble(4), c.argDouble(5), c.argString(6)));
    });
    r.add(QStringLiteral("BakiyeFiyatDegistir"), [&s](CallContext &c) {
        c.setResult(s.BakiyeFiyatDegistir(record(c, 0), c.argInt(1), c.argInt(2), c.argInt(3),
                                          c.argDouble(4), c.argDouble(5), c.argString(6),
                                          c.argDouble(7), c.argDouble(8)));
    });
    // Both integer arguments go to the service after the caller's user number.
    r.add(QStringLiteral("TumSiparislerVer"), [&s](CallContext &c) {
        c.setResultTable(s.TumSiparislerVer(caller(c), c.argInt(0), c.argInt(1)));
    });
    r.add(QStringLiteral("StokHareketVer"), [&s](CallContext &c) {
        c.setResultPacket(s.StokHareketVer(caller(c), c.argInt(0), c.argInt(1)));
    });

    // Account statement and documents.
    r.add(QStringLiteral("CariEkstreVer"),
          [&s](CallContext &c) { c.setResultTable(s.CariEkstreVer(caller(c), c.argInt(0))); });
    r.add(QStringLiteral("FaturaGetir"), [&s](CallContext &c) {
        c.setResultTable(s.FaturaGetir(caller(c), c.argInt(0), c.argInt(1)));
    });
    r.add(QStringLiteral("FaturaAltGetir"),
          [&s](CallContext &c) { c.setResultTable(s.FaturaAltGetir(caller(c), c.argInt(0))); });
    r.add(QStringLiteral("Tahsilat"),
          [&s](CallContext &c) { c.setResultTable(s.Tahsilat(caller(c), c.argInt(0))); });
    r.add(QStringLiteral("SanalposSiranoVer"),
          [&s](CallContext &c) { c.setResult(s.SanalposSiranoVer(caller(c), c.argInt(0))); });
    r.add(QStringLiteral("SAnalPosPdfVer"),
          [&s](CallContext &c) { c.setResultStream(s.SAnalPosPdfVer(caller(c), c.argInt(0))); });
    r.add(QStringLiteral("CariDurumVer"),
          [&s](CallContext &c) { c.setResult(s.CariDurumVer(caller(c), c.argInt(0))); });

    // Reports and customer selection.
    r.add(QStringLiteral("RaporAlinanSiparisler"), [&s](CallContext &c) {
        c.setResultTable(
            s.RaporAlinanSiparisler(record(c, 0), c.argDouble(1), c.argDouble(2)));
    });
    r.add(QStringLiteral("RaporEnCokSatilanStoklar"), [&s](CallContext &c) {
        c.setResultTable(
            s.RaporEnCokSatilanStoklar(record(c, 0), c.argDouble(1), c.argDouble(2)));
    });
    // Seven arguments after the caller: four integers, a text and two numbers.
    r.add(QStringLiteral("RaporGetir"), [&s](CallContext &c) {
        c.setResultStream(s.RaporGetir(caller(c), c.argInt(0), c.argInt(1), c.argInt(2), c.argInt(3),
                                       c.argString(4), c.argDouble(5), c.argDouble(6)));
    });
    // Argument 1 is the search text; the record limits the search to the accounts the user may act
    // for.
    r.add(QStringLiteral("CariAra"), [&s](CallContext &c) {
        c.setResultTable(s.CariAra(record(c, 0), c.argString(1)));
    });
    r.add(QStringLiteral("CariSepetVer"), [&s](CallContext &c) {
        c.setResultTable(s.CariSepetVer(record(c, 0), c.argInt(1)));
    });
    r.add(QStringLiteral("SepetSayisi"),
          [&s](CallContext &c) { c.setResult(s.SepetSayisi(record(c, 0))); });
    r.add(QStringLiteral("TusSonuclariVer"),
          [&s](CallContext &c) { c.setResultObject(s.TusSonuclariVer(record(c, 0))); });

    // Requests and mail.
    r.add(QStringLiteral("MobilCariBilgisiGetir"), [&s](CallContext &c) {
        // Argument 0 is an integer and argument 1 is a text, both passed to the service after the
        // caller's user number.
        c.setResultObject(s.MobilCariBilgisiGetir(caller(c), c.argInt(0), c.argString(1)));
    });
    // Only the 16 fields without a topic are read.
    r.add(QStringLiteral("MailGonserCari"),
          [&s](CallContext &c) { c.setResult(s.MailGonserCari(caller(c), mailFields(c, false))); });
    // All 17 fields are read, the topic being the last one.
    r.add(QStringLiteral("MailGonserCariNormal"),
          [&s](CallContext &c) { c.setResult(s.MailGonserCariNormal(caller(c), mailFields(c, true))); });
}
