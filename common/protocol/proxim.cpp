/*
 * Implements the client proxy. Each public method fetches a per-name prepared command, writes its
 * inputs into parameter slots starting at 0, runs ExecuteUpdate, then reads outputs from the slots
 * right after the inputs. The private helpers hold the ownership logic: bindObject marshals object
 * arguments, and objectResult, readerResult and streamResult turn output slots into heap results.
 * Those results go through keep, which leaves them with the command or hands them to the caller
 * depending on FInstanceOwner. Commands are created lazily and cached in m_commands, so only the
 * first call of a method pays for Prepare.
 */
#include "proxim.h"

#include "dbxconnection.h"
#include "wireerror.h"
#include "wiretable.h"

#include <QBuffer>

// Rejects a null connection at once, so command() can dereference FDBXConnection without a check.
// instanceOwner only selects the mode that bindObject and keep consult.
TServerMethods1Client::TServerMethods1Client(DbxConnection *connection, bool instanceOwner)
    : FDBXConnection(connection)
    , FInstanceOwner(instanceOwner)
{
    if (!FDBXConnection)
        throw InvalidOperation(
            QStringLiteral("Connection cannot be nil.  Make sure the connection has been opened."));
}

TServerMethods1Client::~TServerMethods1Client() = default;

// Returns the cached prepared command for a server method, creating it on first use. operator[]
// inserts an empty slot first, so if CreateCommand, SetText or Prepare throws, the slot stays
// empty and the next call for that name builds the command again. The text is the server class
// name, a dot and the method name: "EchoString" becomes kServerClass followed by ".EchoString".
DbxCommand &TServerMethods1Client::command(const QString &name)
{
    auto &slot = m_commands[name];
    if (!slot) {
        auto c = FDBXConnection->CreateCommand();
        c->SetCommandType(QStringLiteral("DataSnap.ServerMethod"));
        c->SetText(QLatin1String(MethodCatalogue::kServerClass) + QLatin1Char('.') + name);
        c->Prepare();
        slot = std::move(c);
    }
    return *slot;
}

// Marshals an object argument into the given slot; a null object becomes a default WireValue.
void TServerMethods1Client::bindObject(DbxCommand &c, int position, TransferObject *object)
{
    // In instance-owner mode the object is adopted here and deleted when this function returns,
    // after toWire has copied it into the parameter and before the command runs. Because the
    // unique_ptr exists before toWire, the object is deleted even if marshalling throws or
    // ExecuteUpdate later fails. Otherwise owned stays empty and the caller keeps the object.
    std::unique_ptr<TransferObject> owned(FInstanceOwner ? object : nullptr);
    c.Parameters()[position] = object ? object->toWire() : WireValue();
}

// Final ownership step for every heap result. In instance-owner mode the result is passed to the
// command's FreeOnExecute, and the pointer it returns goes to the caller. Otherwise ownership is
// released to the caller, who must delete it.
template <typename T> T *TServerMethods1Client::keep(DbxCommand &c, std::unique_ptr<T> result)
{
    if (FInstanceOwner)
        return c.FreeOnExecute(std::move(result));
    return result.release();
}

// Reads a transfer object from an output slot and requires it to be a T; a nil slot yields nullptr
// without calling fromWire.
template <typename T> T *TServerMethods1Client::objectResult(DbxCommand &c, int position)
{
    const WireValue &v = c.Parameters()[position];
    if (v.isNull())
        return nullptr;
    auto object = TransferObject::fromWire(v.toObject());
    // typed and object briefly own the same pointer. On a failed cast typed is null, and the throw
    // unwinds object, which frees the wrong-class instance; the message carries the wire type
    // name.
    std::unique_ptr<T> typed(dynamic_cast<T *>(object.get()));
    if (!typed)
        throw ProtocolError(QStringLiteral("Unexpected class %1").arg(v.toObject().type));
    // Drops object's claim only once the cast has succeeded, so exactly one owner remains when
    // typed is handed to keep.
    object.release();
    return keep(c, std::move(typed));
}

