/*
 * Builds the opening-screen dialog and shows one server-supplied screen at a time, each fetched on
 * a background task when its position is shown. Ac gives the window its own clone of the caller's
 * connection and a copy of the session record, then asks for screen 1. REsimGoster runs only one
 * fetch at a time, guarded by m_loading. Its continuation updates the title, picture and link only
 * if the loaded position still equals sirasi, and otherwise loads the latest position. The paging
 * buttons and the arrow keys move sirasi between 1 and adet. A click on the picture closes the
 * dialog as Accepted when the link has non-space characters, and as Rejected otherwise.
 */
#include "acilisreklamu.h"

#include "animatedpicture.h"
#include "baglantiu.h"
#include "beklesinu.h"
#include "busyindicator.h"
#include "mobilstokunit.h"
#include "openwithretry.h"
#include "pictures.h"
#include "proxim.h"
#include "serverconnection.h"
#include "zoompicture.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

Tacilisreklam::Tacilisreklam(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("acilisreklam"));
    setWindowTitle(QStringLiteral("Telvin Otomotiv B2B"));
    Pictures::LimitAllocation();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    QFont titleFont = font();
    titleFont.setBold(true);
    titleFont.setPixelSize(16);
    Label1->setFont(titleFont);
    Label1->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(Label1);

    // The picture with its zoom slider under it; a click on the picture follows its link.
    cxImage1 = new ZoomPicture(this);
    cxImage1->setObjectName(QStringLiteral("cxImage1"));
    cxImage1->picture()->setCursor(Qt::PointingHandCursor);
    layout->addWidget(cxImage1, 1);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("Panel1"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 4, 6, 4);
    Button1 = new QPushButton(style()->standardIcon(QStyle::SP_ArrowLeft), QString(), bar);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(style()->standardIcon(QStyle::SP_ArrowRight), QString(), bar);
    Button2->setObjectName(QStringLiteral("Button2"));
    gifstokara = new BusyIndicator(bar);
    gifstokara->setObjectName(QStringLiteral("gifstokara"));
    gifstokara->hide();
    Label2 = new QLabel(bar);
    Label2->setObjectName(QStringLiteral("Label2"));
    // Room for the widest position text, so the bar does not move while paging.
    Label2->setMinimumWidth(Label2->fontMetrics().horizontalAdvance(QStringLiteral("999 / 999")));
    Button1xxx = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton),
                                 QStringLiteral("Kapat"), bar);
    Button1xxx->setObjectName(QStringLiteral("Button1xxx"));
    // The window takes every key itself: arrows page, any other key closes.
    for (QPushButton *b : {Button1, Button2, Button1xxx}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
    }
    row->addWidget(Button1);
    row->addWidget(Button2);
    row->addWidget(gifstokara);
    row->addWidget(Label2);
    row->addStretch(1);
    row->addWidget(Button1xxx);
    layout->addWidget(bar);

    connect(Button1, &QPushButton::clicked, this, &Tacilisreklam::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tacilisreklam::Button2Click);
    connect(Button1xxx, &QPushButton::clicked, this, &Tacilisreklam::Button1xxxClick);
    connect(cxImage1, &ZoomPicture::clicked, this, &Tacilisreklam::cxImage1Click);
    setFocusPolicy(Qt::StrongFocus);
    resize(606, 480);
}

// A load still running keeps the connection and session copy it shares; its continuation
// is dropped with the window.
Tacilisreklam::~Tacilisreklam() = default;

void Tacilisreklam::Ac(QWidget *AOwner, ServerConnection &_c, const TSonucBilgisi &_b)
{
    // The window is re-parented only when a different owner is given; passing the current
    // windowFlags keeps it a separate dialog window instead of letting setParent reset its flags.
    if (AOwner && AOwner != parentWidget())
        setParent(AOwner, windowFlags());
    // The clone is held by a shared_ptr because each background load copies it, so a load still
    // running keeps its connection even if a later Ac replaces `con`.
    con = std::shared_ptr<ServerConnection>(_c.CloneConnection().release());
    Bilgim = std::make_shared<TSonucBilgisi>();
    Bilgim->Kopyala(_b);
    sirasi = 1;
    REsimGoster(1);
}

