/*
 * Fetches an update package and then its detached signature, verifies both against the configured
 * public key, saves the verified package and hands it to the platform installer. Showing the
 * window schedules FormActivate through a zero timer, and basladi lets StartDownload do its work
 * only once. Fetch blocks in a nested event loop that ignores user input, while progress signals
 * keep the label and bar current. Refuse, NetHTTPClient1RequestError and RunSetup each end with
 * Platform::exitProcess(0).
 */
#include "dosyaindiru.h"

#include "config.h"
#include "dialogs.h"
#include "hooks.h"
#include "updatesignature.h"

#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressBar>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

namespace {

// Shown after the server's version in the caption: a server version 3 reads "Version: 3-1".
constexpr int kClientVersion = 1;
// Transfer timeout in milliseconds: a reply that receives no bytes for 60 seconds is aborted and
// ends with an error.
constexpr int kTimeoutMs = 60000;
// Far above the client's package; a server sending more is not sending it.
constexpr qint64 kMaxPackageBytes = 512LL * 1024 * 1024;
// Cap on the signature download; receiving more bytes than this aborts the fetch as too large.
constexpr qint64 kMaxSignatureBytes = 4096;

QFont tahoma(int pixels, bool bold)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

}  // namespace

// Only builds the widgets and reads the package URL; no network work starts until the window is
// shown.
Tdosyaindir::Tdosyaindir(QWidget *AOwner, int _y)
    : QDialog(AOwner, kToolWindowFlags),
      m_http(new QNetworkAccessManager(this))
{
    setObjectName(QStringLiteral("dosyaindir"));
    setWindowTitle(QStringLiteral("Dosya İndir"));
    resize(543, 309);

    sLabel1 = new QLabel(this);
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    sLabel1->setAlignment(Qt::AlignCenter);
    sLabel1->setWordWrap(true);
    sLabel1->setFont(tahoma(27, false));

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(58);
    bilgi = new QLabel(Panel1);
    bilgi->setObjectName(QStringLiteral("bilgi"));
    bilgi->setFont(tahoma(13, true));
    ProgressBar1 = new QProgressBar(Panel1);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setValue(0);
    auto *panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(bilgi);
    panelLayout->addWidget(ProgressBar1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sLabel1, 1);
    layout->addWidget(Panel1);

    sLabel1->setText(QStringLiteral("Telvin Otomotiv B2B Programının\r\nYeni versiyonu "
                                    "indirilecektir\r\nLütfen Bekleyiniz...!\r\nVersion: ")
                     + QString::number(_y) + u'-' + QString::number(kClientVersion));
    m_url = clientConfig().updatePackageUrl();
    basladi = false;
}

Tdosyaindir::~Tdosyaindir() = default;

QString Tdosyaindir::localPackagePath()
{
    // The generic data folder is created if needed. StartDownload writes the package here and
    // Refuse deletes it, so both work on the same file.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QDir().mkpath(folder);
    return folder + QStringLiteral("/telvin-b2b.deb");
}

bool Tdosyaindir::event(QEvent *e)
{
    // The base class handles the event first. Show and WindowActivate can both arrive, so the
    // download may be scheduled twice; basladi makes the later StartDownload call return at once.
    const bool handled = QDialog::event(e);
    if (e->type() == QEvent::Show || e->type() == QEvent::WindowActivate) {
        // Let the window paint before the download blocks it.
        QTimer::singleShot(0, this, &Tdosyaindir::FormActivate);
    }
    return handled;
}

void Tdosyaindir::FormActivate()
{
    StartDownload();
}