// Gives shared access to the table in a slot, or an empty pointer for nil; the
// DataPacket-returning methods wrap this pointer as it is, empty included.
std::shared_ptr<const WireTable> TServerMethods1Client::tableOrNull(DbxCommand &c, int position)
{
    const WireValue &v = c.Parameters()[position];
    return v.isNull() ? nullptr : v.toTable();
}

// Wraps a returned table in a heap DbxReader that shares the table; a nil slot yields nullptr and
// no reader is created or kept.
DbxReader *TServerMethods1Client::readerResult(DbxCommand &c, int position)
{
    auto table = tableOrNull(c, position);
    if (!table)
        return nullptr;
    return keep(c, std::make_unique<DbxReader>(std::move(table)));
}

// Copies the returned bytes into an in-memory QBuffer opened read-only, so the caller reads from
// position 0 with no further server traffic; a nil slot yields nullptr.
QIODevice *TServerMethods1Client::streamResult(DbxCommand &c, int position)
{
    const WireValue &v = c.Parameters()[position];
    if (v.isNull())
        return nullptr;
    auto stream = std::make_unique<QBuffer>();
    stream->setData(v.toBytes());
    stream->open(QIODevice::ReadOnly);
    // Converting to unique_ptr<QIODevice> makes keep return QIODevice*, the type the public
    // methods declare.
    return keep(c, std::unique_ptr<QIODevice>(std::move(stream)));
}

// Input in slot 0, result string in slot 1. Every method below uses the same layout: inputs in
// declared order from slot 0, with outputs in the slots after the last input.
QString TServerMethods1Client::EchoString(const QString &Value)
{
    DbxCommand &c = command(QStringLiteral("EchoString"));
    c.Parameters()[0] = WireValue(Value);
    c.ExecuteUpdate();
    return c.Parameters()[1].toString();
}

QString TServerMethods1Client::ReverseString(const QString &Value)
{
    DbxCommand &c = command(QStringLiteral("ReverseString"));
    c.Parameters()[0] = WireValue(Value);
    c.ExecuteUpdate();
    return c.Parameters()[1].toString();
}

// Returns the slot 1 object through objectResult, or nullptr when the server sends nil; callers
// needing a non-null answer can pass the result to answerOf.
TSonucBilgisi *TServerMethods1Client::BuyukGetir(const QString &idsi)
{
    DbxCommand &c = command(QStringLiteral("BuyukGetir"));
    c.Parameters()[0] = WireValue(idsi);
    c.ExecuteUpdate();
    return objectResult<TSonucBilgisi>(c, 1);
}

// bilgi goes through bindObject, so in instance-owner mode it is already deleted when
// ExecuteUpdate runs.
DataPacket TServerMethods1Client::StokAraGetir(const QString &kod, TSonucBilgisi *bilgi)
{
    DbxCommand &c = command(QStringLiteral("StokAraGetir"));
    c.Parameters()[0] = WireValue(kod);
    bindObject(c, 1, bilgi);
    c.ExecuteUpdate();
    // The slot 2 table is returned as a DataPacket value rather than through keep, so
    // FInstanceOwner does not affect it.
    return DataPacket(tableOrNull(c, 2));
}

// The size in slot 1 is written to boy before the stream in slot 2 is built. boy is assigned even
// when the stream slot is nil and nullptr comes back.
QIODevice *TServerMethods1Client::ResimVer5(int stokno, qint64 &boy)
{
    DbxCommand &c = command(QStringLiteral("ResimVer5"));
    c.Parameters()[0] = WireValue(stokno);
    c.ExecuteUpdate();
    boy = c.Parameters()[1].toInteger();
    return streamResult(c, 2);
}

