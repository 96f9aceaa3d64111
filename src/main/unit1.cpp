/*
 * Builds the main window's widgets in code: a header with the session labels and the general menu,
 * a search bar with the per-tab busy indicators, the tab pages with their grids, and a bottom
 * strip of scrolling text. The constructor then creates the helper objects that carry each tab's
 * behaviour and hands each of them the window. FormCreate configures bagc, runs the modal login,
 * and fits columns, tabs and menu items to the customer type before the start-up sequence. Resize
 * events of the grids come back through eventFilter, and the dialog openers work on the shared
 * bagc and sbilgi.
 */
#include "unit1.h"

#include "animatedpicture.h"
#include "announcementstab.h"
#include "artwork.h"
#include "bakiyesiparisleru.h"
#include "balancestab.h"
#include "basketlineeditor.h"
#include "baskettab.h"
#include "beklesinu.h"
#include "busyindicator.h"
#include "campaigntab.h"
#include "config.h"
#include "datagrid.h"
#include "dialogs.h"
#include "girisformu.h"
#include "hooks.h"
#include "kullanicikayitu.h"
#include "mailformu.h"
#include "marquee.h"
#include "newitemstab.h"
#include "openwithretry.h"
#include "pictures.h"
#include "previousorderstab.h"
#include "proxim.h"
#include "raporformu.h"
#include "seccariu.h"
#include "statementtab.h"
#include "stocktab.h"
#include "tabcontrol.h"
#include "tumsiparislerU.h"
#include "utils.h"
#include "virtualpostab.h"

#include <QAction>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("Telvin Otomotiv B2B Programı");
// Window width above which the stock grid shows its separate price columns and short rows; at or
// below it, the combined price column and tall rows are used.
constexpr int kWideLimit = 1152;
constexpr int kMinimumWidth = 1024;

// Fonts are sized in pixels and are bold unless asked otherwise.
QFont tahoma(int pixels, bool bold = true)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

BusyIndicator *busy(QWidget *parent, const char *name)
{
    auto *b = new BusyIndicator(parent);
    b->setObjectName(QLatin1String(name));
    b->hide();
    return b;
}

QWidget *page(const char *name)
{
    auto *w = new QWidget;
    w->setObjectName(QLatin1String(name));
    return w;
}

// The margin-free layout is installed on the page, so the grid fills the whole page; only one grid
// per page fits this way.
DataGrid *gridOn(QWidget *page, const char *name)
{
    auto *grid = new DataGrid(page);
    grid->setObjectName(QLatin1String(name));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid);
    return grid;
}

// Shows a column and offers it in the chooser, or hides it and takes it out.
void showColumn(DataGrid *grid, const char *field, bool shown)
{
    // A field the grid does not have is skipped.
    if (GridColumn *c = grid->column(QLatin1String(field))) {
        c->setVisible(shown);
        c->setCustomizable(shown);
    }
}

}  // namespace

TForm1::TForm1(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setFont(tahoma(13));
    // Narrower, the back-order window embedded in "Bakiyeler" squeezes its texts.
    setMinimumWidth(kMinimumWidth);
    Pictures::LimitAllocation();

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->setSpacing(4);
    setCentralWidget(central);

    auto *header = new QWidget(central);
    header->setObjectName(QStringLiteral("Panel1"));
    buildHeader(header);
    layout->addWidget(header);

    auto *searchBar = new QWidget(central);
    searchBar->setObjectName(QStringLiteral("Panel2"));
    buildSearchBar(searchBar);
    layout->addWidget(searchBar);

    RxGIFAnimator2 = new AnimatedPicture(central);
    RxGIFAnimator2->setObjectName(QStringLiteral("RxGIFAnimator2"));
    RxGIFAnimator2->setStretch(true);
    // Zero height keeps this animation from taking space in the column.
    RxGIFAnimator2->setFixedHeight(0);
    layout->addWidget(RxGIFAnimator2);

    buildTabs();
    // Stretch 1 gives the tabs all spare height.
    layout->addWidget(sPageControl1, 1);
    layout->addWidget(Artwork::statusLegend(this, "Panel4"));
    buildBottomStrip();
    layout->addWidget(Panel5);

    // The line editor exists before BasketTab, yet its callback reaches m_basketTab only when
    // invoked, by which time the tab is set; likewise BasketTab's callback goes through
    // m_lineEditor. The tab objects are created after all pages and grids are built.
    m_lineEditor =
        std::make_unique<BasketLineEditor>(*this, [this] { m_basketTab->waitForLoad(); });
    m_stockTab = new StockTab(*this);
    m_basketTab =
        new BasketTab(*this, [this](int sirano) { m_lineEditor->ChangeBasketLine(sirano); });
    m_balancesTab = new BalancesTab(*this);
    m_previousOrdersTab = new PreviousOrdersTab(*this);
    m_statementTab = new StatementTab(*this);
    m_virtualPosTab = new VirtualPosTab(*this);
    m_newItemsTab = new NewItemsTab(*this);
    m_campaignTab = new CampaignTab(*this);
    m_announcementsTab = new AnnouncementsTab(*this);

    // Resize events of these four grids reach eventFilter below, which lays them out again.
    cxGrid1->installEventFilter(this);
    cxGrid2->installEventFilter(this);
    cxGrid6->installEventFilter(this);
    cxkampanyali->installEventFilter(this);
}

