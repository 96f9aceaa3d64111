// Login, catalogue, main-window content, basket and order sending.
#include "distributorservice.h"

#include "answerfields.h"
#include "baglantiu.h"
#include "mobilstokunit.h"
#include "pricing.h"
#include "searchtext.h"
#include "serviceerror.h"
#include "sessionproof.h"

#include <QDate>
#include <QDateTime>
#include <QLoggingCategory>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <cmath>

// The log category for the info lines written when a basket line is deleted or an order is saved.
Q_LOGGING_CATEGORY(lcService, "telvin.service")

namespace {

// The current local date as a day number, the form in which basket lines and orders store their
// date.
double today()
{
    return dateToDayNumber(QDate::currentDate());
}

// The local wall-clock time to the minute, for example "09:05", stored next to the day number.
QString nowTime()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm"));
}

// A quantity must be a finite number greater than 0 and at most one million; NaN and infinity fail
// isfinite. Callers return 0 instead of throwing.
bool validQuantity(double q)
{
    return std::isfinite(q) && q > 0 && q <= 1000000;
}

// Unlike a quantity, a price of 0 is allowed; the upper bound is one billion.
bool validPrice(double p)
{
    return std::isfinite(p) && p >= 0 && p <= 1e9;
}

// A discount is a percentage from 0 to 100 inclusive.
bool validRate(double r)
{
    return std::isfinite(r) && r >= 0 && r <= 100;
}

}  // namespace

// Creates the shared token and salt secret once and keeps it in storage, so every server on the
// same database signs and checks tokens with one key.
DistributorService::DistributorService(Storage &storage, Options options)
    : m_storage(storage), m_options(std::move(options))
{
    const QString key = QStringLiteral("session_secret");
    if (m_storage.setting(key).isEmpty()) {
        QByteArray secret(32, Qt::Uninitialized);
        // Eight quint32 values fill exactly the 32 bytes, which are stored as 64 hex characters.
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(secret.data()), 8);
        m_storage.setSetting(key, QString::fromLatin1(secret.toHex()));
    }
    // Read back: of servers starting together on one database, the last write holds.
    m_tokenSecret = QByteArray::fromHex(m_storage.setting(key).toLatin1());
}

// HMAC-SHA256 over the payload, a newline and the user's stored password text, keyed by the server
// secret. Because the stored password is part of the input, changing it (or converting it to a
// verifier) invalidates every token issued before.
QString DistributorService::tokenMac(const QByteArray &payload, const QString &password) const
{
    return QString::fromLatin1(QMessageAuthenticationCode::hash(payload + '\n' + password.toUtf8(),
                                                                m_tokenSecret,
                                                                QCryptographicHash::Sha256)
                                   .toHex());
}

// Returns an empty token when the user no longer exists; the sign-in hook then hands that empty
// string to the client.
QString DistributorService::issueToken(int userId, const QString &machine)
{
    const auto user = m_storage.user(userId);
    if (!user)
        return QString();
    const qint64 expiry = QDateTime::currentSecsSinceEpoch() + qint64(kTokenHours) * 3600;
    // The payload is "id:expiry:machine", for example "7:<expiry>:PC01", with the machine
    // normalized so resumeToken can look up the binding directly.
    const QByteArray payload = QStringLiteral("%1:%2:%3").arg(userId).arg(expiry)
                                   .arg(normalizeMachineId(machine)).toUtf8();
    // Base64url without padding keeps the token free of '+', '/' and '=', and the '.' separates it
    // from the hex MAC.
    return QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding
                                                | QByteArray::OmitTrailingEquals))
           + QLatin1Char('.') + tokenMac(payload, user->password);
}