// Fourteen inputs fill slots 0 to 13 in declared order, and slot 14 holds the integer result,
// converted with int().
int TServerMethods1Client::SepetEkle2(TSonucBilgisi *bilgim, int carino, int stokno,
    const QString &barkod, const QString &stokadi, double miktar, double kdv, double fiyat,
    double ind1, int verenid, int k, double ind2, double ind3, double ind4)
{
    DbxCommand &c = command(QStringLiteral("SepetEkle2"));
    bindObject(c, 0, bilgim);
    c.Parameters()[1] = WireValue(carino);
    c.Parameters()[2] = WireValue(stokno);
    c.Parameters()[3] = WireValue(barkod);
    c.Parameters()[4] = WireValue(stokadi);
    c.Parameters()[5] = WireValue(miktar);
    c.Parameters()[6] = WireValue(kdv);
    c.Parameters()[7] = WireValue(fiyat);
    c.Parameters()[8] = WireValue(ind1);
    c.Parameters()[9] = WireValue(verenid);
    c.Parameters()[10] = WireValue(k);
    c.Parameters()[11] = WireValue(ind2);
    c.Parameters()[12] = WireValue(ind3);
    c.Parameters()[13] = WireValue(ind4);
    c.ExecuteUpdate();
    return int(c.Parameters()[14].toInteger());
}

// Same layout as SepetEkle2, except that slot 10 carries _sepetsirano where SepetEkle2 sends k.
int TServerMethods1Client::SepetGuncelle2(TSonucBilgisi *bilgim, int carino, int stokno,
    const QString &barkod, const QString &stokadi, double miktar, double kdv, double fiyat,
    double ind1, int verenid, int _sepetsirano, double ind2, double ind3, double ind4)
{
    DbxCommand &c = command(QStringLiteral("SepetGuncelle2"));
    bindObject(c, 0, bilgim);
    c.Parameters()[1] = WireValue(carino);
    c.Parameters()[2] = WireValue(stokno);
    c.Parameters()[3] = WireValue(barkod);
    c.Parameters()[4] = WireValue(stokadi);
    c.Parameters()[5] = WireValue(miktar);
    c.Parameters()[6] = WireValue(kdv);
    c.Parameters()[7] = WireValue(fiyat);
    c.Parameters()[8] = WireValue(ind1);
    c.Parameters()[9] = WireValue(verenid);
    c.Parameters()[10] = WireValue(_sepetsirano);
    c.Parameters()[11] = WireValue(ind2);
    c.Parameters()[12] = WireValue(ind3);
    c.Parameters()[13] = WireValue(ind4);
    c.ExecuteUpdate();
    return int(c.Parameters()[14].toInteger());
}

// carino in slot 0; the slot 1 table is returned by value.
DataPacket TServerMethods1Client::YenilerVer2(int carino)
{
    DbxCommand &c = command(QStringLiteral("YenilerVer2"));
    c.Parameters()[0] = WireValue(carino);
    c.ExecuteUpdate();
    return DataPacket(tableOrNull(c, 1));
}

// Two inputs, so the table is read from slot 2.
DataPacket TServerMethods1Client::KampanyaliVer2(int cario, int satici)
{
    DbxCommand &c = command(QStringLiteral("KampanyaliVer2"));
    c.Parameters()[0] = WireValue(cario);
    c.Parameters()[1] = WireValue(satici);
    c.ExecuteUpdate();
    return DataPacket(tableOrNull(c, 2));
}

// No inputs, so the result object is in slot 0.
TAcilisEkranlariki *TServerMethods1Client::AcilisEkranlarVer2()
{
    DbxCommand &c = command(QStringLiteral("AcilisEkranlarVer2"));
    c.ExecuteUpdate();
    return objectResult<TAcilisEkranlariki>(c, 0);
}

// The bound object is in slot 0, and the slot 1 table comes back as a DbxReader through
// readerResult and keep.
DbxReader *TServerMethods1Client::BalonGetir(TSonucBilgisi *bil)
{
    DbxCommand &c = command(QStringLiteral("BalonGetir"));
    bindObject(c, 0, bil);
    c.ExecuteUpdate();
    return readerResult(c, 1);
}

