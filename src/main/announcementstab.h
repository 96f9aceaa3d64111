#pragma once

#include "tabload.h"

#include "dataset.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QVector>

class DataGrid;
class TAcilisEkranlariki;
class TForm1;
struct GridCellPaint;

// The "Duyurular" tab: the distributor's announcement pictures, one row each, loaded in the
// background every time the tab is shown. A double click follows the announcement's link.
class AnnouncementsTab final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AnnouncementsTab)

public:
    struct Announcement
    {
        QImage picture;  // null when there is none or it cannot be read
        QString baslik;
        QString arama;
    };

    explicit AnnouncementsTab(TForm1 &form);

    void sTabSheetduyuruShow();
    // Runs on a worker; true when the list could not be loaded (the rows then stay).
    bool LoadAnnouncements(QVector<Announcement> &out);
    // The rows of a server answer, pictures decoded; a picture that is not valid
    // hexadecimal or no readable image is left out, its row and link stay.
    static QVector<Announcement> rowsOf(const TAcilisEkranlariki &answer);
    void setRows(QVector<Announcement> rows);
    void cxGridduyuruBandedDuyuruDblClick();
    bool isLoading() const { return m_load.isLoading(); }

    DataGrid *cxGridduyuru;

signals:
    void loadFinished(bool failed);

private:
    bool drawPicture(const GridCellPaint &cell) const;

    TForm1 &m_form;
    Dataset m_rows;  // one record per announcement: its index, title and link
    QVector<QImage> m_pictures;
    TabLoad m_load{this};
};
