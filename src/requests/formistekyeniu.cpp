/*
 * Hosts a web page in a dialog, with two helpers for embedded browsers: one switches rendering to
 * software on the offscreen platform, the other makes a page accept a certificate only when the
 * client configuration trusts its chain for that host. The dialog puts the web view above a panel
 * with a close button and installs the certificate hook on its page; Navigate keeps the address
 * and loads it.
 */
#include "formistekyeniu.h"

#include "config.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QQuickWindow>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineView>

void PrepareEmbeddedBrowser()
{
    // The graphics API only takes effect when set before the first window is created.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

void TrustDistributorCertificates(QWebEnginePage *page)
{
    QObject::connect(page, &QWebEnginePage::certificateError, page,
                     [](const QWebEngineCertificateError &error) {
                         QList<QByteArray> chain;
                         // The configuration gets the chain as DER bytes together with the host
                         // name of the failing URL.
                         for (const QSslCertificate &certificate : error.certificateChain())
                             chain << certificate.toDer();
                         if (clientConfig().trustsWebCertificate(chain, error.url().host())) {
                             // The error is given as const, so a copy is accepted; a certificate
                             // that is not accepted gets the page's default handling.
                             QWebEngineCertificateError accepted = error;
                             accepted.acceptCertificate();
                         }
                     });
}

Tformistekyeni::Tformistekyeni(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("formistekyeni"));
    resize(780, 555);
    sitem = new QWebEngineView(this);
    sitem->setObjectName(QStringLiteral("sitem"));
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    Button1 = new QPushButton(QStringLiteral("Kapat"), panel);
    Button1->setObjectName(QStringLiteral("Button1"));
    auto *panelLayout = new QHBoxLayout(panel);
    panelLayout->addStretch(1);
    panelLayout->addWidget(Button1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sitem, 1);
    layout->addWidget(panel);
    connect(Button1, &QPushButton::clicked, this, &Tformistekyeni::Button1Click);
    TrustDistributorCertificates(sitem->page());
}

Tformistekyeni::~Tformistekyeni() = default;

void Tformistekyeni::Navigate(const QString &address)
{
    m_address = address;
    // TolerantMode corrects common mistakes in typed addresses, while m_address keeps the string
    // exactly as it was given.
    sitem->setUrl(QUrl(address, QUrl::TolerantMode));
}

void Tformistekyeni::Button1Click()
{
    close();
}