void Tacilisreklam::showPosition()
{
    // For example, the third of twelve screens reads "3 / 12".
    Label2->setText(QString::number(sirasi) + QStringLiteral(" / ") + QString::number(adet));
}

void Tacilisreklam::REsimGoster(int i)
{
    if (m_loading)
        return;  // the running load goes on with `sirasi` when it ends
    m_loading = true;
    // The buttons are disabled, but the arrow keys still reach Button1Click and Button2Click and
    // can move sirasi during a load; the continuation handles this.
    Button1->setEnabled(false);
    Button2->setEnabled(false);
    gifstokara->show();

    struct Screen
    {
        bool ok = false;
        // A value of -1 means no count arrived, and the continuation then keeps the previous adet.
        int adet = -1;
        QString baslik, arama;
        QByteArray picture;
    };
    auto screen = std::make_shared<Screen>();
    const std::shared_ptr<ServerConnection> connection = con;
    // The worker captures copies of the shared pointers and never `this`, so it touches no widget.
    RunAsync([connection, screen, i] {
        // If the connection cannot be opened, the screen is left with ok false and adet -1, so the
        // continuation only re-enables the controls.
        if (!connection || !OpenWithRetry(*connection, 1))
            return;
        // A screen that cannot be fetched or read leaves the one shown in place.
        try {
            TServerMethods1Client proxy(connection->DBXConnection());
            screen->adet = proxy.AcilisReklamAdet();
            // Positions are 1-based here and 0-based on the server: position 1 asks for index 0.
            const TAcilisEkran *ekran = proxy.AcilisREklamVer(i - 1);
            if (ekran) {
                const QByteArray bytes = Pictures::fromHex(ekran->Resim());
                // The raw bytes are kept only if they decode to an image, so an unreadable picture
                // never replaces the one on display.
                if (!Pictures::decode(bytes).isNull()) {
                    screen->picture = bytes;
                    screen->baslik = ekran->Baslik();
                    screen->arama = ekran->Arama();
                    screen->ok = true;
                }
            }
        } catch (const std::exception &) {
            // If an exception comes after the count arrived, adet stays set and the position text
            // is still refreshed.
            screen->ok = false;
        }
        // The connection is closed after every load, so each load opens it again.
        connection->Close();
    })->Await(this, [this, screen, i] {
        if (screen->adet >= 0)
            adet = screen->adet;
        // Worked case: screen 1 is loading and Right is pressed twice, so sirasi becomes 3. The
        // load for 1 finishes with current false, shows nothing, and then loads screen 3.
        const bool current = i == sirasi;
        if (screen->ok && current) {
            Label1->setText(screen->baslik);
            cxImage1->setData(screen->picture);
            arama = screen->arama;
        }
        if (screen->ok || screen->adet >= 0)
            showPosition();
        Button1->setEnabled(true);
        Button2->setEnabled(true);
        gifstokara->hide();
        m_loading = false;
        emit screenLoaded(i, screen->ok && current);
        // Paged on while this one loaded: now the screen the dealer asked for last.
        if (!current)
            REsimGoster(sirasi);
    });
}

void Tacilisreklam::Button1Click()
{
    // Position 1 is the lower bound.
    if (sirasi == 1)
        return;
    sirasi -= 1;
    REsimGoster(sirasi);
    // The position text changes at once, before the new screen arrives.
    showPosition();
}

void Tacilisreklam::Button2Click()
{
    // Until a count has arrived, adet is 0 and sirasi (1) is already past it, so Right does
    // nothing.
    if (sirasi >= adet)
        return;
    sirasi += 1;
    REsimGoster(sirasi);
    showPosition();
}

void Tacilisreklam::Button1xxxClick()
{
    reject();
}

void Tacilisreklam::cxImage1Click()
{
    // Spaces are removed before the test, so a link made only of spaces counts as no link and
    // closes the dialog as Rejected.
    QString bare = arama;
    bare.remove(u' ');
    if (bare.isEmpty())
        reject();
    else
        accept();
}

void Tacilisreklam::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        Button1Click();
        break;
    case Qt::Key_Right:
        Button2Click();
        break;
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
        break;  // a modifier alone is no key of its own
    default:
        reject();
        break;
    }
    // The event is accepted for every key, so none of them reaches the parent.
    event->accept();
}
