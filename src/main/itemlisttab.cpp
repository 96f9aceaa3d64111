#include "itemlisttab.h"

#include "artwork.h"
#include "beklesinu.h"
#include "busyindicator.h"
#include "datagrid.h"
#include "datapacket.h"
#include "dialogs.h"
#include "openwithretry.h"
#include "proxim.h"
#include "tabcontrol.h"
#include "unit1.h"
#include "utils.h"

ItemListTab::ItemListTab(TForm1 &form, QWidget *page, DataGrid *grid, Dataset &list,
                         BusyIndicator *busy, const QString &captionTitle)
    : QObject(&form),
      m_form(form),
      m_page(page),
      m_grid(grid),
      m_list(list),
      m_busy(busy),
      m_captionTitle(captionTitle)
{
    connect(m_form.sPageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_form.sPageControl1->widget(index) == m_page)
            Show();
    });
}

QVector<GridImageItem> ItemListTab::newImages()
{
    return {{0, QPixmap(), QStringLiteral("Hayır")},
            {1, Artwork::newPicture(), QStringLiteral("Evet")}};
}

QVector<GridImageItem> ItemListTab::campaignImages()
{
    return {{0, QPixmap(), QStringLiteral("Hayır")},
            {1, Artwork::campaignPicture(), QStringLiteral("Evet")}};
}

void ItemListTab::setUpGrid(int fontPixels, const QString &fontFamily)
{
    DataGrid &g = *m_grid;
    g.setDataset(&m_list);
    g.setIncrementalSearch(true);
    g.setFilterButtonsVisible(true);
    g.setHeaderHeight(40);
    g.setRowHeight(40);
    QFont f(fontFamily);
    f.setPixelSize(fontPixels);
    g.setFont(f);
}

void ItemListTab::setCaption(const QString &caption)
{
    TabControl *tabs = m_form.sPageControl1;
    tabs->setTabText(tabs->indexOf(m_page), caption);
}

void ItemListTab::Show()
{
    // Two loads would fill the same dataset at once; the running one brings the list.
    if (m_loading)
        return;
    m_loading = true;
    m_busy->show();
    m_grid->setEnabled(false);
    m_grid->detach();
    m_grid->beginUpdate();
    auto hata = std::make_shared<bool>(true);
    RunAsync([this, hata] { *hata = Load(); })->Await(this, [this, hata] {
        m_grid->attach();
        m_grid->endUpdate();
        m_grid->setEnabled(true);
        m_busy->hide();
        m_loading = false;
        if (!*hata)
            setCaption(QString::number(m_list.RecordCount()) + u'=' + m_captionTitle);
        else
            ShowLoadFailure();
        emit loadFinished(*hata);
    });
}

bool ItemListTab::Load()
{
    std::unique_ptr<ServerConnection> clone = m_form.bagc.CloneConnection();
    if (!OpenWithRetry(*clone, 0))
        return true;
    try {
        Dataset rows;
        {
            TServerMethods1Client proxy(clone->DBXConnection());
            const DataPacket packet = fetch(proxy);
            if (packet.IsNull())
                return true;
            packet.AssignTo(rows);
        }
        rows.FieldByName(QStringLiteral("STOK_STOKNO"));  // without it no line could be added
        SetFloatDisplayFormats(rows);
        m_list.DisableControls();
        m_list.Assign(rows);
        m_list.EnableControls();
        clone->Close();
        return false;
    } catch (const std::exception &) {
        return true;
    }
}