// Returns the user number for a valid, unexpired token and 0 otherwise.
int DistributorService::resumeToken(const QString &peer, const QString &token)
{
    const int dot = token.indexOf(QLatin1Char('.'));
    const QByteArray payload = QByteArray::fromBase64(
        token.left(dot).toLatin1(),
        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QList<QByteArray> parts = payload.split(':');
    // With no dot, left(-1) returns the whole string; the dot < 0 test rejects that case after the
    // split.
    if (dot < 0 || parts.size() < 3)
        return 0;
    const int userId = parts[0].toInt();
    const qint64 expiry = parts[1].toLongLong();
    // The machine is everything after the second colon, so a machine id may itself contain colons:
    // for "7:123:AB:C" the offset is 1+3+2 = 6, which gives "AB:C".
    const QString machine = QString::fromUtf8(payload.mid(parts[0].size() + parts[1].size() + 2));
    const auto user = m_storage.user(userId);
    const auto bound = m_storage.userByMachine(machine);
    // A changed password or machine binding, or an inactive user, ends every token.
    if (!user || user->active != 1 || !bound || bound->id != userId
        || !SessionProof::matches(tokenMac(payload, user->password), token.mid(dot + 1))) {
        // A failure is counted against the address only when user, binding and active state all
        // hold, so only a wrong signature on an otherwise valid identity is counted.
        if (user && bound && bound->id == userId && user->active == 1)
            m_addressFailures.failed(LoginThrottle::addressKey(peer));  // a forged signature
        return 0;
    }
    // Expiry is checked after the signature, so an expired but genuine token is refused without
    // being counted as a failure.
    if (expiry <= QDateTime::currentSecsSinceEpoch())
        return 0;
    noteSignedIn(userId);
    return userId;
}

// Records the last sign-in time per user; the mutex is needed because calls from several
// connections reach this at once.
void DistributorService::noteSignedIn(int userId)
{
    QMutexLocker lock(&m_signedInMutex);
    m_lastSignIn[userId] = QDateTime::currentSecsSinceEpoch();
}

// Removes entries older than 15 minutes, then counts the rest, so the count is of users signed in
// within the last quarter hour.
int DistributorService::recentlySignedIn()
{
    const qint64 since = QDateTime::currentSecsSinceEpoch() - 15 * 60;
    QMutexLocker lock(&m_signedInMutex);
    for (auto it = m_lastSignIn.begin(); it != m_lastSignIn.end();)
        it = it.value() < since ? m_lastSignIn.erase(it) : std::next(it);
    return int(m_lastSignIn.size());
}

// Removes every whitespace character and uppercases the rest, so " ab 12 " and "AB12" name the
// same machine.
QString DistributorService::normalizeMachineId(const QString &id)
{
    QString out;
    for (const QChar c : id)
        if (!c.isSpace())
            out.append(c.toUpper());
    return out;
}

// --- who may do what -------------------------------------------------------------------

DistributorService::Actor DistributorService::authenticate(const TSonucBilgisi *record) const
{
    // Accepts a record only when its user exists, has exactly the record's name and is active; it
    // returns the user as stored, not the record's other fields.
    if (!record)
        throw ServiceError(QStringLiteral("Oturum bilgisi gönderilmedi."));
    // The connection proved who is calling when it signed in, and the call layer refuses a
    // record of any other user; the record's password field is not read.
    const auto user = m_storage.user(record->Sirano());
    if (!user || user->name != record->ADI())
        throw ServiceError(QStringLiteral("Oturum bilgisi geçersiz."));
    if (user->active != 1)
        throw ServiceError(QStringLiteral("Kullanıcı aktif değil."));
    return Actor{*user};
}

// Checks before counting: while the throttle reports a wait, the attempt is refused with that many
// seconds and the credentials are not examined.
void DistributorService::refuseIfBlocked(LoginThrottle &throttle, const QString &key,
                                         const QString &who)
{
    if (const int wait = throttle.secondsBlocked(key); wait > 0) {
        qWarning("Giriş reddedildi: %s çok fazla hatalı deneme yaptı (%d s)", qPrintable(who),
                 wait);
        throw ServiceError(QStringLiteral("Çok fazla hatalı giriş denemesi yapıldı; lütfen %1 "
                                          "saniye sonra tekrar deneyin.")
                               .arg(wait));
    }
}

// Returns the stored verifier. A password still kept in clear is converted and written back here,
// so the first sign-in after an upgrade stores it in verifier form.
Scram::Verifier DistributorService::verifierOf(const UserRecord &user)
{
    if (auto verifier = Scram::Verifier::fromText(user.password))
        return *verifier;
    // Kept in clear from before: replaced by its verifier at this sign-in. The salt is made
    // from the user and the servers' secret, so sign-ins racing here (several connections,
    // several servers) all store the same verifier.
    const QByteArray salt = Scram::hmac(m_tokenSecret, "migrate\n" + QByteArray::number(user.id))
                                .left(Scram::kSaltBytes);
    const Scram::Verifier made = Scram::Verifier::make(user.password, salt);
    m_storage.setUserPassword(user.id, made.toText());
    return made;
}

// Converts every clear-text password at once and returns how many were converted; a user removed
// between listing and reading is skipped.
int DistributorService::migratePasswords()
{
    int migrated = 0;
    for (const int id : m_storage.userIds()) {
        const auto user = m_storage.user(id);
        if (user && !Scram::isVerifier(user->password)) {
            verifierOf(*user);
            ++migrated;
        }
    }
    return migrated;
}

// Answers the first sign-in message with the SCRAM server-first message, throwing when no user
// name can be read from it.
QByteArray DistributorService::Challenge(const QString &machine, const QByteArray &clientFirst)
{
    const std::optional<QString> named = Scram::clientFirstUser(clientFirst);
    if (!named)
        throw ServiceError(QStringLiteral("Oturum açma isteği geçersiz."));
    const QString &user = *named;
    // Only the user bound to this machine, with exactly the named user, gets the real verifier.
    const auto stored = m_storage.userByMachine(normalizeMachineId(machine));
    if (stored && stored->name == user)
        return Scram::serverFirst(clientFirst, verifierOf(*stored));
    // The same made-up salt every time for the same machine and name.
    Scram::Verifier unknown;
    // An unknown pair is answered through the same serverFirst path, with a salt derived from the
    // secret, machine and name. A repeated request for the same pair therefore gets the same salt.
    unknown.salt = Scram::hmac(m_tokenSecret, "salt\n" + normalizeMachineId(machine).toUtf8()
                                                  + '\n' + user.toUtf8())
                       .left(Scram::kSaltBytes);
    return Scram::serverFirst(clientFirst, unknown);
}

// serverFirst is the challenge this connection received; the proof is checked against it, the
// client-first message and the stored verifier.
DistributorService::SignInResult DistributorService::SignIn(const QString &peer,
                                                            const QByteArray &clientFirst,
                                                            const QByteArray &serverFirst,
                                                            const QString &machine,
                                                            const QString &user,
                                                            const QByteArray &clientFinal)
{
    // Refuses a sign-in that arrives without a challenge on the connection.
    if (serverFirst.isEmpty())
        throw ServiceError(QStringLiteral("Oturum açmadan önce sunucudan bir giriş sorusu "
                                          "istenmeli."));
    const auto stored = m_storage.userByMachine(normalizeMachineId(machine));
    // Builds the refusal, with the same wrong-credentials text whether the name or the password
    // was wrong, and logs the wait when the throttle imposed one.
    const auto refusal = [&](const QString &counted, int wait) {
        qWarning("Hatalı giriş: kullanıcı %s, bilgisayar %s, adres %s%s", qPrintable(user),
                 qPrintable(machine), qPrintable(peer),
                 wait > 0 ? qPrintable(QStringLiteral("; %1 %2 s bekleyecek").arg(counted)
                                           .arg(wait))
                          : "");
        return ServiceError(QString::fromUtf8(SessionProof::kWrongCredentials));
    };
    // The client-first message must name this same user ("n=<name>,r="), so a proof built for one
    // name cannot be used to sign in as another.
    if (!stored || stored->name != user
        || !clientFirst.startsWith("n=" + Scram::saslName(user).toUtf8() + ",r=")) {
        // No such pair: a guess of names, counted against the address that makes it.
        const QString key = LoginThrottle::addressKey(peer);
        refuseIfBlocked(m_addressFailures, key, QStringLiteral("adres ") + peer);
        // The name-guess branch checks and counts against the peer address, since there is no user
        // to count against.
        throw refusal(QStringLiteral("adres"), m_addressFailures.failed(key));
    }
    const QString userKey = QString::number(stored->id);
    // From here on failures count against the user, so guesses spread over many addresses are
    // still limited per account.
    refuseIfBlocked(m_userFailures, userKey, QStringLiteral("kullanıcı ") + user);
    const std::optional<QByteArray> serverFinal =
        Scram::verifyClientFinal(clientFirst, serverFirst, clientFinal, verifierOf(*stored));
    if (!serverFinal)
        throw refusal(QStringLiteral("kullanıcı"), m_userFailures.failed(userKey));
    // An inactive user whose proof was correct still gets serverFinal, but the user number is 0,
    // so no session or token follows.
    if (stored->active != 1)
        return {SessionProof::kInactive, 0, *serverFinal};
    noteSignedIn(stored->id);
    return {SessionProof::kSignedIn, stored->id, *serverFinal};
}

// Caller numbers of 0 or below skip the lookup and are refused like unknown or inactive users.
DistributorService::Actor DistributorService::signedIn(int caller) const
{
    const auto user = caller > 0 ? m_storage.user(caller) : std::nullopt;
    if (!user || user->active != 1)
        throw ServiceError(QStringLiteral("Bu işlem için oturum açılmamış."));
    return Actor{*user};
}

DistributorService::Actor DistributorService::callerFor(int caller, int carino) const
{
    Actor actor = signedIn(caller);
    if (!mayActFor(actor, carino))
        throw ServiceError(
            QStringLiteral("Bu cari adına işlem yetkiniz yok (cari %1).").arg(carino));
    return actor;
}

// A representative may act for an account whose repId equals theirs, and only when that repId is
// positive. For example, a user with repId 3 may act for every account of rep 3. Anyone else may
// act only for their own positive account number.
bool DistributorService::mayActFor(const Actor &actor, int carino) const
{
    if (actor.isRep()) {
        const auto account = m_storage.account(carino);
        return account && account->repId == actor.user.repId && actor.user.repId > 0;
    }
    return carino > 0 && carino == actor.user.accountId;
}

// Checks the record, then the account's existence, then authority, so an unknown account is
// reported as not found rather than as not permitted.
DistributorService::Actor DistributorService::actingFor(const TSonucBilgisi *record,
                                                        int carino) const
{
    Actor actor = authenticate(record);
    requireAccount(carino);
    if (!mayActFor(actor, carino))
        throw ServiceError(
            QStringLiteral("Bu cari adına işlem yetkiniz yok (cari %1).").arg(carino));
    return actor;
}

// Throws for an unknown account number, so callers can use the returned record without a null
// check.
AccountRecord DistributorService::requireAccount(int carino) const
{
    const auto account = m_storage.account(carino);
    if (!account)
        throw ServiceError(QStringLiteral("Cari bulunamadı: %1").arg(carino));
    return *account;
}

// Throws for an unknown stock number, with the number in the message.
StockRecord DistributorService::requireStock(int stokno) const
{
    const auto stock = m_storage.stock(stokno);
    if (!stock)
        throw ServiceError(QStringLiteral("Stok bulunamadı: %1").arg(stokno));
    return *stock;
}

// --- login and catalogue -----------------------------------------------------------------

std::unique_ptr<TSonucBilgisi> DistributorService::BuyukGetir(const QString &idsi,
                                                              const QString &peer)
{
    // Open before sign-in: it reports whether the machine id is registered, and each unknown id
    // counts as a failed login from the peer address.
    auto record = std::make_unique<TSonucBilgisi>();
    const QString machine = normalizeMachineId(idsi);
    record->SetBILGISAYARID(machine);
    bool published = false;
    // A missing or non-numeric setting leaves published false, and the configured client version
    // is used instead.
    const int version = m_storage.setting(kUpdateVersionSetting).toInt(&published);
    record->SetVersion(published && version > 0 ? version : m_options.clientVersion);
    // An id that is empty after normalization is treated as unknown without a storage lookup.
    const auto user = machine.isEmpty() ? std::nullopt : m_storage.userByMachine(machine);
    if (!user) {
        // Guessing machine identities is guessing logins.
        const QString key = LoginThrottle::addressKey(peer);
        // A blocked address gets an error rather than an answer, so lookups stop while the block
        // lasts.
        refuseIfBlocked(m_addressFailures, key, QStringLiteral("adres ") + peer);
        const int wait = m_addressFailures.failed(key);
        qWarning("Bilinmeyen bilgisayar kimliği %s (adres %s)%s", qPrintable(machine),
                 qPrintable(peer),
                 wait > 0 ? qPrintable(QStringLiteral("; adres %1 s kapalı").arg(wait)) : "");
        record->SetVarmi(false);
        record->SetMusteriTipi(0);
        return record;
    }
    record->SetVarmi(true);
    fillRecord(*record, *user);
    return record;
}

// Copies user, account and representative details into the record; the password is never copied.
void DistributorService::fillRecord(TSonucBilgisi &record, const UserRecord &user)
{
    record.SetSirano(user.id);
    record.SetADI(user.name);
    // The password stays on the server: the client proves it when it signs in.
    record.SetAKTIF(user.active);
    record.SetMusteriTipi(user.role);
    record.SetKullanicimail(user.mail);
    int repId = user.repId;
    if (const auto account = m_storage.account(user.accountId)) {
        record.SetCARINO(account->id);
        record.Setcarikod(account->code);
        record.SetCariAdi(account->name);
        // A user without their own representative shows the representative of their account.
        if (repId == 0)
            repId = account->repId;
    }
    if (const auto rep = m_storage.salesRep(repId)) {
        record.SetSaticiNo(rep->id);
        record.SetSaticiAdi(rep->name);
        record.SetSaticiTelefon(rep->phone);
        record.SetSaticiMail(rep->mail);
    }
}

// Checks a name and password typed on the web and returns the user number, throwing on any
// refusal.
int DistributorService::WebSignIn(const QString &peer, const QString &name,
                                  const QString &password)
{
    const QString typedName = SessionProof::loginCase(name.trimmed());
    const auto stored = typedName.isEmpty() ? std::nullopt : m_storage.userByName(typedName);
    const auto refusal = [&](const QString &counted, int wait) {
        qWarning("Hatalı web girişi: kullanıcı %s, adres %s%s", qPrintable(typedName),
                 qPrintable(peer),
                 wait > 0 ? qPrintable(QStringLiteral("; %1 %2 s bekleyecek").arg(counted)
                                           .arg(wait))
                          : "");
        return ServiceError(QString::fromUtf8(SessionProof::kWrongCredentials));
    };
    if (!stored) {
        const QString key = LoginThrottle::addressKey(peer);
        refuseIfBlocked(m_addressFailures, key, QStringLiteral("adres ") + peer);
        throw refusal(QStringLiteral("adres"), m_addressFailures.failed(key));
    }
    const QString userKey = QString::number(stored->id);
    refuseIfBlocked(m_userFailures, userKey, QStringLiteral("kullanıcı ") + typedName);
    // verifierOf may convert a clear-text password at this point, just as a desktop sign-in would.
    const Scram::Verifier verifier = verifierOf(*stored);
    // The typed password is run through the stored salt and iteration count, and only the
    // resulting storedKey is compared with the stored one.
    const Scram::Verifier typed = Scram::Verifier::make(SessionProof::loginCase(password),
                                                        verifier.salt, verifier.iterations);
    if (!SessionProof::matches(QString::fromLatin1(verifier.storedKey.toBase64()),
                               QString::fromLatin1(typed.storedKey.toBase64())))
        throw refusal(QStringLiteral("kullanıcı"), m_userFailures.failed(userKey));
    // The access rules are checked only after the password matches, so their messages are shown
    // only to someone holding the right password.
    if (const QString why = webRefusal(*stored); !why.isEmpty())
        throw ServiceError(why);
    noteSignedIn(stored->id);
    return stored->id;
}

// An empty string means web access is allowed; otherwise it is the message shown to the user.
// Roles 1 and 2 are refused.
QString DistributorService::webRefusal(const UserRecord &user)
{
    if (user.active != 1)
        return QStringLiteral("Kullanıcı aktif değil.");
    if (user.role == 1 || user.role == 2)
        return QStringLiteral("Web mağazası bayilerimiz içindir; satış temsilcileri masaüstü "
                              "programını kullanmalıdır.");
    if (!user.webAccess)
        return QStringLiteral("Bu kullanıcı için web erişimi açılmamış. Lütfen "
                              "distribütörünüze başvurun.");
    return QString();
}

// Builds the session record for a web session from the stored user, checking sign-in and web
// access again on each request.
std::unique_ptr<TSonucBilgisi> DistributorService::webSessionRecord(int userId)
{
    const Actor actor = signedIn(userId);
    if (const QString why = webRefusal(actor.user); !why.isEmpty())
        throw ServiceError(why);
    auto record = std::make_unique<TSonucBilgisi>();
    record->SetVarmi(true);
    fillRecord(*record, actor.user);
    return record;
}

// Refuses calls without a valid record, and returns an empty answer with the stock columns when
// the text yields no search words.
DatasetPtr DistributorService::StokAraGetir(const QString &kod, const TSonucBilgisi *bilgi,
                                            int cap)
{
    authenticate(bilgi);
    const QStringList words = SearchText::words(kod);
    if (words.isEmpty())
        return AnswerFields::emptyAnswer(AnswerFields::stockFields());
    // A non-positive or non-numeric setting falls back to 10000; a positive cap can only lower the
    // limit. For example, with the setting at 500, a cap of 2000 gives 500 and a cap of 0 gives
    // 500.
    const int limit = m_storage.setting(QStringLiteral("search_limit"), QStringLiteral("10000"))
                          .toInt();
    const int allowed = limit > 0 ? limit : 10000;
    return m_storage.searchStock(words, cap > 0 ? qMin(cap, allowed) : allowed);
}

// Returns the stock only to a signed-in, active caller.
StockRecord DistributorService::stockFor(int caller, int stokno)
{
    signedIn(caller);
    return requireStock(stokno);
}

DatasetPtr DistributorService::YenilerVer2(int /*carino*/)
{
    return m_storage.newItems();
}

DatasetPtr DistributorService::KampanyaliVer2(int /*cario*/, int satici)
{
    // satici carries the caller's role; role 4 sees no campaigns.
    if (satici == 4)
        return AnswerFields::emptyAnswer(AnswerFields::stockFields());
    return m_storage.campaignItems();
}

QByteArray DistributorService::ResimVer5(int stokno)
{
    return m_storage.stockPicture(stokno);
}

// --- main-window content -----------------------------------------------------------------

DatasetPtr DistributorService::BalonGetir(const TSonucBilgisi *bil)
{
    // actingFor runs first: when bil is null it receives 0 and authenticate throws, so the
    // bil->CARINO() call below is never reached with null.
    const Actor actor = actingFor(bil, bil ? bil->CARINO() : 0);
    const int carino = bil->CARINO();
    auto out = std::make_shared<Dataset>();
    out->SetFields(AnswerFields::badgeFields());
    // One badge row: basket lines, new items, campaign items (0 for role 4, matching
    // KampanyaliVer2), announcement screens and back-order quantity.
    out->AppendRecord({m_storage.basketLineCount(carino), m_storage.newItemCount(),
                       actor.user.role == 4 ? 0 : m_storage.campaignItemCount(),
                       m_storage.screenCount(ScreenRecord::Announcement),
                       m_storage.backOrderQuantity(carino)});
    return out;
}

QString DistributorService::KayanYaziGetir()
{
    return m_storage.setting(QStringLiteral("kayan_yazi"));
}

QByteArray DistributorService::BannerResimVer(int slot)
{
    return m_storage.banner(slot);
}

int DistributorService::AcilisReklamAdet()
{
    return m_storage.screenCount(ScreenRecord::Opening);
}

// The picture is sent as uppercase hex text rather than raw bytes.
static std::unique_ptr<TAcilisEkran> toScreen(const ScreenRecord &s)
{
    auto screen = std::make_unique<TAcilisEkran>();
    screen->SetSiraNo(s.order);
    screen->SetResim(QString::fromLatin1(s.picture.toHex().toUpper()));
    screen->SetBaslik(s.title);
    screen->SetArama(s.search);
    return screen;
}

// Throws when no opening screen exists at that position.
std::unique_ptr<TAcilisEkran> DistributorService::AcilisREklamVer(int sira)
{
    const auto screen = m_storage.screenAt(ScreenRecord::Opening, sira);
    if (!screen)
        throw ServiceError(QStringLiteral("Açılış ekranı bulunamadı: %1").arg(sira));
    return toScreen(*screen);
}

// Collects the announcement screens in the order storage returns them.
std::unique_ptr<TAcilisEkranlariki> DistributorService::AcilisEkranlarVer2()
{
    auto holder = std::make_unique<TAcilisEkranlariki>();
    for (const ScreenRecord &s : m_storage.screens(ScreenRecord::Announcement))
        holder->Ekranlar().push_back(toScreen(s));
    return holder;
}

// --- basket ------------------------------------------------------------------------------

DatasetPtr DistributorService::SepetVer2(int caller, int carino)
{
    requireAccount(carino);
    callerFor(caller, carino);
    return m_storage.basket(carino);
}

// Adds or replaces the basket line for one stock, returning 1 on success and 0 when a quantity,
// price or discount is out of range.
int DistributorService::SepetEkle2(const TSonucBilgisi *bilgim, int carino, int stokno,
                                   const QString & /*barkod*/, const QString & /*stokadi*/,
                                   double miktar, double /*kdv*/, double fiyat, double ind1,
                                   int verenid, int /*k*/, double ind2, double ind3,
                                   double ind4)
{
    const Actor actor = actingFor(bilgim, carino);
    // The giver sent by the client must be the user the record proved.
    if (verenid != actor.user.id)
        throw ServiceError(QStringLiteral("Siparişi veren kullanıcı oturumla uyuşmuyor."));
    const StockRecord stock = requireStock(stokno);
    if (!validQuantity(miktar))
        return 0;
    // Representatives may give their own price and discounts; everyone else orders at the
    // distributor's price, whatever the dialog sent.
    double price = stock.price;
    std::array<double, 4> discounts = stock.discounts;
    if (actor.isRep()) {
        if (!validPrice(fiyat) || !validRate(ind1) || !validRate(ind2) || !validRate(ind3)
            || !validRate(ind4))
            return 0;
        price = fiyat;
        discounts = {ind1, ind2, ind3, ind4};
    }
    BasketLineRecord line;
    line.accountId = carino;
    line.stockId = stock.id;
    line.userId = actor.user.id;
    line.code = stock.code;
    line.name = stock.name;
    line.campaign = stock.campaign;
    // The line's totals are computed from quantity, unit price, the stock's VAT and the four
    // discounts.
    line.amounts = Pricing::line(miktar, price, stock.vat, discounts);
    line.date = today();
    line.time = nowTime();
    // The existing-line lookup and the write run inside one storage transaction.
    m_storage.transaction([&] {
        // One line per stock: a second add (a retry, or another window) replaces it.
        if (const auto existing = m_storage.basketLineOfStock(carino, stock.id)) {
            line.id = existing->id;
            // A replaced line keeps its id and its selection; a new line starts selected.
            line.selected = existing->selected;
            m_storage.updateBasketLine(line);
        } else {
            line.selected = 1;
            m_storage.insertBasketLine(line);
        }
    });
    return 1;
}

// Updates one basket line by its number; the stock argument is ignored, so the line keeps its
// stock and VAT.
int DistributorService::SepetGuncelle2(const TSonucBilgisi *bilgim, int carino, int /*stokno*/,
                                       const QString & /*barkod*/,
                                       const QString & /*stokadi*/, double miktar,
                                       double /*kdv*/, double fiyat, double ind1, int verenid,
                                       int sepetsirano, double ind2, double ind3, double ind4)
{
    const Actor actor = actingFor(bilgim, carino);
    if (verenid != actor.user.id)
        throw ServiceError(QStringLiteral("Siparişi veren kullanıcı oturumla uyuşmuyor."));
    int result = 0;
    m_storage.transaction([&] {
        auto line = m_storage.basketLine(sepetsirano);
        // A line of another account is reported as not found, the same as a missing one.
        if (!line || line->accountId != carino)
            throw ServiceError(QStringLiteral("Sepet satırı bulunamadı: %1").arg(sepetsirano));
        if (!validQuantity(miktar))
            return;
        // A non-representative keeps the line's current price and discounts; they are not read
        // again from the stock.
        double price = line->amounts.unitPrice;
        std::array<double, 4> discounts = line->amounts.discounts;
        if (actor.isRep()) {
            if (!validPrice(fiyat) || !validRate(ind1) || !validRate(ind2) || !validRate(ind3)
                || !validRate(ind4))
                return;
            price = fiyat;
            discounts = {ind1, ind2, ind3, ind4};
        }
        line->userId = actor.user.id;
        line->amounts = Pricing::line(miktar, price, line->amounts.vat, discounts);
        m_storage.updateBasketLine(*line);
        result = 1;
    });
    // Stays 0 when the quantity or a rep's price or discounts failed validation, in which case
    // nothing was written.
    return result;
}

// Only 0 and 1 are accepted as the selection.
void DistributorService::SepetSecimGuncelle(int caller, int sirano, int secim)
{
    if (secim != 0 && secim != 1)
        throw ServiceError(QStringLiteral("Geçersiz seçim değeri: %1").arg(secim));
    const Actor actor = signedIn(caller);
    // A line the caller may not act for gets the same not-found message as a missing line.
    if (!mayActFor(actor, m_storage.ownerAccount(Storage::Owned::BasketLine, sirano)))
        throw ServiceError(QStringLiteral("Sepet satırı bulunamadı: %1").arg(sirano));
    if (!m_storage.setBasketSelection(sirano, secim))
        throw ServiceError(QStringLiteral("Sepet satırı bulunamadı: %1").arg(sirano));
}

int DistributorService::SepetSatirSil(const TSonucBilgisi *bilgi, int satirno,
                                      const QString &aciklamam)
{
    // The account comes from the record itself, so only lines of the caller's own current account
    // can be deleted.
    const int carino = bilgi ? bilgi->CARINO() : 0;
    const Actor actor = actingFor(bilgi, carino);
    int deleted = 0;
    m_storage.transaction([&] {
        const auto line = m_storage.basketLine(satirno);
        if (!line || line->accountId != carino)
            throw ServiceError(QStringLiteral("Sepet satırı bulunamadı: %1").arg(satirno));
        deleted = m_storage.deleteBasketLine(satirno) ? 1 : 0;
    });
    // The client's reason text is logged with the line and the user.
    qCInfo(lcService) << "basket line" << satirno << "deleted by user" << actor.user.id << ":"
                      << aciklamam;
    return deleted;
}

// Returns the number that deleteBasket reports, after checking that the record may act for its
// account.
int DistributorService::SepetHepsiniSil(const TSonucBilgisi *bilgi)
{
    const int carino = bilgi ? bilgi->CARINO() : 0;
    actingFor(bilgi, carino);
    return m_storage.deleteBasket(carino);
}

// --- sending the order ---------------------------------------------------------------------

DatasetPtr DistributorService::TeslimVer()
{
    return m_storage.deliveryModes();
}

DatasetPtr DistributorService::KargoVer()
{
    return m_storage.cargoTypes();
}

// An unknown cargo type is an error rather than an empty list.
DatasetPtr DistributorService::KargolarVer(int gn)
{
    if (!m_storage.cargoTypeExists(gn))
        throw ServiceError(QStringLiteral("Kargo türü bulunamadı: %1").arg(gn));
    return m_storage.cargoCompanies(gn);
}

// Checks the giver, delivery mode, cargo type and cargo company, then saves the order. Returns
// true only when storage returns a positive order id.
bool DistributorService::SiparisKaydet(const TSonucBilgisi *BB, int carino, int teslim,
                                       int kargo, const QString &aciklama, int verenid,
                                       int kargoyeni)
{
    const Actor actor = actingFor(BB, carino);
    if (verenid != actor.user.id)
        throw ServiceError(QStringLiteral("Siparişi veren kullanıcı oturumla uyuşmuyor."));
    if (!m_storage.deliveryModeExists(teslim))
        throw ServiceError(QStringLiteral("Teslim şekli bulunamadı: %1").arg(teslim));
    if (!m_storage.cargoTypeExists(kargo))
        throw ServiceError(QStringLiteral("Kargo türü bulunamadı: %1").arg(kargo));
    const bool typeHasCompanies = m_storage.cargoCompanies(kargo)->RecordCount() > 0;
    // Company 0 is accepted only for a cargo type without companies. For example, with type 2
    // having companies and kargoyeni 0, cargoCompanyOfType(0, 2) must succeed or the order is
    // refused.
    if (kargoyeni != 0 || typeHasCompanies) {
        if (!m_storage.cargoCompanyOfType(kargoyeni, kargo))
            throw ServiceError(QStringLiteral("Kargo firması bu kargo türüne ait değil: %1")
                                   .arg(kargoyeni));
    }
    OrderRecord order;
    order.accountId = carino;
    order.userId = actor.user.id;
    order.date = today();
    order.time = nowTime();
    order.deliveryId = teslim;
    order.cargoTypeId = kargo;
    order.cargoCompanyId = kargoyeni;
    order.customerNote = aciklama;
    // The order's lines are not set here; placeOrder receives only the header fields filled in
    // above.
    const int orderId = m_storage.placeOrder(order);
    if (orderId > 0)
        qCInfo(lcService) << "order" << orderId << "saved for account" << carino;
    return orderId > 0;
}
