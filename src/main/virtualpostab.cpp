/*
 * Shows the current account's card payment page each time its tab becomes current. The constructor
 * watches the form's tab control, and ssShow does the work. It asks the server for the balance
 * over a cloned connection, then builds the page address from the configured payment page, the
 * account number, the account name and that balance. It opens the address in an embedded web view
 * when the embedded engine's major version is high enough, otherwise in an external Chrome or
 * Chromium program, and otherwise shows a warning. Both checks go through the replaceable `probes`
 * functions, so the choice can be driven without a real browser.
 */
#include "virtualpostab.h"

#include "config.h"
#include "dialogs.h"
#include "formistekyeniu.h"
#include "openwithretry.h"
#include "proxim.h"
#include "tabcontrol.h"
#include "unit1.h"
#include "utils.h"

#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

namespace {

// The old engine's first version able to show the payment page was 15.
constexpr int kFirstCapableEngine = 15;

}  // namespace

VirtualPosTab::VirtualPosTab(TForm1 &form)
    : QObject(&form), probes(systemProbes()), m_form(form)
{
    // Runs on every tab change, so each time the payment tab becomes current the balance is asked
    // for again and the page is reloaded.
    connect(m_form.sPageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_form.sPageControl1->widget(index) == m_form.ss)
            ssShow();
    });
}

VirtualPosTab::BrowserProbes VirtualPosTab::systemProbes()
{
    BrowserProbes p;
    p.embeddedVersion = [] {
        // Keeps only the text before the first dot as a number. For example "112.0.5615" gives
        // 112, and text that is not a number gives 0.
        return QString::fromLatin1(qWebEngineChromiumVersion()).section(u'.', 0, 0).toInt();
    };
    p.externalBrowser = [] {
        QString path = FindChromePath();
        // The blank check runs before each lookup, so FindChromePath wins when it finds something,
        // and the first name that resolves stops the search. With nothing found, the result is
        // empty or blank.
        for (const char *name : {"google-chrome", "chromium", "chromium-browser"}) {
            if (!path.trimmed().isEmpty())
                break;
            path = QStandardPaths::findExecutable(QLatin1String(name));
        }
        return path;
    };
    return p;
}

QString VirtualPosTab::GetAccountStatus()
{
    try {
        // Works on a clone of the form's connection, which is opened and closed here, instead of
        // the form's own connection.
        std::unique_ptr<ServerConnection> clone = m_form.bagc.CloneConnection();
        // An open that fails gives the empty result, the same as any other failure.
        if (!OpenWithRetry(*clone, 0))
            return QString();
        TServerMethods1Client proxy(clone->DBXConnection());
        const QString status = proxy.CariDurumVer(m_form.sbilgi.CARINO());
        clone->Close();
        return status;
    } catch (...) {
        // Any exception becomes the empty string, which ssShow treats as a connection error.
        return QString();
    }
}

QString VirtualPosTab::paymentAddress(const QString &bakiye) const
{
    // Plain concatenation with nothing escaped. Example: page "P", account 42, name "X", balance
    // "100" gives "P?carino=42&sube=MERKEZ&firmasi=X&bakiye=100".
    return clientConfig().paymentPage + QStringLiteral("?carino=")
           + QString::number(m_form.sbilgi.CARINO()) + QStringLiteral("&sube=MERKEZ&firmasi=")
           + m_form.sbilgi.CariAdi() + QStringLiteral("&bakiye=") + bakiye;
}

void VirtualPosTab::ssShow()
{
    const QString bakiye = GetAccountStatus();
    if (bakiye.isEmpty()) {
        ShowMessageDialog(QStringLiteral("Bağlantı Hatası \r\nLütfen Sonra Tekrar Deneyiniz !"),
                          MsgDlgType::Error, {MsgDlgBtn::OK}, MsgDlgBtn::OK, 0);
        // Leaves the tab on failure by switching to the stock list, so the empty payment tab is
        // not left on screen.
        m_form.sPageControl1->setCurrentWidget(m_form.sstoklistesi);
        return;
    }
    const QString address = paymentAddress(bakiye);
    if (probes.embeddedVersion() >= kFirstCapableEngine) {
        // The view is created once, on the first capable show. Later shows only set a new address
        // on the same view.
        if (!sitem) {
            sitem = new QWebEngineView(m_form.ss);
            sitem->setObjectName(QStringLiteral("sitem"));
            // Certificate trust is set on the page before any address is loaded into it.
            TrustDistributorCertificates(sitem->page());
            // The view fills the tab edge to edge through a margin-less layout owned by the tab.
            auto *layout = new QVBoxLayout(m_form.ss);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(sitem);
        }
        // Tolerant parsing, because the address is built from raw, unescaped text.
        sitem->setUrl(QUrl(address, QUrl::TolerantMode));
        return;
    }
    const QString chrome = probes.externalBrowser().trimmed();
    if (!chrome.isEmpty()) {
        // The external browser gets the URL-encoded address as its single argument, and this
        // method does not wait for it.
        Platform::startProgram(chrome, {UrlEncode(address)});
        return;
    }
    // Reached only when neither the embedded engine nor an external browser can show the page.
    ShowMessageDialog(
        QStringLiteral("Sisteminiz Güvenli Değil\r\nÖdeme Alamıyoruz !\r\nLütfen Windows'u "
                       "güncelleyiniz"),
        MsgDlgType::Warning, {MsgDlgBtn::OK}, MsgDlgBtn::OK, 0);
}
