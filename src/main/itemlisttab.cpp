/*
 * Holds the behaviour both stock list tabs share. Showing the tab starts a background load through
 * TabLoad, and the load asks the subclass's fetch for a packet on a cloned connection. The rows
 * then replace the tab's dataset in one assignment. Afterwards the caption shows the new row
 * count, and loadFinished reports the outcome.
 */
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
    // Reacts to every switch to this page, so each visit to the tab starts a reload.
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
    TabLoad::Steps steps;
    steps.work = [this] { return Load(); };
    // The caption is rewritten only on success; after a failure the old count stays next to the
    // title.
    steps.shown = [this](bool failed) {
        if (!failed)
            setCaption(QString::number(m_list.RecordCount()) + u'=' + m_captionTitle);
    };
    steps.finished = [this](bool failed) { emit loadFinished(failed); };
    m_load.start(*m_grid, *m_busy, std::move(steps));
}

bool ItemListTab::Load()
{
    return TabLoad::readOnClone(m_form.bagc, [this](TServerMethods1Client &proxy) {
        Dataset rows;
        const DataPacket packet = fetch(proxy);
        // A null packet ends the load without touching m_list, so the rows already shown remain.
        if (packet.IsNull())
            return false;
        packet.AssignTo(rows);
        rows.FieldByName(QStringLiteral("STOK_STOKNO"));  // without it no line could be added
        SetFloatDisplayFormats(rows);
        // The finished rows are swapped in with controls disabled, so bound grids do not react
        // while the contents are replaced.
        m_list.DisableControls();
        m_list.Assign(rows);
        m_list.EnableControls();
        return true;
    });
}
