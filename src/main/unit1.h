#pragma once

#include "baglantiu.h"
#include "dataset.h"
#include "serverconnection.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class AnimatedPicture;
class AnnouncementsTab;
class BasketLineEditor;
class BalancesTab;
class BasketTab;
class CampaignTab;
class NewItemsTab;
class PreviousOrdersTab;
class StatementTab;
class VirtualPosTab;
class StockTab;
class BusyIndicator;
class DataGrid;
class Marquee;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPixmap;
class QPushButton;
class QToolButton;
class TabControl;
class Tbakiyesiparisler;

// The main window: owns the shared connection, the session record and the tab datasets,
// lays itself out by the user's role after the login and runs the start-up sequence. The
// tabs' own behaviour lives in their files; this class keeps what several tabs share.
class TForm1 final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TForm1)

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // The whole start of the program after the window exists, the login included.
    void FormCreate();

    // The start-up steps run on the start-up task, one after the other; `guard` is the
    // window as the task saw it at its start. Each step that needs the server opens its own
    // clone of `bagc`; a step that cannot connect is skipped.
    void AnaBilgiAl(const QPointer<const QObject> &guard);
    void LoadMarqueeText(const QPointer<const QObject> &guard);
    void BannerREsimAl(const QPointer<const QObject> &guard);
    void BannerREsimAlUst(const QPointer<const QObject> &guard);
    void BannerREsimAlAlt(const QPointer<const QObject> &guard);
    void AcilisReklamAdetAl(const QPointer<const QObject> &guard);
    void BalonYaz(const QPointer<const QObject> &guard);
    // The counts of the tab captions again, in the background, after a change of account,
    // basket, order or back order; a failure keeps the counts shown, without a message.
    void RefreshCounts();
    // The start-up task's continuation: the opening screens, when the server has any.
    void ShowOpeningAds();
    bool startupRunning() const { return m_startupRunning; }
    // Follows the link of an announcement or opening screen: "#KAMPANYA#" opens the
    // campaign tab, "#YENİ#" the new-items tab, any other non-blank text is searched.
    void FollowLink(const QString &arama);
    void G1Click();
    void R1Click();
    void M1Click();  // "Mail Gönder"
    void N4Click();  // "Şifre Değiştirme İsteği"
    void ShowPasswordChangeRequest();
    void WebSiteMenuItemClick();
    void LayoutStockGrid();

    // Reloads the basket from the server; errors of the call pass to the caller.
    void LoadBasket();
    BasketLineEditor &lineEditor() { return *m_lineEditor; }
    StockTab &stockTab() { return *m_stockTab; }
    BasketTab &basketTab() { return *m_basketTab; }
    PreviousOrdersTab &previousOrdersTab() { return *m_previousOrdersTab; }
    StatementTab &statementTab() { return *m_statementTab; }
    VirtualPosTab &virtualPosTab() { return *m_virtualPosTab; }
    NewItemsTab &newItemsTab() { return *m_newItemsTab; }
    CampaignTab &campaignTab() { return *m_campaignTab; }
    AnnouncementsTab &announcementsTab() { return *m_announcementsTab; }

    // "Başka Cari Seç": another account for a sales representative, then the header, the
    // basket and the stock list follow it.
    void musteritusClick();
    void ChooseCustomer();

    // The back orders as a modal window ("Sipariş Bakiyeleriniz").
    void ShowBackOrders();
    // The order lines of one stock, or of every stock for 0 ("Tüm Siparişler").
    void ShowOrderMovements(int stokno);

    // Shared state
    ServerConnection bagc;
    TSonucBilgisi sbilgi;
    int _acilisadet = 0;

    Dataset stok;
    Dataset sepet;
    Dataset ONCEKILER;
    Dataset EKSTRE;
    Dataset YENILER;
    Dataset kampstok;
    QPointer<Tbakiyesiparisler> benimbakiyesiparisler;  // the window of the "Bakiyeler" tab

    // Header
    QLabel *kullanicilbl;
    QLabel *cariadilbl;
    QLabel *saticilbl;
    AnimatedPicture *RxGIFAnimator1;
    QToolButton *Button3;
    QMenu *Genelmenu;
    QAction *M1;
    QAction *N4;
    QAction *WebSiteMenuItem;
    QAction *G1;
    QAction *R1;

    // Search bar
    QLineEdit *araedit;
    QToolButton *SpeedButton2;
    QToolButton *SpeedButton1;
    QPushButton *musteritus;
    BusyIndicator *gifstokara;
    BusyIndicator *gifyeniler;
    BusyIndicator *gifkampanyali;
    BusyIndicator *gifduyuru;
    BusyIndicator *gifoncekiler;
    BusyIndicator *gifsepet;
    BusyIndicator *gifekstre;

    AnimatedPicture *RxGIFAnimator2;

    // Tabs, in order
    TabControl *sPageControl1;
    QWidget *sstoklistesi;
    QWidget *ssepet;
    QWidget *sonceki;
    QWidget *sccariekstre;
    QWidget *syeniler;
    QWidget *skampanyali;
    QWidget *sTabSheetduyuru;
    QWidget *sTabbakiyeler;
    QWidget *ss;

    DataGrid *cxGrid1;       // stock list
    DataGrid *cxGrid2;       // basket
    DataGrid *cxGrid6;       // new items
    DataGrid *cxkampanyali;  // campaign items

    // Bottom strip
    QWidget *Panel5;
    Marquee *kayanyazi;
    Marquee *RealTimeMarquee1;
    QLabel *Image3;  // hidden: the bottom banner that RealTimeMarquee1 scrolls

signals:
    // The start-up sequence and its continuation have run.
    void startupFinished();
    // The newest count refresh has ended (written, or kept on a failure).
    void countsRefreshed();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildHeader(QWidget *parent);
    void buildSearchBar(QWidget *parent);
    void buildTabs();
    void buildBottomStrip();
    bool LoginAndSetUp();
    void ApplyCustomerTypeLayout();
    void StartStartupSequence();
    bool FormCloseQuery();
    void setTabShown(QWidget *page, bool shown);
    void setCaption(QWidget *page, const QString &caption);
    void writeCountCaptions(const QStringList &captions);
    void RealTimeMarquee1DrawItem(QPixmap &bitmap);

    StockTab *m_stockTab = nullptr;
    BasketTab *m_basketTab = nullptr;
    BalancesTab *m_balancesTab = nullptr;
    PreviousOrdersTab *m_previousOrdersTab = nullptr;
    StatementTab *m_statementTab = nullptr;
    VirtualPosTab *m_virtualPosTab = nullptr;
    NewItemsTab *m_newItemsTab = nullptr;
    CampaignTab *m_campaignTab = nullptr;
    AnnouncementsTab *m_announcementsTab = nullptr;
    bool m_startupRunning = false;
    std::unique_ptr<BasketLineEditor> m_lineEditor;
    bool m_basketReloadPending = false;
    int m_countsGeneration = 0;
    friend class BasketTab;
};
