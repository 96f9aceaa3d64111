#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QWebEngineView;
class TForm1;

// The "Sanal Pos" tab: the card payment page of the current account in the embedded
// browser. The tab stays hidden; this is what it does when it is shown.
class VirtualPosTab final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VirtualPosTab)

public:
    // Which browser can show the page. The embedded browser stands where the old engine's
    // version check stood: its major version, 0 when there is none. The external one is
    // a Chrome or Chromium program, empty when none is installed. Tests replace them.
    struct BrowserProbes
    {
        std::function<int()> embeddedVersion;
        std::function<QString()> externalBrowser;
    };

    explicit VirtualPosTab(TForm1 &form);

    void ssShow();
    // The account's balance as text; empty on any failure.
    QString GetAccountStatus();
    // The payment page for this account; the account name goes in as it is.
    QString paymentAddress(const QString &bakiye) const;

    static BrowserProbes systemProbes();
    BrowserProbes probes;

    // Created on the first show: the tab is hidden, most runs never need a browser.
    QWebEngineView *sitem = nullptr;

private:
    TForm1 &m_form;
};
