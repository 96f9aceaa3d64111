#pragma once

#include "loginthrottle.h"
#include "scram.h"

#include <QHash>
#include <QMutex>
#include "storage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class TSonucBilgisi;
class TSiparisDipAyrinti;
class TTusSonuclari;
class TMobilCariBilgisi;
class TAcilisEkran;
class TAcilisEkranlariki;

// The distributor's business behind the server methods. Each method takes the call's
// arguments as typed values, checks them and the caller's right to act for the account,
// and answers with a dataset, a transfer object, bytes or a scalar; a refusal or failure
// throws ServiceError with a message for the user. Safe to call from several threads.
class DistributorService
{
public:
    struct Options
    {
        QString outboxDir;      // .eml files of the mail outbox
        int clientVersion = 1;  // the version login answers announce while none is published
    };
    // The setting holding the client version publish-update published; it wins over
    // Options::clientVersion.
    static inline const QString kUpdateVersionSetting = QStringLiteral("update_version");

    // The fields of a request mail, in the order the client sends them.
    struct MailFields
    {
        QString idsi, baslik, firmaadi, adres1, adres2, ilce, sehir, telefon, fax, vd, vn,
            yetkili, kullaniciadi, sifre, mail, kargoambar, konu;
    };

    DistributorService(Storage &storage, Options options);

    Storage &storage() { return m_storage; }

    // Login and catalogue.
    // Signing a connection in with SCRAM-SHA-256 (Scram): the server's first message for the
    // client's first one. A user not yet holding a verifier is given one from his stored
    // password here; an unknown machine or name gets a salt made up from them, so the answer
    // tells nothing about who exists.
    QByteArray Challenge(const QString &machine, const QByteArray &clientFirst);
    // Addresses and users shut out of the sign-in now, for the operator's metrics.
    int throttledAddresses() { return m_addressFailures.blockedCount(); }
    int throttledUsers() { return m_userFailures.blockedCount(); }
    // Users who signed a connection in (by password or token) within the last 15 minutes.
    int recentlySignedIn();
    // Stores a verifier for every user still holding a password; answers how many.
    int migratePasswords();
    // The user bound to `machine`, named `user`, whose password made `clientFinal` for the
    // exchange of `clientFirst` and `serverFirst`. Refusals throw. A wrong password for a real
    // machine and user counts against that user, from whatever address: a user with too
    // many waits a while (a distributed guesser). A machine and user that are no pair count
    // against the peer's address, which then waits a while for such guesses only: a right
    // password at that address is never refused for its neighbours' failures.
    struct SignInResult
    {
        int outcome = 0;  // SessionProof::kSignedIn or kInactive
        int userId = 0;   // the signed-in user; 0 for an inactive one
        QByteArray serverFinal;  // the server's proof that it holds the verifier
    };
    SignInResult SignIn(const QString &peer, const QByteArray &clientFirst,
                        const QByteArray &serverFirst, const QString &machine,
                        const QString &user, const QByteArray &clientFinal);
    // A token that signs the user's next connections in at their handshake, for
    // kTokenHours; it is bound to the machine and to the password it was issued under.
    static constexpr int kTokenHours = 12;
    QString issueToken(int userId, const QString &machine);
    // The active user a token signs in; 0 for a forged (counted against the peer), expired
    // or outdated one. A valid token is honoured whatever the address did.
    int resumeToken(const QString &peer, const QString &token);

    // The web shop's sign-in with the name and password the dealer types, under the same
    // limits as the desktop's: a wrong password counts against the user, an unknown name
    // against the address. Only dealers the operator allowed on the web get in. Answers the
    // user; refusals throw with the text for the page.
    int WebSignIn(const QString &peer, const QString &name, const QString &password);
    // The session record the desktop's login holds for this user, for the methods that take
    // one; throws when the user may no longer use the web shop (gone, inactive, access
    // turned off).
    std::unique_ptr<TSonucBilgisi> webSessionRecord(int userId);

