/*
 * Sets up the new-items tab on ItemListTab. The base receives the form's syeniler page, cxGrid6
 * grid, YENILER dataset, gifyeniler indicator and the caption title "Yeni Stoklar". Loading and
 * the count caption live in the base. This file declares the columns, supplies the server call
 * through fetch, and sends double-clicked rows to the line editor.
 */
#include "newitemstab.h"

#include "basketlineeditor.h"
#include "datagrid.h"
#include "datapacket.h"
#include "proxim.h"
#include "unit1.h"

NewItemsTab::NewItemsTab(TForm1 &form)
    : ItemListTab(form, form.syeniler, form.cxGrid6, form.YENILER, form.gifyeniler,
                  QStringLiteral("Yeni Stoklar"))
{
    declareColumns();
    connect(m_form.cxGrid6, &DataGrid::recordDoubleClicked, this,
            &NewItemsTab::cxGridDBTableView5DblClick);
}

void NewItemsTab::declareColumns()
{
    // Same shared setup as the campaign tab, here with 13-pixel Tahoma.
    setUpGrid(13, QStringLiteral("Tahoma"));
    DataGrid &g = *m_form.cxGrid6;
    g.addColumns({
        {"OEM1", "Oem1", 2, false, true},
        {"OEM2", "Oem2", 2, false, true},
        {"OEM3", "Oem3", 2, false, true},
        {"BARKOD", "Barkod", 2, true, true},
        {"ADI", "Açıklama", 3, true, true},
        {"OEM4", "Oem4", 2, false, true},
        {"STOK_STOKNO", "", 1, false, false},
        {"FINISHKOD", "Finish Kod", 2, true, true},
        {"URETICIKODU", "Üretici Kod", 2, false, true},
        {"BARKOD_BARKODNO", "", 1, false, false},
        {"DIGERADI", "Diğer Adı", 3, false, true},
        {"DPKOD", "", 2, false, false},
        {"OEMNO", "Oem No", 2, false, true},
        {"BIRIM", "Birim", 1, true, true},
        {"MARKA", "Marka", 2, true, true},
        {"MODEL", "Model", 2, true, true},
        {"ANAGRUP", "Ana Grup", 2, false, true},
        {"OZELKOD", "Özel Kod", 2, false, true},
        {"KALAN", "Kalan", 1, false, false},
        {"PKOD", "", 1, false, false},
        {"KDV", "", 1, false, true},
        {"ALINANSIPARIS", "Alınan Sipariş", 1, false, false},
        {"VERILENSIPARIS", "Verilen Sipariş", 1, false, false},
        {"FIYAT", "Liste Fiyatı2", 2, false, true},
        {"K", "Kampanyalı", 1, true, true},
        {"LISTEFIYAT1", "Liste Fiyatı", 2, true, true},
        {"KAMPFIYAT", "Kampanyalı Fiyatı", 2, true, true},
        {"INDIRIMYAZI", "Indirim Oran", 2, true, true},
        {"INDIRIM", "İndirim Oran", 1, false, false},
        {"NETFIYAT", "Net Fiyatı", 2, true, true},
        {"KDVDAHIL", "KDV Dahil Fiyat", 2, true, true},
    });
    g.column(QStringLiteral("STOK_STOKNO"))->setFocusable(false);
    // Only K gets pictures here; this list has no RESIM, Y or DURUM column, and INDIRIMYAZI is
    // centred as plain text.
    g.column(QStringLiteral("K"))->setImages(campaignImages()).setAlignment(Qt::AlignCenter);
    g.column(QStringLiteral("INDIRIMYAZI"))->setAlignment(Qt::AlignCenter);
    // The footer counts rows over OEM1, as the campaign tab does.
    g.addSummary(SummaryKind::Count, QStringLiteral("OEM1"));
}

DataPacket NewItemsTab::fetch(TServerMethods1Client &proxy)
{
    // Sends CARINO alone, without the customer type the campaign fetch adds.
    return proxy.YenilerVer2(m_form.sbilgi.CARINO());
}

void NewItemsTab::cxGridDBTableView5DblClick()
{
    // Passes YENILER with Source::NewItems, the counterpart of the campaign tab's kampstok and
    // Source::Campaign.
    m_form.lineEditor().OpenFromGrid(*m_form.cxGrid6, m_form.YENILER,
                                     BasketLineEditor::Source::NewItems);
}