// Result-only method: the string is in slot 0.
QString TServerMethods1Client::KayanYaziGetir()
{
    DbxCommand &c = command(QStringLiteral("KayanYaziGetir"));
    c.ExecuteUpdate();
    return c.Parameters()[0].toString();
}

// BannerResimVer, BannerResimVer2 and BannerResimVer3 differ only in the server method name. Each
// has its own cached command and so its own kept stream.
QIODevice *TServerMethods1Client::BannerResimVer(qint64 &size)
{
    DbxCommand &c = command(QStringLiteral("BannerResimVer"));
    c.ExecuteUpdate();
    size = c.Parameters()[0].toInteger();
    return streamResult(c, 1);
}

QIODevice *TServerMethods1Client::BannerResimVer2(qint64 &size)
{
    DbxCommand &c = command(QStringLiteral("BannerResimVer2"));
    c.ExecuteUpdate();
    size = c.Parameters()[0].toInteger();
    return streamResult(c, 1);
}

QIODevice *TServerMethods1Client::BannerResimVer3(qint64 &size)
{
    DbxCommand &c = command(QStringLiteral("BannerResimVer3"));
    c.ExecuteUpdate();
    size = c.Parameters()[0].toInteger();
    return streamResult(c, 1);
}

// No inputs; the count is read from slot 0.
int TServerMethods1Client::AcilisReklamAdet()
{
    DbxCommand &c = command(QStringLiteral("AcilisReklamAdet"));
    c.ExecuteUpdate();
    return int(c.Parameters()[0].toInteger());
}

// sira in slot 0; the slot 1 object must be a TAcilisEkran, otherwise ProtocolError is thrown.
TAcilisEkran *TServerMethods1Client::AcilisREklamVer(int sira)
{
    DbxCommand &c = command(QStringLiteral("AcilisREklamVer"));
    c.Parameters()[0] = WireValue(sira);
    c.ExecuteUpdate();
    return objectResult<TAcilisEkran>(c, 1);
}

DataPacket TServerMethods1Client::SepetVer2(int carino)
{
    DbxCommand &c = command(QStringLiteral("SepetVer2"));
    c.Parameters()[0] = WireValue(carino);
    c.ExecuteUpdate();
    return DataPacket(tableOrNull(c, 1));
}

// carino in slot 0, string result from slot 1.
QString TServerMethods1Client::CariVadeGunGecmismiBul(int carino)
{
    DbxCommand &c = command(QStringLiteral("CariVadeGunGecmismiBul"));
    c.Parameters()[0] = WireValue(carino);
    c.ExecuteUpdate();
    return c.Parameters()[1].toString();
}

// bilgi in slot 0 through bindObject, then satirno and aciklamam, with the int result in slot 3.
int TServerMethods1Client::SepetSatirSil(
    TSonucBilgisi *bilgi, int satirno, const QString &aciklamam)
{
    DbxCommand &c = command(QStringLiteral("SepetSatirSil"));
    bindObject(c, 0, bilgi);
    c.Parameters()[1] = WireValue(satirno);
    c.Parameters()[2] = WireValue(aciklamam);
    c.ExecuteUpdate();
    return int(c.Parameters()[3].toInteger());
}

int TServerMethods1Client::SepetHepsiniSil(TSonucBilgisi *bilgi)
{
    DbxCommand &c = command(QStringLiteral("SepetHepsiniSil"));
    bindObject(c, 0, bilgi);
    c.ExecuteUpdate();
    return int(c.Parameters()[1].toInteger());
}

// Nothing is read back, so only an exception signals failure.
void TServerMethods1Client::SepetSecimGuncelle(int sirano, int secim)
{
    DbxCommand &c = command(QStringLiteral("SepetSecimGuncelle"));
    c.Parameters()[0] = WireValue(sirano);
    c.Parameters()[1] = WireValue(secim);
    c.ExecuteUpdate();
}

// No inputs, so the reader wraps the slot 0 table; KargoVer below has the same shape.
DbxReader *TServerMethods1Client::TeslimVer()
{
    DbxCommand &c = command(QStringLiteral("TeslimVer"));
    c.ExecuteUpdate();
    return readerResult(c, 0);
}

