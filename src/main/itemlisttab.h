#pragma once

#include "tabload.h"

#include <QObject>
#include <QString>
#include <QVector>

class BusyIndicator;
class DataGrid;
class DataPacket;
class Dataset;
class QWidget;
class TForm1;
class TServerMethods1Client;
struct GridImageItem;

// What the new-items and campaign tabs share: a stock list the server chooses, loaded in the
// background every time the tab is shown, whose double click opens the stock dialog.
class ItemListTab : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ItemListTab)

public:
    // The tab show handler: busy animation, grid detached and disabled while the list loads.
    void Show();
    // Runs on a worker; true when the list could not be loaded. The list changes only once
    // the whole answer is in, so a failed load leaves what was there.
    bool Load();
    bool isLoading() const { return m_load.isLoading(); }
    DataGrid *grid() const { return m_grid; }

    // Pictures of the yes/no columns "Yeni" and "Kampanyalı".
    static QVector<GridImageItem> newImages();
    static QVector<GridImageItem> campaignImages();

signals:
    void loadFinished(bool failed);

protected:
    ItemListTab(TForm1 &form, QWidget *page, DataGrid *grid, Dataset &list,
                BusyIndicator *busy, const QString &captionTitle);
    ~ItemListTab() override = default;

    virtual DataPacket fetch(TServerMethods1Client &proxy) = 0;
    // The look both grids share: header and rows 40 high, filters, search, count footer.
    void setUpGrid(int fontPixels, const QString &fontFamily);

    TForm1 &m_form;

private:
    void setCaption(const QString &caption);

    QWidget *m_page;
    DataGrid *m_grid;
    Dataset &m_list;
    BusyIndicator *m_busy;
    QString m_captionTitle;
    TabLoad m_load{this};
};