Tdosyaindir::Download Tdosyaindir::Fetch(const QString &url, qint64 limit, bool showProgress)
{
    QNetworkRequest request = clientConfig().webRequest(QUrl(url));
    request.setRawHeader("Accept",
                         "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,"
                         "image/apng,*/*;q=0.8");
    // Accept-Encoding "gzip, deflate" is what the network layer sends by itself, and it
    // then also unpacks the answer.
    request.setRawHeader("Accept-Language", "en-US,tr-TR;q=0.8,tr;q=0.6,en;q=0.4");
    request.setRawHeader("User-Agent",
                         "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
                         "(KHTML, like Gecko) Chrome/60.0.3112.32 Safari/537.36");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(kTimeoutMs);

    // The slot lambdas write result by reference. They stay connected only until
    // reply->disconnect(this) near the end, so no later signal reaches this local.
    Download result;
    QNetworkReply *reply = m_http->get(request);
    // Redirects stay on the download host: the package and its signature come from where
    // the program was built to fetch them.
    const QUrl from = request.url();
    connect(reply, &QNetworkReply::redirected, this, [&result, reply, from](const QUrl &to) {
        const QUrl target = from.resolved(to);
        if (target.scheme() == from.scheme() && target.host() == from.host()
            && target.port() == from.port()) {
            emit reply->redirectAllowed();
            return;
        }
        result.foreignRedirect = target.toString();
        reply->abort();
    });
    // Without a Content-Length the network layer reports the bytes so far as the total at
    // the end; only an announced length counts.
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, &result, reply, limit, showProgress](qint64 received, qint64 total) {
                // The abort finishes the reply. The error set here then keeps the status check
                // below from replacing it.
                if (received > limit) {
                    result.error = QStringLiteral("dosya çok büyük (%1 bayttan fazla)").arg(limit);
                    reply->abort();
                    return;
                }
                const bool announced = reply->header(QNetworkRequest::ContentLengthHeader).isValid();
                // Passing 0 as the length makes NetHTTPClient1ReceiveData skip the display, so a
                // download of unannounced size shows no percentage.
                if (showProgress)
                    NetHTTPClient1ReceiveData(announced ? total : 0, received);
            });
    // The download holds this window until it ends; the progress keeps it painting.
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished needs no loop. Otherwise only non-input events run, so
    // painting, timers and network signals go on while clicks and keys wait.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    // The status is 0 when no HTTP response arrived. An aborted fetch already has error or
    // foreignRedirect set and keeps it. Otherwise a 404 gives "HTTP 404 " followed by the network
    // layer's text.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (result.error.isEmpty() && result.foreignRedirect.isEmpty()) {
        if (reply->error() != QNetworkReply::NoError || status >= 400)
            result.error = status >= 400
                               ? QStringLiteral("HTTP %1").arg(status) + u' ' + reply->errorString()
                               : reply->errorString();
        else
            result.body = reply->readAll();
    }
    reply->disconnect(this);
    reply->deleteLater();
    return result;
}

void Tdosyaindir::StartDownload()
{
    // The steps run in order: clear any old package, require a key, fetch the package, fetch the
    // URL plus ".sig", verify, save, then install. Each failing step returns before the next one
    // starts.
    if (basladi)
        return;
    basladi = true;

    const QString path = localPackagePath();
    if (QFile::exists(path))
        QFile::remove(path);

    const QByteArray key = clientConfig().updatePublicKeyPem;
    if (key.isEmpty()) {
        Refuse(QStringLiteral("Güncelleme yapılamıyor: bu programda güncellemeleri doğrulayacak "
                              "anahtar yok.\r\nYeni sürümü lütfen firmanızdan isteyiniz."));
        return;
    }
    static const QString unverified = QStringLiteral("Güncelleme doğrulanamadı: ");
    const auto redirected = [](const QString &to) {
        return QStringLiteral("indirme başka bir sunucuya yönlendirildi (%1)").arg(to);
    };
    const Download package = Fetch(m_url, kMaxPackageBytes, true);
    if (!package.foreignRedirect.isEmpty()) {
        Refuse(unverified + redirected(package.foreignRedirect));
        return;
    }
    // A failed package download takes the plain error path; only failures concerning the signature
    // are reported as unverified.
    if (!package.error.isEmpty()) {
        NetHTTPClient1RequestError(package.error);
        return;
    }
    const Download signature = Fetch(m_url + QStringLiteral(".sig"), kMaxSignatureBytes, false);
    if (!signature.foreignRedirect.isEmpty()) {
        Refuse(unverified + redirected(signature.foreignRedirect));
        return;
    }
    if (!signature.error.isEmpty()) {
        Refuse(unverified + QStringLiteral("imza dosyası indirilemedi (") + signature.error
               + u')');
        return;
    }
    const QString wrong = UpdateSignature::verify(package.body, signature.body, key);
    if (!wrong.isEmpty()) {
        Refuse(unverified + wrong);
        return;
    }

    // Only a checked package reaches the disk.
    QSaveFile file(path);
    // QSaveFile writes to a temporary file, and only commit() puts it at path, so a short write or
    // a failed commit leaves no partial package there.
    if (!file.open(QIODevice::WriteOnly) || file.write(package.body) != package.body.size()
        || !file.commit()) {
        Platform::reportError(QStringLiteral("Güncelleme paketi kaydedilemedi: ") + path + u'\n'
                              + file.errorString());
        return;
    }
    RunSetup(path);
}