DbxReader *TServerMethods1Client::KargoVer()
{
    DbxCommand &c = command(QStringLiteral("KargoVer"));
    c.ExecuteUpdate();
    return readerResult(c, 0);
}

// gn in slot 0, reader from slot 1.
DbxReader *TServerMethods1Client::KargolarVer(int gn)
{
    DbxCommand &c = command(QStringLiteral("KargolarVer"));
    c.Parameters()[0] = WireValue(gn);
    c.ExecuteUpdate();
    return readerResult(c, 1);
}

// Seven inputs in slots 0 to 6; slot 7 is read as a bool.
bool TServerMethods1Client::SiparisKaydet(TSonucBilgisi *BB, int _carino, int _teslim, int _kargo,
    const QString &_aciklama, int _verenid, int _kargoyeni)
{
    DbxCommand &c = command(QStringLiteral("SiparisKaydet"));
    bindObject(c, 0, BB);
    c.Parameters()[1] = WireValue(_carino);
    c.Parameters()[2] = WireValue(_teslim);
    c.Parameters()[3] = WireValue(_kargo);
    c.Parameters()[4] = WireValue(_aciklama);
    c.Parameters()[5] = WireValue(_verenid);
    c.Parameters()[6] = WireValue(_kargoyeni);
    c.ExecuteUpdate();
    return c.Parameters()[7].toBool();
}

DbxReader *TServerMethods1Client::OncekiSiparisler(int carino)
{
    DbxCommand &c = command(QStringLiteral("OncekiSiparisler"));
    c.Parameters()[0] = WireValue(carino);
    c.ExecuteUpdate();
    return readerResult(c, 1);
}

DbxReader *TServerMethods1Client::SiparisAyrintisi2(int carino, int idnosu)
{
    DbxCommand &c = command(QStringLiteral("SiparisAyrintisi2"));
    c.Parameters()[0] = WireValue(carino);
    c.Parameters()[1] = WireValue(idnosu);
    c.ExecuteUpdate();
    return readerResult(c, 2);
}

// Two inputs, so the object comes from slot 2 and must be a TSiparisDipAyrinti.
TSiparisDipAyrinti *TServerMethods1Client::SiparisAytintisiDip(int carino, int siranosu)
{
    DbxCommand &c = command(QStringLiteral("SiparisAytintisiDip"));
    c.Parameters()[0] = WireValue(carino);
    c.Parameters()[1] = WireValue(siranosu);
    c.ExecuteUpdate();
    return objectResult<TSiparisDipAyrinti>(c, 2);
}

DbxReader *TServerMethods1Client::BakiyelerVer2(int carino)
{
    DbxCommand &c = command(QStringLiteral("BakiyelerVer2"));
    c.Parameters()[0] = WireValue(carino);
    c.ExecuteUpdate();
    return readerResult(c, 1);
}

// BakiyeDuzenle and BakiyeDegistir share this seven-input layout with the int result in slot 7,
// but each uses its own cached command.
int TServerMethods1Client::BakiyeDuzenle(TSonucBilgisi *k, int stokno, int sepetsirano,
    int siparissirano, double Adet, double Bakiye, const QString &barkod)
{
    DbxCommand &c = command(QStringLiteral("BakiyeDuzenle"));
    bindObject(c, 0, k);
    c.Parameters()[1] = WireValue(stokno);
    c.Parameters()[2] = WireValue(sepetsirano);
    c.Parameters()[3] = WireValue(siparissirano);
    c.Parameters()[4] = WireValue(Adet);
    c.Parameters()[5] = WireValue(Bakiye);
    c.Parameters()[6] = WireValue(barkod);
    c.ExecuteUpdate();
    return int(c.Parameters()[7].toInteger());
}

