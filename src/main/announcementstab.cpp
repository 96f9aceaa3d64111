/*
 * Puts the announcements grid on the form's tab page and refills it in the background each time
 * that tab becomes current. Each record holds an index, a title and a link. The decoded pictures
 * live in m_pictures at the same index, and the custom draw of the duyuru column looks the picture
 * up by that index. Each load runs through TabLoad: the worker fills a list shared with the
 * continuation, the answered step replaces the rows only when the load did not fail, and the
 * finished step emits loadFinished.
 */
#include "announcementstab.h"

#include "beklesinu.h"
#include "busyindicator.h"
#include "datagrid.h"
#include "dialogs.h"
#include "mobilstokunit.h"
#include "openwithretry.h"
#include "pictures.h"
#include "proxim.h"
#include "tabcontrol.h"
#include "unit1.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

constexpr int kRowHeight = 405;
constexpr int kPictureWidth = 605;

}  // namespace

AnnouncementsTab::AnnouncementsTab(TForm1 &form) : QObject(&form), m_form(form)
{
    QWidget *page = m_form.sTabSheetduyuru;
    cxGridduyuru = new DataGrid(page);
    cxGridduyuru->setObjectName(QStringLiteral("cxGridduyuru"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cxGridduyuru);

    m_rows.SetFields({{QStringLiteral("duyuru"), FieldType::Integer, 0},
                      {QStringLiteral("baslik"), FieldType::String, 200},
                      {QStringLiteral("arama"), FieldType::String, 200}});
    DataGrid &g = *cxGridduyuru;
    g.setDataset(&m_rows);
    g.addColumns({
        {"duyuru", "", 1, true, false, kPictureWidth},
        {"baslik", "", 1, false, false},
        {"arama", "", 1, false, false},
    });
    g.column(QStringLiteral("duyuru"))
        ->setKind(ColumnKind::Custom)
        .setCustomDraw([this](const GridCellPaint &cell) { return drawPicture(cell); });
    g.setRowHeight(kRowHeight);
    g.setRowIndicatorVisible(false);
    g.view()->horizontalHeader()->hide();
    g.view()->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    g.view()->verticalScrollBar()->setSingleStep(20);

    connect(cxGridduyuru, &DataGrid::recordDoubleClicked, this,
            &AnnouncementsTab::cxGridduyuruBandedDuyuruDblClick);
    // Only a switch to this tab starts a load; other tabs becoming current are ignored.
    connect(m_form.sPageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_form.sPageControl1->widget(index) == m_form.sTabSheetduyuru)
            sTabSheetduyuruShow();
    });
}

bool AnnouncementsTab::drawPicture(const GridCellPaint &cell) const
{
    QPainter &p = *cell.painter;
    // The background is painted first, so a row without a usable picture shows an empty cell.
    p.fillRect(cell.rect, cell.background);
    const int index = int(cell.dataset->FieldByName(QStringLiteral("duyuru")).intAt(cell.record));
    // An index outside m_pictures or a null picture leaves only the background in the cell.
    if (index < 0 || index >= m_pictures.size() || m_pictures[index].isNull())
        return true;
    const QImage &image = m_pictures[index];
    QSize size = image.size();
    // The picture keeps its aspect ratio inside a 2-pixel border on each side; a 1200×800 image in
    // a 605×405 cell becomes 601×401.
    size.scale(cell.rect.size() - QSize(4, 4), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), size);
    target.moveCenter(cell.rect.center());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, image);
    return true;
}

void AnnouncementsTab::sTabSheetduyuruShow()
{
    // A show while a load runs starts none: the running load brings the rows. The worker
    // decodes into a list of its own; only the continuation writes the grid's rows.
    auto rows = std::make_shared<QVector<Announcement>>();
    TabLoad::Steps steps;
    steps.detach = false;
    // `rows` is shared between the worker and the continuation, so the decoded list reaches
    // setRows without the worker touching the grid.
    steps.work = [this, rows] { return LoadAnnouncements(*rows); };
    steps.answered = [this, rows](bool failed) {
        // On failure the rows already shown stay unchanged.
        if (!failed)
            setRows(std::move(*rows));
    };
    steps.finished = [this](bool failed) { emit loadFinished(failed); };
    m_load.start(*cxGridduyuru, *m_form.gifduyuru, std::move(steps));
}

bool AnnouncementsTab::LoadAnnouncements(QVector<Announcement> &out)
{
    return TabLoad::readOnClone(m_form.bagc, [&out](TServerMethods1Client &proxy) {
        const TAcilisEkranlariki *answer = proxy.AcilisEkranlarVer2();
        if (!answer)
            return false;
        // Decoded here, off the UI thread; the rows are written by the continuation.
        out = rowsOf(*answer);
        return true;
    });
}

QVector<AnnouncementsTab::Announcement> AnnouncementsTab::rowsOf(
    const TAcilisEkranlariki &answer)
{
    QVector<Announcement> rows;
    for (const auto &ekran : answer.Ekranlar()) {
        // A null entry gives no row at all.
        if (!ekran)
            continue;
        Announcement a;
        // An empty picture string leaves the image null; the row is still added with its title and
        // link.
        if (!ekran->Resim().isEmpty())
            a.picture = Pictures::decode(Pictures::fromHex(ekran->Resim()));
        a.baslik = ekran->Baslik();
        a.arama = ekran->Arama();
        rows.push_back(std::move(a));
    }
    return rows;
}

void AnnouncementsTab::setRows(QVector<Announcement> rows)
{
    m_rows.DisableControls();
    m_rows.EmptyDataSet();
    // m_pictures is rebuilt together with the records, so index i always names the picture of row
    // i.
    m_pictures.clear();
    for (int i = 0; i < rows.size(); ++i) {
        m_pictures.push_back(rows[i].picture);
        // The stored i is the duyuru value that drawPicture uses to find the image.
        m_rows.AppendRecord({i, rows[i].baslik, rows[i].arama});
    }
    m_rows.EnableControls();
}

void AnnouncementsTab::cxGridduyuruBandedDuyuruDblClick()
{
    const int record = cxGridduyuru->focusedRecord();
    // With no focused record, or a position past the end, nothing is followed.
    if (record < 0 || record >= m_rows.RecordCount())
        return;
    const QString arama = m_rows.FieldByName(QStringLiteral("arama")).stringAt(record);
    m_form.FollowLink(arama);
}
