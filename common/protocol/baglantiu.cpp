/*
 * Kopyala gives each of the three transfer records a field-by-field copy from another record of
 * the same class. It goes through the public setters in the same order as the class's visitFields
 * list.
 */
#include "baglantiu.h"

// Copies all twenty fields, so a field added to visitFields must be added here too, or a copy
// keeps the target's old value. Only this class's own fields change, not its TransferObject part.
void TSonucBilgisi::Kopyala(const TSonucBilgisi &source)
{
    SetBILGISAYARID(source.BILGISAYARID());
    SetSaticiMail(source.SaticiMail());
    SetSirano(source.Sirano());
    SetCariAdi(source.CariAdi());
    SetSIFRE(source.SIFRE());
    SetSaticiNo(source.SaticiNo());
    SetCARINO(source.CARINO());
    SetAKTIF(source.AKTIF());
    SetKullanicimail(source.Kullanicimail());
    SetADI(source.ADI());
    SetSaticiTelefon(source.SaticiTelefon());
    Setcarikod(source.carikod());
    SetVarmi(source.Varmi());
    SetSaticiAdi(source.SaticiAdi());
    SetBilgiSayarAdi(source.BilgiSayarAdi());
    SetDisip(source.Disip());
    SetIcip(source.Icip());
    SetBilgisayarKullanici(source.BilgisayarKullanici());
    SetMusteriTipi(source.MusteriTipi());
    SetVersion(source.Version());
}

// All eight fields, in visitFields order.
void TSiparisDipAyrinti::Kopyala(const TSiparisDipAyrinti &source)
{
    SetSizinMesaj(source.SizinMesaj());
    SetDurumu(source.Durumu());
    SetVeren(source.Veren());
    SetKargo(source.Kargo());
    SetBizimMesaj(source.BizimMesaj());
    SetTeslimCinsi(source.TeslimCinsi());
    SetKargoCinsi(source.KargoCinsi());
    SetSaticiNotu(source.SaticiNotu());
}

// All six counters, in visitFields order.
void TTusSonuclari::Kopyala(const TTusSonuclari &source)
{
    SetAlindi(source.Alindi());
    SetOnaylandi(source.Onaylandi());
    SetParcaliHazirlandi(source.ParcaliHazirlandi());
    SetSevkEdildi(source.SevkEdildi());
    SetHazirlandi(source.Hazirlandi());
    SetGoruldu(source.Goruldu());
}