int TServerMethods1Client::BakiyeDegistir(TSonucBilgisi *k, int stokno, int sepetsirano,
    int siparissirano, double Adet, double Bakiye, const QString &barkod)
{
    DbxCommand &c = command(QStringLiteral("BakiyeDegistir"));
    bindObject(c, 0, k);
    c.Parameters()[1] = WireValue(stokno);
    c.Parameters()[2] = WireValue(sepetsirano);
    c.Parameters()[3] = WireValue(siparissirano);
    c.Parameters()[4] = WireValue(Adet);
    c.Parameters()[5] = WireValue(Bakiye);
    c.Parameters()[6] = WireValue(barkod);
    c.ExecuteUpdate();
    return int(c.Parameters()[7].toInteger());
}

// Adds fiyat and ind in slots 7 and 8, which moves the result to slot 9.
int TServerMethods1Client::BakiyeFiyatDegistir(TSonucBilgisi *k, int stokno, int sepetsirano,
    int siparissirano, double Adet, double Bakiye, const QString &barkod, double fiyat, double ind)
{
    DbxCommand &c = command(QStringLiteral("BakiyeFiyatDegistir"));
    bindObject(c, 0, k);
    c.Parameters()[1] = WireValue(stokno);
    c.Parameters()[2] = WireValue(sepetsirano);
    c.Parameters()[3] = WireValue(siparissirano);
    c.Parameters()[4] = WireValue(Adet);
    c.Parameters()[5] = WireValue(Bakiye);
    c.Parameters()[6] = WireValue(barkod);
    c.Parameters()[7] = WireValue(fiyat);
    c.Parameters()[8] = WireValue(ind);
    c.ExecuteUpdate();
    return int(c.Parameters()[9].toInteger());
}

DbxReader *TServerMethods1Client::TumSiparislerVer(int carino, int stokno)
{
    DbxCommand &c = command(QStringLiteral("TumSiparislerVer"));
    c.Parameters()[0] = WireValue(carino);
    c.Parameters()[1] = WireValue(stokno);
    c.ExecuteUpdate();
    return readerResult(c, 2);
}

// Returned as a DataPacket value, unlike TumSiparislerVer above, which has the same slot layout
// but returns a kept reader.
DataPacket TServerMethods1Client::StokHareketVer(int carino, int stokno)
{
    DbxCommand &c = command(QStringLiteral("StokHareketVer"));
    c.Parameters()[0] = WireValue(carino);
    c.Parameters()[1] = WireValue(stokno);
    c.ExecuteUpdate();
    return DataPacket(tableOrNull(c, 2));
}

DbxReader *TServerMethods1Client::CariEkstreVer(int carino)
{
    DbxCommand &c = command(QStringLiteral("CariEkstreVer"));
    c.Parameters()[0] = WireValue(carino);
    c.ExecuteUpdate();
    return readerResult(c, 1);
}

DbxReader *TServerMethods1Client::FaturaGetir(int carino, int idnosu)
{
    DbxCommand &c = command(QStringLiteral("FaturaGetir"));
    c.Parameters()[0] = WireValue(carino);
    c.Parameters()[1] = WireValue(idnosu);
    c.ExecuteUpdate();
    return readerResult(c, 2);
}

DbxReader *TServerMethods1Client::FaturaAltGetir(int idnosu)
{
    DbxCommand &c = command(QStringLiteral("FaturaAltGetir"));
    c.Parameters()[0] = WireValue(idnosu);
    c.ExecuteUpdate();
    return readerResult(c, 1);
}

DbxReader *TServerMethods1Client::Tahsilat(int idnosu)
{
    DbxCommand &c = command(QStringLiteral("Tahsilat"));
    c.Parameters()[0] = WireValue(idnosu);
    c.ExecuteUpdate();
    return readerResult(c, 1);
}

// idnosu in slot 0, int result from slot 1.
int TServerMethods1Client::SanalposSiranoVer(int idnosu)
{
    DbxCommand &c = command(QStringLiteral("SanalposSiranoVer"));
    c.Parameters()[0] = WireValue(idnosu);
    c.ExecuteUpdate();
    return int(c.Parameters()[1].toInteger());
}

