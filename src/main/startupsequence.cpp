// The main window's start-up sequence: header, scrolling text, banners, the number of opening
// screens and the counts on the tab captions, then the opening screens.

#include "acilisreklamu.h"
#include "animatedpicture.h"
#include "beklesinu.h"
#include "dbxreader.h"
#include "dialogs.h"
#include "marquee.h"
#include "openwithretry.h"
#include "pictures.h"
#include "proxim.h"
#include "streamcopy.h"
#include "tabcontrol.h"
#include "unit1.h"

#include <QLabel>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <exception>
#include <optional>

namespace {

using BannerCall = QIODevice *(TServerMethods1Client::*)(qint64 &);

// A banner as the server sent it: nothing when the step could not reach the server or the
// call failed, an empty copy for an announced size of 0, the bytes when the copy is whole.
struct BannerDownload
{
    bool answered = false;
    qint64 announced = 0;
    std::optional<QByteArray> bytes;
};

BannerDownload downloadBanner(ServerConnection &bagc, BannerCall call)
{
    BannerDownload result;
    std::unique_ptr<ServerConnection> clone = bagc.CloneConnection();
    if (!OpenWithRetry(*clone, 1))
        return result;
    // Server and transfer errors of a banner are not the dealer's concern.
    try {
        TServerMethods1Client proxy(clone->DBXConnection());
        QIODevice *stream = (proxy.*call)(result.announced);
        result.answered = true;
        if (result.announced != 0)
            result.bytes = copyStreamResult(stream, result.announced);
    } catch (const std::exception &) {
        result.answered = false;
    }
    clone->Close();
    return result;
}

// The locale's plain float text, as the balance caption carries it.
QString floatText(double value)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', 15);
}

}  // namespace

