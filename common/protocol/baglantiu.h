/*
 * Declares three TransferObject records whose fields are written and read by name. Each class
 * sends both writeFields and readFields into one static visitFields template. Writing and reading
 * therefore visit the same names in the same order and cannot drift apart. The getters and setters
 * are plain accessors over the F-prefixed members, and Kopyala copies them one by one. A new field
 * needs a member, its accessors, a line in visitFields and a line in Kopyala.
 */
#pragma once

// Records of the session and of orders that travel as objects between client and server.
// Field names (with their leading "F") and their order are part of the messages.

#include "transferobject.h"

// The session record: who works, for which customer account, from which machine.
class TSonucBilgisi : public TransferObject
{
public:
    // A fixed string, not derived from the C++ class name, so renaming the class leaves it
    // unchanged.
    QString typeName() const override { return QStringLiteral("baglantiu.TSonucBilgisi"); }
    // Overwrites every field of this record with the source's; it is not an assignment operator,
    // so TransferObject's own state is not touched.
    void Kopyala(const TSonucBilgisi &source);

    int Sirano() const { return FSirano; }
    void SetSirano(int value) { FSirano = value; }
    QString BILGISAYARID() const { return FBILGISAYARID; }
    void SetBILGISAYARID(const QString &value) { FBILGISAYARID = value; }
    QString ADI() const { return FADI; }
    void SetADI(const QString &value) { FADI = value; }
    QString SIFRE() const { return FSIFRE; }
    void SetSIFRE(const QString &value) { FSIFRE = value; }
    int CARINO() const { return FCARINO; }
    void SetCARINO(int value) { FCARINO = value; }
    int AKTIF() const { return FAKTIF; }
    void SetAKTIF(int value) { FAKTIF = value; }
    QString Kullanicimail() const { return FKullanicimail; }
    void SetKullanicimail(const QString &value) { FKullanicimail = value; }
    QString carikod() const { return Fcarikod; }
    void Setcarikod(const QString &value) { Fcarikod = value; }
    QString CariAdi() const { return FCariAdi; }
    void SetCariAdi(const QString &value) { FCariAdi = value; }
    int SaticiNo() const { return FSaticiNo; }
    void SetSaticiNo(int value) { FSaticiNo = value; }
    QString SaticiTelefon() const { return FSaticiTelefon; }
    void SetSaticiTelefon(const QString &value) { FSaticiTelefon = value; }
    QString SaticiMail() const { return FSaticiMail; }
    void SetSaticiMail(const QString &value) { FSaticiMail = value; }
    bool Varmi() const { return FVarmi; }
    void SetVarmi(bool value) { FVarmi = value; }
    QString SaticiAdi() const { return FSaticiAdi; }
    void SetSaticiAdi(const QString &value) { FSaticiAdi = value; }
    QString BilgiSayarAdi() const { return FBilgiSayarAdi; }
    void SetBilgiSayarAdi(const QString &value) { FBilgiSayarAdi = value; }
    QString Disip() const { return FDisip; }
    void SetDisip(const QString &value) { FDisip = value; }
    QString Icip() const { return FIcip; }
    void SetIcip(const QString &value) { FIcip = value; }
    QString BilgisayarKullanici() const { return FBilgisayarKullanici; }
    void SetBilgisayarKullanici(const QString &value) { FBilgisayarKullanici = value; }
    int MusteriTipi() const { return FMusteriTipi; }
    void SetMusteriTipi(int value) { FMusteriTipi = value; }
    int Version() const { return FVersion; }
    void SetVersion(int value) { FVersion = value; }

protected:
    // In a const method `*this` is const, so visitFields is instantiated with a const Self and
    // only reads the members into the writer.
    void writeFields(FieldWriter &w) const override { visitFields(*this, w); }
    // Here Self is non-const and V is the const FieldReader, so the same list of calls lets the
    // reader assign into each member.
    void readFields(const FieldReader &r) override { visitFields(*this, r); }

private:
    // One template for both directions: `v` is called with each wire name and a reference to the
    // member. The call order is the field order the writer and reader see, and a name string that
    // does not match the member name would still compile.
    template <typename Self, typename V> static void visitFields(Self &s, V &v)
    {
        // The wire name is the member name itself, leading F included; keep the two in step when
        // renaming.
        v("FBILGISAYARID", s.FBILGISAYARID);
        v("FSaticiMail", s.FSaticiMail);
        v("FSirano", s.FSirano);
        v("FCariAdi", s.FCariAdi);
        v("FSIFRE", s.FSIFRE);
        v("FSaticiNo", s.FSaticiNo);
        v("FCARINO", s.FCARINO);
        v("FAKTIF", s.FAKTIF);
        v("FKullanicimail", s.FKullanicimail);
        v("FADI", s.FADI);
        v("FSaticiTelefon", s.FSaticiTelefon);
        v("Fcarikod", s.Fcarikod);
        v("FVarmi", s.FVarmi);
        v("FSaticiAdi", s.FSaticiAdi);
        v("FBilgiSayarAdi", s.FBilgiSayarAdi);
        v("FDisip", s.FDisip);
        v("FIcip", s.FIcip);
        v("FBilgisayarKullanici", s.FBilgisayarKullanici);
        v("FMusteriTipi", s.FMusteriTipi);
        v("FVersion", s.FVersion);
    }