// Same shape as ResimVer5: slot 1 goes into boy, and the stream comes from slot 2.
QIODevice *TServerMethods1Client::SAnalPosPdfVer(int sirano, qint64 &boy)
{
    DbxCommand &c = command(QStringLiteral("SAnalPosPdfVer"));
    c.Parameters()[0] = WireValue(sirano);
    c.ExecuteUpdate();
    boy = c.Parameters()[1].toInteger();
    return streamResult(c, 2);
}

QString TServerMethods1Client::CariDurumVer(int carino)
{
    DbxCommand &c = command(QStringLiteral("CariDurumVer"));
    c.Parameters()[0] = WireValue(carino);
    c.ExecuteUpdate();
    return c.Parameters()[1].toString();
}

// The two doubles go in slots 1 and 2 after the bound object, and the reader comes from slot 3;
// RaporEnCokSatilanStoklar below is laid out the same way.
DbxReader *TServerMethods1Client::RaporAlinanSiparisler(
    TSonucBilgisi *bilgi, double tarih1, double tarih2)
{
    DbxCommand &c = command(QStringLiteral("RaporAlinanSiparisler"));
    bindObject(c, 0, bilgi);
    c.Parameters()[1] = WireValue(tarih1);
    c.Parameters()[2] = WireValue(tarih2);
    c.ExecuteUpdate();
    return readerResult(c, 3);
}

DbxReader *TServerMethods1Client::RaporEnCokSatilanStoklar(
    TSonucBilgisi *bilgi, double tarih1, double tarih2)
{
    DbxCommand &c = command(QStringLiteral("RaporEnCokSatilanStoklar"));
    bindObject(c, 0, bilgi);
    c.Parameters()[1] = WireValue(tarih1);
    c.Parameters()[2] = WireValue(tarih2);
    c.ExecuteUpdate();
    return readerResult(c, 3);
}

// Seven inputs in slots 0 to 6, slot 7 copied into size, and the stream built from slot 8.
QIODevice *TServerMethods1Client::RaporGetir(int raporno, int bolum, int idno, int carino,
    const QString &saticiadi, double tarih1, double tarih2, qint64 &size)
{
    DbxCommand &c = command(QStringLiteral("RaporGetir"));
    c.Parameters()[0] = WireValue(raporno);
    c.Parameters()[1] = WireValue(bolum);
    c.Parameters()[2] = WireValue(idno);
    c.Parameters()[3] = WireValue(carino);
    c.Parameters()[4] = WireValue(saticiadi);
    c.Parameters()[5] = WireValue(tarih1);
    c.Parameters()[6] = WireValue(tarih2);
    c.ExecuteUpdate();
    size = c.Parameters()[7].toInteger();
    return streamResult(c, 8);
}

// Bound object in slot 0, aranan in slot 1, reader from slot 2; CariSepetVer below matches with n
// in slot 1.
DbxReader *TServerMethods1Client::CariAra(TSonucBilgisi *bil, const QString &aranan)
{
    DbxCommand &c = command(QStringLiteral("CariAra"));
    bindObject(c, 0, bil);
    c.Parameters()[1] = WireValue(aranan);
    c.ExecuteUpdate();
    return readerResult(c, 2);
}

DbxReader *TServerMethods1Client::CariSepetVer(TSonucBilgisi *bil, int n)
{
    DbxCommand &c = command(QStringLiteral("CariSepetVer"));
    bindObject(c, 0, bil);
    c.Parameters()[1] = WireValue(n);
    c.ExecuteUpdate();
    return readerResult(c, 2);
}

// Bound object in slot 0, count from slot 1.
int TServerMethods1Client::SepetSayisi(TSonucBilgisi *bil)
{
    DbxCommand &c = command(QStringLiteral("SepetSayisi"));
    bindObject(c, 0, bil);
    c.ExecuteUpdate();
    return int(c.Parameters()[1].toInteger());
}