void Tdosyaindir::RunSetup(const QString &path)
{
    const InstallResult installed = Platform::installPackage(path);
    // Installed starts the new program. OpenedByDesktop tells the user to restart once the desktop
    // installer has finished. Failed shows the path and a command to install by hand. Every
    // outcome then ends the process.
    switch (installed.outcome) {
    case InstallResult::Outcome::Installed:
        Platform::startProgram(QStringLiteral("telvin-b2b"), {});
        break;
    case InstallResult::Outcome::OpenedByDesktop:
        ShowMessage(QStringLiteral("Güncelleme paketi kurulum programında açıldı.\r\nKurulum "
                                   "bittikten sonra programı yeniden başlatınız.\r\nPaket: ")
                    + path);
        break;
    case InstallResult::Outcome::Failed:
        ShowErrorBox(QStringLiteral("Güncelleme indirildi ve doğrulandı, ancak kurulamadı: ")
                     + installed.detail
                     + QStringLiteral(".\r\nPaket şurada: %1\r\nKurmak için bir uçbirimde "
                                      "şunu çalıştırınız:\r\nsudo apt install \"%1\"")
                           .arg(path));
        break;
    }
    Platform::exitProcess(0);
    reject();  // reached only when a test observes the exit
}

void Tdosyaindir::Refuse(const QString &text)
{
    // Deletes the package file if one is present, then shows the reason and ends the process.
    QFile::remove(localPackagePath());
    ShowErrorBox(text);
    Platform::exitProcess(0);
    reject();  // reached only when a test observes the exit
}

void Tdosyaindir::NetHTTPClient1ReceiveData(qint64 AContentLength, qint64 AReadCount)
{
    if (AContentLength <= 0)
        return;
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Example: 5 242 880 of 10 485 760 bytes reads "Bilgi: %50.00  İndirilen: 5.00/10.00 Mb",
    // using the default locale's decimal separator and no group separators.
    const double percent = double(AReadCount) / double(AContentLength) * 100.0;
    const auto mb = [&](qint64 bytes) {
        return locale.toString(double(bytes) / 1024.0 / 1024.0, 'f', 2);
    };
    bilgi->setText(QStringLiteral("Bilgi: %") + locale.toString(percent, 'f', 2)
                   + QStringLiteral("  İndirilen: ") + mb(AReadCount) + u'/' + mb(AContentLength)
                   + QStringLiteral(" Mb"));
    // Beyond the bar's int range it counts in KiB.
    const qint64 scale = AContentLength > std::numeric_limits<int>::max() ? 1024 : 1;
    ProgressBar1->setMaximum(int(AContentLength / scale));
    ProgressBar1->setValue(int(AReadCount / scale));
}

void Tdosyaindir::NetHTTPClient1RequestError(const QString &AError)
{
    ShowErrorBox(QStringLiteral("Hata Oluştu !\r\nHata: ") + AError);
    Platform::exitProcess(0);
    reject();  // reached only when a test observes the exit
}
