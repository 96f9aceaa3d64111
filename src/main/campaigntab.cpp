/*
 * Sets up the campaign stock tab on the shared ItemListTab machinery. The constructor hands the
 * base the form's skampanyali page, cxkampanyali grid, kampstok dataset and gifkampanyali busy
 * indicator, then declares the columns and wires double clicks. Loading and the caption live in
 * the base, which calls fetch here for the rows.
 */
#include "campaigntab.h"

#include "artwork.h"
#include "basketlineeditor.h"
#include "datagrid.h"
#include "datapacket.h"
#include "proxim.h"
#include "stocktab.h"
#include "unit1.h"

// The caption title given here follows the row count on the tab, so 25 loaded rows give the
// caption "25=Kampanyalı".
CampaignTab::CampaignTab(TForm1 &form)
    : ItemListTab(form, form.skampanyali, form.cxkampanyali, form.kampstok,
                  form.gifkampanyali, QStringLiteral("Kampanyalı"))
{
    declareColumns();
    connect(m_form.cxkampanyali, &DataGrid::recordDoubleClicked, this,
            &CampaignTab::cxGridDBTableViewkampanyaliDblClick);
}

void CampaignTab::declareColumns()
{
    // The shared setup binds the grid to kampstok. This tab uses 11-pixel Arial, where the
    // new-items tab uses 13-pixel Tahoma.
    setUpGrid(11, QStringLiteral("Arial"));
    DataGrid &g = *m_form.cxkampanyali;
    g.addColumns({
        {"OEM1", "Oem1", 2, false, true},
        {"OEM2", "Oem2", 2, false, true},
        {"OEM3", "Oem3", 2, false, true},
        {"BARKOD", "Barkod", 2, true, true},
        {"ADI", "Açıklama", 3, true, true},
        {"OEM4", "Oem4", 2, false, true},
        {"STOK_STOKNO", "", 1, false, false},
        {"RESIM", "Resim", 1, true, true},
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
        {"ESKIFIYAT", "Liste Fiyatı", 2, true, true},
        {"FIYAT", "Kampanyalı Fiyatı", 2, true, true},
        {"Y", "Yeni", 1, true, true},
        {"K", "Kampanyalı", 1, true, true},
        {"INDIRIM", "İndirim Oran", 1, false, false},
        {"INDIRIMYAZI", "İndirim Oran", 2, true, true},
        {"NETFIYAT", "Net Fiyatı", 2, true, true},
        {"KDVDAHIL", "KDV Dahil Fiyat", 2, true, true},
        {"DURUM", "Durum", 1, true, true},
    });
    g.column(QStringLiteral("STOK_STOKNO"))->setFocusable(false);
    // RESIM holds a flag: 1 shows the picture icon with the text "Var", and 0 shows nothing.
    g.column(QStringLiteral("RESIM"))
        ->setImages({{1, Artwork::picturePicture(), QStringLiteral("Var")},
                     {0, QPixmap(), QString()}})
        .setAlignment(Qt::AlignCenter);
    g.column(QStringLiteral("Y"))->setImages(newImages()).setAlignment(Qt::AlignCenter);
    g.column(QStringLiteral("K"))->setImages(campaignImages()).setAlignment(Qt::AlignCenter);
    // DURUM reuses the stock tab's status pictures, so a given value looks the same in both tabs.
    g.column(QStringLiteral("DURUM"))
        ->setImages(StockTab::statusImages())
        .setAlignment(Qt::AlignCenter);
    // The footer shows the row count, counted over OEM1.
    g.addSummary(SummaryKind::Count, QStringLiteral("OEM1"));
}

DataPacket CampaignTab::fetch(TServerMethods1Client &proxy)
{
    // Sends the account's MusteriTipi as well as CARINO, where the new-items fetch sends CARINO
    // alone.
    return proxy.KampanyaliVer2(m_form.sbilgi.CARINO(), m_form.sbilgi.MusteriTipi());
}

void CampaignTab::cxGridDBTableViewkampanyaliDblClick()
{
    // Passes the kampstok dataset with Source::Campaign, so the editor reads the focused row from
    // this tab's list.
    m_form.lineEditor().OpenFromGrid(*m_form.cxkampanyali, m_form.kampstok,
                                     BasketLineEditor::Source::Campaign);
}