    // The record of the machine's user, without its password. An unknown machine counts as
    // a failed login of `peer`; an address with too many waits before it may ask for unknown
    // machines again, while its known machines are answered.
    std::unique_ptr<TSonucBilgisi> BuyukGetir(const QString &idsi, const QString &peer = {});
    // At most the `search_limit` setting's rows, and at most `cap` when one is given.
    DatasetPtr StokAraGetir(const QString &kod, const TSonucBilgisi *bilgi, int cap = 0);
    // One stock as the stock list prices it, for a signed-in caller; throws for none.
    StockRecord stockFor(int caller, int stokno);
    DatasetPtr YenilerVer2(int carino);
    DatasetPtr KampanyaliVer2(int cario, int satici);
    QByteArray ResimVer5(int stokno);

    // Main-window content.
    DatasetPtr BalonGetir(const TSonucBilgisi *bil);
    QString KayanYaziGetir();
    QByteArray BannerResimVer(int slot);  // slots 1-3: header, strip, bottom marquee
    int AcilisReklamAdet();
    std::unique_ptr<TAcilisEkran> AcilisREklamVer(int sira);
    std::unique_ptr<TAcilisEkranlariki> AcilisEkranlarVer2();

    // Basket.
    // Methods without a session record take `caller`, the user the connection signed in as,
    // and answer only about the accounts that user may act for.
    DatasetPtr SepetVer2(int caller, int carino);
    QString CariVadeGunGecmismiBul(int caller, int carino);
    int SepetEkle2(const TSonucBilgisi *bilgim, int carino, int stokno, const QString &barkod,
                   const QString &stokadi, double miktar, double kdv, double fiyat, double ind1,
                   int verenid, int k, double ind2, double ind3, double ind4);
    int SepetGuncelle2(const TSonucBilgisi *bilgim, int carino, int stokno,
                       const QString &barkod, const QString &stokadi, double miktar,
                       double kdv, double fiyat, double ind1, int verenid, int sepetsirano,
                       double ind2, double ind3, double ind4);
    void SepetSecimGuncelle(int caller, int sirano, int secim);
    int SepetSatirSil(const TSonucBilgisi *bilgi, int satirno, const QString &aciklamam);
    int SepetHepsiniSil(const TSonucBilgisi *bilgi);

    // Sending the order.
    DatasetPtr TeslimVer();
    DatasetPtr KargoVer();
    DatasetPtr KargolarVer(int gn);
    bool SiparisKaydet(const TSonucBilgisi *BB, int carino, int teslim, int kargo,
                       const QString &aciklama, int verenid, int kargoyeni);

    // Orders, back orders, stock history.
    DatasetPtr OncekiSiparisler(int caller, int carino);
    DatasetPtr SiparisAyrintisi2(int caller, int carino, int idnosu);
    std::unique_ptr<TSiparisDipAyrinti> SiparisAytintisiDip(int caller, int carino,
                                                            int siranosu);
    DatasetPtr BakiyelerVer2(int caller, int carino);
    int BakiyeDuzenle(const TSonucBilgisi *k, int stokno, int sepetsirano, int siparissirano,
                      double Adet, double Bakiye, const QString &barkod);
    int BakiyeDegistir(const TSonucBilgisi *k, int stokno, int sepetsirano, int siparissirano,
                       double Adet, double Bakiye, const QString &barkod);
    int BakiyeFiyatDegistir(const TSonucBilgisi *k, int stokno, int sepetsirano,
                            int siparissirano, double Adet, double Bakiye,
                            const QString &barkod, double fiyat, double ind);
    DatasetPtr TumSiparislerVer(int caller, int carino, int stokno);
    DatasetPtr StokHareketVer(int caller, int carino, int stokno);