void TForm1::StartStartupSequence()
{
    // One task, one step after the other; every control change goes through the UI thread.
    m_startupRunning = true;
    const QPointer<const QObject> guard(this);
    RunAsync([this, guard] {
        // A step that fails leaves the others to run; the first error is reported once the
        // sequence is over, and the window stays usable.
        std::exception_ptr failure;
        using Step = void (TForm1::*)(const QPointer<const QObject> &);
        for (Step step : {&TForm1::AnaBilgiAl, &TForm1::LoadMarqueeText, &TForm1::BannerREsimAl,
                          &TForm1::BannerREsimAlUst, &TForm1::BannerREsimAlAlt,
                          &TForm1::AcilisReklamAdetAl, &TForm1::BalonYaz}) {
            try {
                (this->*step)(guard);
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
        if (failure)
            std::rethrow_exception(failure);
    })->Await(this, [this] {
        m_startupRunning = false;
        ShowOpeningAds();
        emit startupFinished();
    });
}

void TForm1::AnaBilgiAl(const QPointer<const QObject> &guard)
{
    Synchronize(guard, [this] {
        kullanicilbl->setText(sbilgi.ADI());
        cariadilbl->setText(sbilgi.CariAdi());
        saticilbl->setText(sbilgi.SaticiAdi() + QStringLiteral(" Telefonu: ")
                           + sbilgi.SaticiTelefon() + QStringLiteral(" email: ")
                           + sbilgi.SaticiMail());
    });
}

void TForm1::LoadMarqueeText(const QPointer<const QObject> &guard)
{
    std::unique_ptr<ServerConnection> clone = bagc.CloneConnection();
    if (!OpenWithRetry(*clone, 1))
        return;
    QString text;
    {
        TServerMethods1Client proxy(clone->DBXConnection());
        text = proxy.KayanYaziGetir();
    }
    clone->Close();
    Synchronize(guard, [this, &text] {
        kayanyazi->stop();
        kayanyazi->clear();
        QString bare = text;
        bare.remove(u' ');
        if (!bare.isEmpty())
            kayanyazi->addHtmlItem(text);
        kayanyazi->start();
    });
}

void TForm1::BannerREsimAl(const QPointer<const QObject> &guard)
{
    const BannerDownload banner = downloadBanner(bagc, &TServerMethods1Client::BannerResimVer);
    // The first frame is read here, off the UI thread: a picture that cannot be read (or
    // announces a size past the limit) is dropped before it reaches the window.
    if (!banner.bytes || Pictures::decode(*banner.bytes).isNull())
        return;
    Synchronize(guard, [this, &banner] {
        if (RxGIFAnimator1->setData(*banner.bytes))
            RxGIFAnimator1->start();
    });
}

void TForm1::BannerREsimAlUst(const QPointer<const QObject> &guard)
{
    const BannerDownload banner = downloadBanner(bagc, &TServerMethods1Client::BannerResimVer2);
    if (banner.answered && banner.announced == 0) {
        Synchronize(guard, [this] {
            RxGIFAnimator2->clear();
            RxGIFAnimator2->setFixedHeight(0);
        });
        return;
    }
    if (!banner.bytes)
        return;
    const QImage first = Pictures::decode(*banner.bytes);
    if (first.isNull())
        return;
    Synchronize(guard, [this, &banner, &first] {
        if (!RxGIFAnimator2->setData(*banner.bytes))
            return;
        RxGIFAnimator2->setFixedHeight(first.height());
        RxGIFAnimator2->start();
    });
}

void TForm1::BannerREsimAlAlt(const QPointer<const QObject> &guard)
{
    const BannerDownload banner = downloadBanner(bagc, &TServerMethods1Client::BannerResimVer3);
    if (banner.answered && banner.announced == 0) {
        Synchronize(guard, [this] { Panel5->setFixedHeight(40); });
        return;
    }
    // Ten bytes or fewer are no picture.
    if (!banner.bytes || banner.bytes->size() <= 10)
        return;
    const QImage bitmap = Pictures::decode(*banner.bytes);
    if (bitmap.isNull())
        return;
    Synchronize(guard, [this, &bitmap] {
        Image3->setPixmap(QPixmap::fromImage(bitmap));
        RealTimeMarquee1->stop();
        RealTimeMarquee1->clear();
        RealTimeMarquee1->addPictureItem(bitmap.width(), [this](QPixmap &item) {
            RealTimeMarquee1DrawItem(item);
        });
        RealTimeMarquee1->setFixedHeight(bitmap.height());
        RealTimeMarquee1->show();
        RealTimeMarquee1->start();
        Panel5->setFixedHeight(bitmap.height() + 40);
    });
}

void TForm1::RealTimeMarquee1DrawItem(QPixmap &bitmap)
{
    QPainter p(&bitmap);
    p.drawPixmap(0, 0, Image3->pixmap());
}

void TForm1::AcilisReklamAdetAl(const QPointer<const QObject> &guard)
{
    _acilisadet = 0;
    std::unique_ptr<ServerConnection> clone = bagc.CloneConnection();
    if (!OpenWithRetry(*clone, 1))
        return;
    try {
        {
            TServerMethods1Client proxy(clone->DBXConnection());
            _acilisadet = std::max(0, proxy.AcilisReklamAdet());
        }
        const QString caption = QString::number(_acilisadet) + QStringLiteral("=Duyurular");
        Synchronize(guard, [this, &caption] { setCaption(sTabSheetduyuru, caption); });
        clone->Close();
    } catch (const std::exception &) {
        _acilisadet = 0;
    }
}

namespace {

// The five tab captions from the count rows of BalonGetir; the last row wins. Nothing when
// the server sent no row.
std::optional<QStringList> countCaptions(ServerConnection &connection, const TSonucBilgisi &bilgi)
{
    auto *copy = new TSonucBilgisi;  // the proxy sends it and frees it
    copy->Kopyala(bilgi);
    TServerMethods1Client proxy(connection.DBXConnection());
    DbxReader *reader = proxy.BalonGetir(copy);
    std::optional<QStringList> captions;
    while (reader && reader->Next()) {
        const auto count = [reader](int column) {
            return QString::number(reader->Value(column).toInt());
        };
        captions = QStringList{
            count(0) + QStringLiteral("=Sepet"),
            count(1) + QStringLiteral("=Yeni Stoklar"),
            count(2) + QStringLiteral("=Kampanyalı"),
            count(3) + QStringLiteral("=Duyurular"),
            floatText(reader->Value(4).toDouble()) + QStringLiteral("=Bakiyeler"),
        };
    }
    return captions;
}

}  // namespace

void TForm1::writeCountCaptions(const QStringList &captions)
{
    QWidget *const pages[] = {ssepet, syeniler, skampanyali, sTabSheetduyuru, sTabbakiyeler};
    for (int i = 0; i < captions.size(); ++i)
        setCaption(pages[i], captions[i]);
}

void TForm1::BalonYaz(const QPointer<const QObject> &guard)
{
    std::unique_ptr<ServerConnection> clone = bagc.CloneConnection();
    if (!OpenWithRetry(*clone, 1))
        return;
    const std::optional<QStringList> captions = countCaptions(*clone, sbilgi);
    if (captions)
        Synchronize(guard, [this, &captions] { writeCountCaptions(*captions); });
    clone->Close();
}

void TForm1::RefreshCounts()
{
    // Only the newest refresh writes: an older answer may be of the account left behind.
    const int generation = ++m_countsGeneration;
    auto bilgi = std::make_shared<TSonucBilgisi>();
    bilgi->Kopyala(sbilgi);
    auto captions = std::make_shared<std::optional<QStringList>>();
    RunAsync([this, bilgi, captions] {
        // A refresh that fails keeps the counts shown; the dealer is not told.
        try {
            std::unique_ptr<ServerConnection> clone = bagc.CloneConnection();
            clone->Open();
            *captions = countCaptions(*clone, *bilgi);
            clone->Close();
        } catch (const std::exception &) {
            captions->reset();
        }
    })->Await(this, [this, generation, captions] {
        if (generation == m_countsGeneration && *captions)
            writeCountCaptions(**captions);
        if (generation == m_countsGeneration)
            emit countsRefreshed();
    });
}

void TForm1::ShowOpeningAds()
{
    if (_acilisadet == 0)
        return;
    auto *window = new Tacilisreklam(this);
    window->Ac(this, bagc, sbilgi);
    const int result = ExecModal(window);
    const QString arama = window->arama;
    delete window;
    if (result == QDialog::Accepted)
        FollowLink(arama);
}