// The slot 1 object must be a TTusSonuclari; a wrong class raises ProtocolError and nothing is
// kept.
TTusSonuclari *TServerMethods1Client::TusSonuclariVer(TSonucBilgisi *bil)
{
    DbxCommand &c = command(QStringLiteral("TusSonuclariVer"));
    bindObject(c, 0, bil);
    c.ExecuteUpdate();
    return objectResult<TTusSonuclari>(c, 1);
}

// Two inputs, so the object result is in slot 2.
TMobilCariBilgisi *TServerMethods1Client::MobilCariBilgisiGetir(int sirano, const QString &_idsi)
{
    DbxCommand &c = command(QStringLiteral("MobilCariBilgisiGetir"));
    c.Parameters()[0] = WireValue(sirano);
    c.Parameters()[1] = WireValue(_idsi);
    c.ExecuteUpdate();
    return objectResult<TMobilCariBilgisi>(c, 2);
}

// Sixteen string inputs in slots 0 to 15 and the int result in slot 16.
int TServerMethods1Client::MailGonserCari(const QString &idsi, const QString &baslik,
    const QString &firmaadi, const QString &adres1, const QString &adres2, const QString &ilce,
    const QString &sehir, const QString &telefon, const QString &fax, const QString &vd,
    const QString &vn, const QString &yetkili, const QString &kullaniciadi, const QString &sifre,
    const QString &mail, const QString &kargoambar)
{
    DbxCommand &c = command(QStringLiteral("MailGonserCari"));
    c.Parameters()[0] = WireValue(idsi);
    c.Parameters()[1] = WireValue(baslik);
    c.Parameters()[2] = WireValue(firmaadi);
    c.Parameters()[3] = WireValue(adres1);
    c.Parameters()[4] = WireValue(adres2);
    c.Parameters()[5] = WireValue(ilce);
    c.Parameters()[6] = WireValue(sehir);
    c.Parameters()[7] = WireValue(telefon);
    c.Parameters()[8] = WireValue(fax);
    c.Parameters()[9] = WireValue(vd);
    c.Parameters()[10] = WireValue(vn);
    c.Parameters()[11] = WireValue(yetkili);
    c.Parameters()[12] = WireValue(kullaniciadi);
    c.Parameters()[13] = WireValue(sifre);
    c.Parameters()[14] = WireValue(mail);
    c.Parameters()[15] = WireValue(kargoambar);
    c.ExecuteUpdate();
    return int(c.Parameters()[16].toInteger());
}

// Same as MailGonserCari plus konu in slot 16, which moves the result to slot 17.
int TServerMethods1Client::MailGonserCariNormal(const QString &idsi, const QString &baslik,
    const QString &firmaadi, const QString &adres1, const QString &adres2, const QString &ilce,
    const QString &sehir, const QString &telefon, const QString &fax, const QString &vd,
    const QString &vn, const QString &yetkili, const QString &kullaniciadi, const QString &sifre,
    const QString &mail, const QString &kargoambar, const QString &konu)
{
    DbxCommand &c = command(QStringLiteral("MailGonserCariNormal"));
    c.Parameters()[0] = WireValue(idsi);
    c.Parameters()[1] = WireValue(baslik);
    c.Parameters()[2] = WireValue(firmaadi);
    c.Parameters()[3] = WireValue(adres1);
    c.Parameters()[4] = WireValue(adres2);
    c.Parameters()[5] = WireValue(ilce);
    c.Parameters()[6] = WireValue(sehir);
    c.Parameters()[7] = WireValue(telefon);
    c.Parameters()[8] = WireValue(fax);
    c.Parameters()[9] = WireValue(vd);
    c.Parameters()[10] = WireValue(vn);
    c.Parameters()[11] = WireValue(yetkili);
    c.Parameters()[12] = WireValue(kullaniciadi);
    c.Parameters()[13] = WireValue(sifre);
    c.Parameters()[14] = WireValue(mail);
    c.Parameters()[15] = WireValue(kargoambar);
    c.Parameters()[16] = WireValue(konu);
    c.ExecuteUpdate();
    return int(c.Parameters()[17].toInteger());
}