    // Strings start empty and integers at zero unless stated, so a record that is never filled is
    // written with those values.
    QString FBILGISAYARID;
    QString FSaticiMail;
    int FSirano = 0;
    QString FCariAdi;
    QString FSIFRE;
    int FSaticiNo = 0;
    int FCARINO = 0;
    int FAKTIF = 0;
    QString FKullanicimail;
    QString FADI;
    QString FSaticiTelefon;
    QString Fcarikod;
    // The only bool in the record; the visitor's handling of bool is what puts it on the wire.
    bool FVarmi = false;
    QString FSaticiAdi;
    QString FBilgiSayarAdi;
    QString FDisip;
    QString FIcip;
    QString FBilgisayarKullanici;
    // Starts at 1 rather than 0, so a fresh record sends 1 unless a setter changes it.
    int FMusteriTipi = 1;
    // Also starts at 1, like FMusteriTipi.
    int FVersion = 1;
};

// The footer of one order.
class TSiparisDipAyrinti : public TransferObject
{
public:
    // A fixed string in the same unit-qualified form as the other two records.
    QString typeName() const override { return QStringLiteral("baglantiu.TSiparisDipAyrinti"); }
    void Kopyala(const TSiparisDipAyrinti &source);

    QString SizinMesaj() const { return FSizinMesaj; }
    void SetSizinMesaj(const QString &value) { FSizinMesaj = value; }
    QString Durumu() const { return FDurumu; }
    void SetDurumu(const QString &value) { FDurumu = value; }
    QString Veren() const { return FVeren; }
    void SetVeren(const QString &value) { FVeren = value; }
    QString Kargo() const { return FKargo; }
    void SetKargo(const QString &value) { FKargo = value; }
    QString BizimMesaj() const { return FBizimMesaj; }
    void SetBizimMesaj(const QString &value) { FBizimMesaj = value; }
    QString TeslimCinsi() const { return FTeslimCinsi; }
    void SetTeslimCinsi(const QString &value) { FTeslimCinsi = value; }
    QString KargoCinsi() const { return FKargoCinsi; }
    void SetKargoCinsi(const QString &value) { FKargoCinsi = value; }
    QString SaticiNotu() const { return FSaticiNotu; }
    void SetSaticiNotu(const QString &value) { FSaticiNotu = value; }

protected:
    // The same const/non-const split as in TSonucBilgisi: one visitFields list serves writing and
    // reading.
    void writeFields(FieldWriter &w) const override { visitFields(*this, w); }
    void readFields(const FieldReader &r) override { visitFields(*this, r); }

private:
    // Eight string fields; their order here is their order in the message.
    template <typename Self, typename V> static void visitFields(Self &s, V &v)
    {
        v("FSizinMesaj", s.FSizinMesaj);
        v("FDurumu", s.FDurumu);
        v("FVeren", s.FVeren);
        v("FKargo", s.FKargo);
        v("FBizimMesaj", s.FBizimMesaj);
        v("FTeslimCinsi", s.FTeslimCinsi);
        v("FKargoCinsi", s.FKargoCinsi);
        v("FSaticiNotu", s.FSaticiNotu);
    }

    // All start empty.
    QString FSizinMesaj;
    QString FDurumu;
    QString FVeren;
    QString FKargo;
    QString FBizimMesaj;
    QString FTeslimCinsi;
    QString FKargoCinsi;
    QString FSaticiNotu;
};

// The order-status counters of the customer selection.
class TTusSonuclari : public TransferObject
{
public:
    // A fixed string, like the other records' type names.
    QString typeName() const override { return QStringLiteral("baglantiu.TTusSonuclari"); }
    void Kopyala(const TTusSonuclari &source);

    int Alindi() const { return FAlindi; }
    void SetAlindi(int value) { FAlindi = value; }
    int Onaylandi() const { return FOnaylandi; }
    void SetOnaylandi(int value) { FOnaylandi = value; }
    int ParcaliHazirlandi() const { return FParcaliHazirlandi; }
    void SetParcaliHazirlandi(int value) { FParcaliHazirlandi = value; }
    int SevkEdildi() const { return FSevkEdildi; }
    void SetSevkEdildi(int value) { FSevkEdildi = value; }
    int Hazirlandi() const { return FHazirlandi; }
    void SetHazirlandi(int value) { FHazirlandi = value; }
    int Goruldu() const { return FGoruldu; }
    void SetGoruldu(int value) { FGoruldu = value; }

protected:
    // One visitFields list serves both directions, so the six counters are always read in the
    // order they were written.
    void writeFields(FieldWriter &w) const override { visitFields(*this, w); }
    void readFields(const FieldReader &r) override { visitFields(*this, r); }

private:
    // Six integer counters, in message order.
    template <typename Self, typename V> static void visitFields(Self &s, V &v)
    {
        v("FAlindi", s.FAlindi);
        v("FOnaylandi", s.FOnaylandi);
        v("FParcaliHazirlandi", s.FParcaliHazirlandi);
        v("FSevkEdildi", s.FSevkEdildi);
        v("FHazirlandi", s.FHazirlandi);
        v("FGoruldu", s.FGoruldu);
    }

    // Every counter starts at zero.
    int FAlindi = 0;
    int FOnaylandi = 0;
    int FParcaliHazirlandi = 0;
    int FSevkEdildi = 0;
    int FHazirlandi = 0;
    int FGoruldu = 0;
};