TForm1::~TForm1()
{
    // Background loads fill this window's datasets; let them end first.
    DrainTasks();
    // The grids are children and go after the dataset members they show: they let go first.
    for (DataGrid *grid : findChildren<DataGrid *>())
        grid->setDataset(nullptr);
}

void TForm1::buildHeader(QWidget *parent)
{
    auto *row = new QHBoxLayout(parent);
    row->setContentsMargins(0, 0, 0, 0);
    auto *logo = new QLabel(parent);
    logo->setObjectName(QStringLiteral("Image1"));
    logo->setPixmap(Artwork::logo(56));
    row->addWidget(logo);

    auto *labels = new QGridLayout;
    // Adds row r: a right-aligned caption in column 0 and an empty, mouse-selectable value label
    // in column 1, which is returned so the caller can fill it later.
    const auto pair = [&](int r, const QString &caption, const char *name) {
        auto *c = new QLabel(caption, parent);
        auto *v = new QLabel(parent);
        v->setObjectName(QLatin1String(name));
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        labels->addWidget(c, r, 0, Qt::AlignRight);
        labels->addWidget(v, r, 1);
        return v;
    };
    kullanicilbl = pair(0, QStringLiteral("Kullanıcı: "), "kullanicilbl");
    cariadilbl = pair(1, QStringLiteral("Firma: "), "cariadilbl");
    saticilbl = pair(2, QStringLiteral("Temsilci: "), "saticilbl");
    // The representative's name, phone and mail make a long line: on a narrow window it
    // wraps instead of widening the window.
    saticilbl->setWordWrap(true);
    // The value column takes the spare width.
    labels->setColumnStretch(1, 1);
    row->addLayout(labels, 1);

    RxGIFAnimator1 = new AnimatedPicture(parent);
    RxGIFAnimator1->setObjectName(QStringLiteral("RxGIFAnimator1"));
    RxGIFAnimator1->setFixedSize(409, 100);
    RxGIFAnimator1->setStretch(true);
    RxGIFAnimator1->setCenter(true);
    row->addWidget(RxGIFAnimator1);

    // A separator follows each item but the last. R1 starts hidden; ApplyCustomerTypeLayout shows
    // it only for customer types 1 and 2.
    Genelmenu = new QMenu(this);
    Genelmenu->setObjectName(QStringLiteral("Genelmenu"));
    const auto item = [&](const char *name, const QString &caption) {
        QAction *a = Genelmenu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    M1 = item("M1", QStringLiteral("Mail Gönder"));
    Genelmenu->addSeparator();
    N4 = item("N4", QStringLiteral("Şifre Değiştirme İsteği"));
    Genelmenu->addSeparator();
    // Its text is set in FormCreate: the configured web address plus a slash.
    WebSiteMenuItem = item("WebSiteMenuItem", QString());
    Genelmenu->addSeparator();
    G1 = item("G1", QStringLiteral("Çıkış"));
    Genelmenu->addSeparator();
    R1 = item("R1", QStringLiteral("Raporlar"));
    R1->setVisible(false);
    connect(M1, &QAction::triggered, this, &TForm1::M1Click);
    connect(N4, &QAction::triggered, this, &TForm1::N4Click);
    connect(WebSiteMenuItem, &QAction::triggered, this, &TForm1::WebSiteMenuItemClick);
    connect(G1, &QAction::triggered, this, &TForm1::G1Click);
    connect(R1, &QAction::triggered, this, &TForm1::R1Click);

    Button3 = new QToolButton(parent);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setIcon(Artwork::menuIcon());
    Button3->setIconSize(QSize(32, 32));
    Button3->setPopupMode(QToolButton::MenuButtonPopup);
    Button3->setMenu(Genelmenu);
    // Clicking the button's main part opens the menu too, not only its arrow.
    connect(Button3, &QToolButton::clicked, Button3, &QToolButton::showMenu);
    row->addWidget(Button3);
}

void TForm1::buildSearchBar(QWidget *parent)
{
    auto *row = new QHBoxLayout(parent);
    row->setContentsMargins(0, 0, 0, 0);
    auto *glass = new QLabel(parent);
    glass->setPixmap(Artwork::searchIcon().pixmap(24, 24));
    row->addWidget(glass);

    araedit = new QLineEdit(parent);
    araedit->setObjectName(QStringLiteral("araedit"));
    araedit->setFont(tahoma(20));
    araedit->setMinimumWidth(360);
    row->addWidget(araedit);

    SpeedButton2 = new QToolButton(parent);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setToolTip(QStringLiteral("Ara"));
    SpeedButton2->setIcon(Artwork::searchIcon());
    SpeedButton1 = new QToolButton(parent);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setToolTip(QStringLiteral("Temizle"));
    SpeedButton1->setIcon(Artwork::clearIcon());
    musteritus = new QPushButton(QStringLiteral("Başka Cari Seç"), parent);
    musteritus->setObjectName(QStringLiteral("musteritus"));
    // Hidden until ApplyCustomerTypeLayout shows it for customer types 1 and 2.
    musteritus->hide();
    row->addWidget(SpeedButton2);
    row->addWidget(SpeedButton1);
    row->addWidget(musteritus);
    connect(musteritus, &QPushButton::clicked, this, &TForm1::musteritusClick);

    gifstokara = busy(parent, "gifstokara");
    gifyeniler = busy(parent, "gifyeniler");
    gifkampanyali = busy(parent, "gifkampanyali");
    gifduyuru = busy(parent, "gifduyuru");
    gifoncekiler = busy(parent, "gifoncekiler");
    gifsepet = busy(parent, "gifsepet");
    gifekstre = busy(parent, "gifekstre");
    for (BusyIndicator *b :
         {gifstokara, gifyeniler, gifkampanyali, gifduyuru, gifoncekiler, gifsepet, gifekstre})
        row->addWidget(b);
    // The stretch keeps the controls and indicators packed to the left.
    row->addStretch(1);
}

void TForm1::buildTabs()
{
    sPageControl1 = new TabControl(this);
    sPageControl1->setObjectName(QStringLiteral("sPageControl1"));
    sPageControl1->setIconSize(QSize(24, 24));
    sstoklistesi = page("sstoklistesi");
    ssepet = page("ssepet");
    sonceki = page("sonceki");
    sccariekstre = page("sccariekstre");
    syeniler = page("syeniler");
    skampanyali = page("skampanyali");
    sTabSheetduyuru = page("sTabSheetduyuru");
    sTabbakiyeler = page("sTabbakiyeler");
    ss = page("ss");
    const QList<QPair<QWidget *, QString>> tabs = {
        {sstoklistesi, QStringLiteral("Stok Listesi")},
        {ssepet, QStringLiteral("Sepet")},
        {sonceki, QStringLiteral("Önceki Siparişler")},
        {sccariekstre, QStringLiteral("Cari Ekstre")},
        {syeniler, QStringLiteral("Yeni Stoklar")},
        {skampanyali, QStringLiteral("Kampanyalı Stoklar")},
        {sTabSheetduyuru, QStringLiteral("Duyurular")},
        {sTabbakiyeler, QStringLiteral("Bakiyeler")},
        {ss, QStringLiteral("Sanal Pos")},
    };
    // The icon is chosen by list position, so moving an entry in the list above also changes which
    // icon its tab gets.
    for (int i = 0; i < tabs.size(); ++i)
        sPageControl1->addTab(tabs[i].first, Artwork::tabIcon(i), tabs[i].second);
    // The payment page's tab is never shown.
    setTabShown(ss, false);

    // Only these four pages get a grid here; the other pages start empty.
    cxGrid1 = gridOn(sstoklistesi, "cxGrid1");
    cxGrid2 = gridOn(ssepet, "cxGrid2");
    cxGrid6 = gridOn(syeniler, "cxGrid6");
    cxkampanyali = gridOn(skampanyali, "cxkampanyali");
}

void TForm1::buildBottomStrip()
{
    Panel5 = new QWidget(this);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    // The strip is fixed at 40 px, the height of kayanyazi; RealTimeMarquee1 and Image3 start
    // hidden and take no space.
    Panel5->setFixedHeight(40);
    auto *column = new QVBoxLayout(Panel5);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(24);
    RealTimeMarquee1 = new Marquee(Panel5);
    RealTimeMarquee1->setObjectName(QStringLiteral("RealTimeMarquee1"));
    RealTimeMarquee1->setFont(arial);
    RealTimeMarquee1->setSpacing(5);
    RealTimeMarquee1->setFixedHeight(0);
    RealTimeMarquee1->hide();
    kayanyazi = new Marquee(Panel5);
    kayanyazi->setObjectName(QStringLiteral("kayanyazi"));
    kayanyazi->setFont(arial);
    kayanyazi->setSpacing(5);
    kayanyazi->setFixedHeight(40);
    Image3 = new QLabel(Panel5);
    Image3->setObjectName(QStringLiteral("Image3"));
    Image3->hide();
    column->addWidget(RealTimeMarquee1, 1);
    column->addWidget(kayanyazi);
}

void TForm1::setTabShown(QWidget *page, bool shown)
{
    sPageControl1->setTabVisible(sPageControl1->indexOf(page), shown);
}

void TForm1::setCaption(QWidget *page, const QString &caption)
{
    sPageControl1->setTabText(sPageControl1->indexOf(page), caption);
}

void TForm1::FollowLink(const QString &arama)
{
    // Blanks are removed only for the emptiness test; the special links are compared with the text
    // as given. Example: " #YENİ# " does not equal "#YENİ#", so it goes to the stock search with
    // its blanks, while "   " returns at once.
    QString bare = arama;
    bare.remove(u' ');
    if (bare.isEmpty())
        return;
    if (arama == QStringLiteral("#KAMPANYA#")) {
        // Customers without campaigns have no campaign tab to open.
        if (sPageControl1->isTabVisible(sPageControl1->indexOf(skampanyali)))
            sPageControl1->setCurrentWidget(skampanyali);
    } else if (arama == QStringLiteral("#YENİ#")) {
        sPageControl1->setCurrentWidget(syeniler);
    } else {
        araedit->setText(arama);  // as stored, blanks included
        m_stockTab->SpeedButton2Click();
    }
}

void TForm1::FormCreate()
{
    _acilisadet = 0;
    // The long title goes on the window. The application title is set to it first and then
    // replaced by the short one, which is what stays.
    Platform::setApplicationTitle(kTitle);
    setWindowTitle(kTitle);
    SetMessageFontSize(15);
    Platform::setApplicationTitle(QStringLiteral("Telvin Otomotiv B2B"));

    sbilgi.SetBilgiSayarAdi(GetLocalComputerName());
    sbilgi.SetBilgisayarKullanici(GetWindowsUserName());
    sbilgi.SetIcip(GetLocalIp());
    sbilgi.SetBILGISAYARID(GetComputerId());

    // The connection settings come from the client configuration before the login, which is handed
    // bagc.
    bagc.Params().SetValue(QStringLiteral("HostName"), clientConfig().serverHost);
    bagc.Params().SetValue(QStringLiteral("Port"), clientConfig().serverPort);
    bagc.Params().SetValue(QStringLiteral("TlsCa"), QString::fromUtf8(clientConfig().tlsCaPem));
    bagc.Params().SetValue(QStringLiteral("TlsPeerName"), clientConfig().tlsPeerName);

    WebSiteMenuItem->setText(clientConfig().webAddress + u'/');

    if (!LoginAndSetUp())
        return;  // the process has ended (a test observing the exit goes on here)
    StartStartupSequence();
    sPageControl1->setCurrentWidget(sstoklistesi);
    araedit->setFocus();
}

bool TForm1::LoginAndSetUp()
{
    // The login dialog gets pointers to bagc, sbilgi and the customer picker, and is deleted as
    // soon as it returns. Cancelling ends the process, and so does an external address in sbilgi
    // that is empty or only blanks. The layout is applied only after both checks pass.
    auto *login = new Tgirisform(this);
    login->bagim = &bagc;
    login->Bilgim = &sbilgi;
    login->chooseCustomer = &Tseccari::Choose;
    const int result = ExecModal(login);
    delete login;
    if (result != QDialog::Accepted) {
        Platform::exitProcess(0);
        return false;
    }
    QString external = sbilgi.Disip();
    external.remove(u' ');
    if (external.isEmpty()) {
        Platform::exitProcess(0);
        return false;
    }
    ApplyCustomerTypeLayout();
    return true;
}

void TForm1::ApplyCustomerTypeLayout()
{
    // Each customer type is checked separately; types other than 1 to 4 keep the defaults. Types 1
    // and 2 get the account chooser, the KALAN column on all four grids, the order columns on the
    // three stock grids and the reports item. Type 3 hides the basket's DURUM column. Type 4 loses
    // the campaign tab and the campaign price columns of the stock and new-items grids.
    const int tip = sbilgi.MusteriTipi();
    if (tip == 1 || tip == 2) {
        musteritus->show();
        for (DataGrid *g : {cxGrid1, cxGrid6, cxkampanyali, cxGrid2})
            showColumn(g, "KALAN", true);
        for (DataGrid *g : {cxGrid1, cxGrid6, cxkampanyali}) {
            showColumn(g, "ALINANSIPARIS", true);
            showColumn(g, "VERILENSIPARIS", true);
        }
        R1->setVisible(true);
    }
    if (tip == 3) {
        showColumn(cxGrid2, "DURUM", false);
        R1->setVisible(false);
    }
    if (tip == 4) {
        setTabShown(skampanyali, false);
        for (DataGrid *g : {cxGrid1, cxGrid6}) {
            showColumn(g, "KAMPFIYAT", false);
            showColumn(g, "K", false);
        }
        R1->setVisible(false);
    }
}

void TForm1::LoadBasket()
{
    // A change made while the tab's own load runs is picked up by a reload after it.
    if (QThread::currentThread() == thread() && m_basketTab->isLoading()) {
        m_basketReloadPending = true;
        return;
    }
    // A call from another thread, or one made with no basket load running, reloads at once on a
    // clone of bagc.
    std::unique_ptr<ServerConnection> clone = bagc.CloneConnection();
    // If the clone cannot be opened, sepet keeps its rows and nothing is reported or refreshed.
    if (!OpenWithRetry(*clone, 1))
        return;
    {
        // The proxy lives only in this block, so it is gone before the counts refresh starts.
        TServerMethods1Client proxy(clone->DBXConnection());
        proxy.SepetVer2(sbilgi.CARINO()).AssignTo(sepet);
        SetFloatDisplayFormats(sepet);
    }
    // On the UI thread this reload follows a change: a line added, changed or deleted, an
    // order sent, another account chosen. The tab counts follow it.
    if (QThread::currentThread() == thread())
        RefreshCounts();
}

void TForm1::musteritusClick()
{
    ChooseCustomer();
}

void TForm1::ChooseCustomer()
{
    // On NotLoaded nothing changes. Otherwise the header labels are refilled from sbilgi and the
    // basket is reloaded, with any error reported. The old account's stock rows are emptied, so
    // the stock tab caption is reset by hand to a count of 0, and the tab is brought forward with
    // the search text selected.
    if (Tseccari::Choose(this, bagc, sbilgi) == CustomerChoice::NotLoaded)
        return;
    kullanicilbl->setText(sbilgi.ADI());
    cariadilbl->setText(sbilgi.CariAdi());
    saticilbl->setText(sbilgi.SaticiAdi() + QStringLiteral(" Telefonu: ") + sbilgi.SaticiTelefon()
                       + QStringLiteral(" email: ") + sbilgi.SaticiMail());
    RunReportingErrors([this] { LoadBasket(); });
    if (stok.Active())
        stok.EmptyDataSet();
    sPageControl1->setTabText(sPageControl1->indexOf(sstoklistesi),
                              QStringLiteral("0=Stok Listesi"));
    if (sPageControl1->currentWidget() != sstoklistesi)
        sPageControl1->setCurrentWidget(sstoklistesi);
    araedit->selectAll();
    araedit->setFocus();
}

void TForm1::ShowBackOrders()
{
    // The window lives on the stack for this call only, and a change of balances in it refreshes
    // the tab counts. loaded stays false unless BakiyeAlalim runs to its end, and in that case the
    // window is never shown.
    Tbakiyesiparisler window(this);
    window.bagim = &bagc;
    window.bilgi = &sbilgi;
    window.ApplyUserType(sbilgi.MusteriTipi(), Tbakiyesiparisler::Placement::Menu);
    connect(&window, &Tbakiyesiparisler::balancesChanged, this, &TForm1::RefreshCounts);
    bool loaded = false;
    RunReportingErrors([&] {
        window.BakiyeAlalim();
        loaded = true;
    });
    if (!loaded)
        return;
    window.Goster();
    ExecModal(&window);
}

void TForm1::ShowOrderMovements(int stokno)
{
    Ttumsiparisler::Open(this, bagc, sbilgi, stokno);
}

bool TForm1::FormCloseQuery()
{
    const int answer = ShowMessageDialog(QStringLiteral("Programdan Çıkmak İstiyor musunuz ?"),
                                         MsgDlgType::Confirmation,
                                         {MsgDlgBtn::Yes, MsgDlgBtn::No}, MsgDlgBtn::Yes, 0);
    if (answer == mrYes)
        Platform::exitProcess(0);
    return false;  // the window itself never closes; the process ends
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // FormCloseQuery answers false on every path that returns, so the close is always refused here
    // and the window stays.
    if (!FormCloseQuery())
        event->ignore();
}

void TForm1::ShowPasswordChangeRequest()
{
    RunReportingErrors([this] {
        const std::unique_ptr<Tkullanicikayit> window = Tkullanicikayit::Ac(this, bagc, sbilgi);
        ExecModal(window.get());
    });
}

void TForm1::N4Click()
{
    ShowPasswordChangeRequest();
}

void TForm1::M1Click()
{
    RunReportingErrors([this] {
        const std::unique_ptr<Tmailform> window = Tmailform::Ac(this, bagc, sbilgi);
        ExecModal(window.get());
    });
}

void TForm1::G1Click()
{
    // Goes through closeEvent, so the exit confirmation is asked here too.
    close();
}

void TForm1::R1Click()
{
    RunReportingErrors([this] {
        // The report window is given its own clone of bagc, not the shared connection.
        Traporform window(this);
        window.bag = bagc.CloneConnection();
        window.sbilgi = &sbilgi;
        ExecModal(&window);
    });
}

void TForm1::WebSiteMenuItemClick()
{
    // Opens the address without the trailing slash that the menu text shows, then puts focus back
    // on the search box.
    Platform::openUrl(QUrl(clientConfig().webAddress));
    araedit->selectAll();
    araedit->setFocus();
}

void TForm1::LayoutStockGrid()
{
    DataGrid *grid = cxGrid1;
    grid->beginUpdate();
    // The width decides between two layouts. Example at 1200 px: LISTEFIYAT1, KAMPFIYAT, NETFIYAT
    // and KDVDAHIL show (KAMPFIYAT not for type 4), FIYATBILGISI hides, and rows are 60 high. At
    // 1100 px the four price columns hide, FIYATBILGISI shows at 150 wide, the OEM columns take 80
    // each, and rows are 100 high.
    const bool wide = width() > kWideLimit;
    // Customers without campaign prices never get the campaign price back by a resize.
    const bool campaignPrices = sbilgi.MusteriTipi() != 4;
    for (const char *f : {"LISTEFIYAT1", "KAMPFIYAT", "NETFIYAT", "KDVDAHIL"})
        if (GridColumn *c = grid->column(QLatin1String(f)))
            c->setVisible(wide && (campaignPrices || c->fieldName() != QLatin1String("KAMPFIYAT")));
    if (GridColumn *c = grid->column(QStringLiteral("FIYATBILGISI")))
        c->setVisible(!wide);
    grid->setRowHeight(wide ? 60 : 100);
    // Widths by weight at every width, whatever the screen.
    grid->fitColumnsByTag(kWideLimit + 1);
    // The narrow widths are set after the fit, so they replace the weighted widths of those
    // columns.
    if (!wide) {
        for (const char *f : {"OEM1", "OEM2", "OEM3"})
            if (GridColumn *c = grid->column(QLatin1String(f)))
                c->setWidth(80);
        if (GridColumn *c = grid->column(QStringLiteral("FIYATBILGISI")))
            c->setWidth(150);
        grid->setRowHeight(100);
    }
    grid->endUpdate();
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // The stock grid is laid out only while the search box is enabled, the basket and campaign
    // grids only while they are enabled themselves, and the new-items grid always.
    if (event->type() == QEvent::Resize) {
        if (watched == cxGrid1 && araedit->isEnabled())
            LayoutStockGrid();
        else if (watched == cxGrid2 && cxGrid2->isEnabled())
            FitColumnsByTag(*cxGrid2);
        else if (watched == cxGrid6)
            FitColumnsByTag(*cxGrid6);
        else if (watched == cxkampanyali && cxkampanyali->isEnabled())
            FitColumnsByTag(*cxkampanyali);
    }
    return QMainWindow::eventFilter(watched, event);
}