    // Account statement and documents.
    DatasetPtr CariEkstreVer(int caller, int carino);
    DatasetPtr FaturaGetir(int caller, int carino, int idnosu);
    DatasetPtr FaturaAltGetir(int caller, int idnosu);
    DatasetPtr Tahsilat(int caller, int idnosu);
    int SanalposSiranoVer(int caller, int idnosu);
    QByteArray SAnalPosPdfVer(int caller, int sirano);
    QString CariDurumVer(int caller, int carino);

    // Reports and customer selection.
    DatasetPtr RaporAlinanSiparisler(const TSonucBilgisi *bilgi, double tarih1, double tarih2);
    DatasetPtr RaporEnCokSatilanStoklar(const TSonucBilgisi *bilgi, double tarih1,
                                        double tarih2);
    QByteArray RaporGetir(int caller, int raporno, int bolum, int idno, int carino,
                          const QString &saticiadi, double tarih1, double tarih2);
    DatasetPtr CariAra(const TSonucBilgisi *bil, const QString &aranan);
    DatasetPtr CariSepetVer(const TSonucBilgisi *bil, int n);
    int SepetSayisi(const TSonucBilgisi *bil);
    std::unique_ptr<TTusSonuclari> TusSonuclariVer(const TSonucBilgisi *bil);

    // Requests and mail.
    std::unique_ptr<TMobilCariBilgisi> MobilCariBilgisiGetir(int caller, int sirano,
                                                             const QString &idsi);
    int MailGonserCari(int caller, const MailFields &fields);
    int MailGonserCariNormal(int caller, const MailFields &fields);
    // The web request page's submission.
    int WebIstegiKaydet(int carino, const QString &kullanici, const QString &id,
                        const QString &adSoyad, const QString &telefon, const QString &mesaj);

    // The overdue part of an account's balance: debits not covered by later credits whose
    // due date (document date + the account's payment term) lies before `today`.
    double overdueAmount(int carino, double today);

    // "AB12-34 CD" style machine identities: upper case, no blanks, as the client sends them.
    static QString normalizeMachineId(const QString &id);

private:
    struct Actor
    {
        UserRecord user;
        bool isRep() const { return user.role == 1 || user.role == 2; }
    };

    Actor authenticate(const TSonucBilgisi *record) const;
    void fillRecord(TSonucBilgisi &record, const UserRecord &user);
    // Why the user may not use the web shop; empty when he may.
    static QString webRefusal(const UserRecord &user);
    // Throws the wait when `throttle` shuts `key` out.
    static void refuseIfBlocked(LoginThrottle &throttle, const QString &key, const QString &who);
    Actor signedIn(int caller) const;  // the connection's user; throws for none
    // The connection's user when it may act for the account; throws otherwise.
    Actor callerFor(int caller, int carino) const;
    Actor actingFor(const TSonucBilgisi *record, int carino) const;
    bool mayActFor(const Actor &actor, int carino) const;
    AccountRecord requireAccount(int carino) const;
    StockRecord requireStock(int stokno) const;
    OrderLineRecord ownBackOrderLine(const Actor &actor, int carino, int sepetsirano,
                                     int siparissirano) const;
    int storeMail(const QString &kind, const MailFields &fields, const QStringList &lines);
    // Throws for a request mail that does not come from the signed-in user's machine; true
    // (answered with 0, which the client reports as a failure) when its address carries a
    // line break.
    bool mailRefused(int caller, const MailFields &fields);

    QString tokenMac(const QByteArray &payload, const QString &password) const;
    // The user's verifier; one is made and stored from a password still kept in clear.
    Scram::Verifier verifierOf(const UserRecord &user);

    Storage &m_storage;
    Options m_options;
    LoginThrottle m_addressFailures;  // unknown machines, no-pair sign-ins, forged tokens
    LoginThrottle m_userFailures;     // wrong passwords, by user number
    void noteSignedIn(int userId);
    QMutex m_signedInMutex;
    QHash<int, qint64> m_lastSignIn;  // user -> seconds since the epoch
    QByteArray m_tokenSecret;  // shared by every server on the same database
};
