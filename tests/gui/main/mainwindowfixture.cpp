/*
 * Implements the fixture shared by the main-window and order tests, plus helpers that answer
 * dialogs and read counts. The constructor enables test paths, deletes any ayar.ini and creates
 * the HookRecorder. login() fakes the disk serial as the given machine, installs a DialogDriver,
 * then creates, shows and optionally waits for the TForm1. The driver fills and submits the login
 * dialog and passes every other dialog to onDialog. countCaptions and serverCountCaptions give the
 * window's tab captions and the server's counts in the same "n=Title" form, so tests compare the
 * two lists directly.
 */
#include "mainwindowfixture.h"

#include "beklesinu.h"
#include "dbxreader.h"
#include "dialogs.h"
#include "girisformu.h"
#include "onaysipu.h"
#include "proxim.h"
#include "serverconnection.h"
#include "tabcontrol.h"
#include "unit1.h"
#include "utils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtTest>

int finishOf(QDialog *dialog, const std::function<void()> &act, int timeoutMs)
{
    // The spy exists before act runs, so a finished signal emitted during act is caught. In that
    // case no wait happens; if nothing arrives within timeoutMs, the result is -1.
    QSignalSpy finished(dialog, &QDialog::finished);
    act();
    if (finished.isEmpty() && !finished.wait(timeoutMs))
        return -1;
    return finished.first().first().toInt();
}

int confirmOrder(TONAYSIP *onay, const QString &note)
{
    // Picks the first radio button in boxkargo. With none, the dialog is left untouched and the
    // result is Rejected.
    const QList<QRadioButton *> types = onay->boxkargo->findChildren<QRadioButton *>();
    if (types.isEmpty())
        return QDialog::Rejected;
    types.first()->click();
    // Index 0 counts as no company chosen when there are others. For example, 3 entries at index 0
    // move to index 1, while a single entry stays as it is.
    if (onay->kargocombo->currentIndex() <= 0 && onay->kargocombo->count() > 1)
        onay->kargocombo->setCurrentIndex(1);
    onay->aciklamagir->setPlainText(note);
    onay->Button1Click();
    // Button1Click is the confirming button; result() then holds what the dialog set.
    return onay->result();
}

MainWindowFixture::MainWindowFixture()
{
    QStandardPaths::setTestModeEnabled(true);
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                  + "/telvinotomotiv/ayar.ini");
    hooks = std::make_unique<HookRecorder>();
}

MainWindowFixture::~MainWindowFixture()
{
    // The form is destroyed first; then the global driver slot, whose lambda captures this
    // fixture, is cleared, and the fake machine sources are reset for the next test.
    form.reset();
    DialogDriver() = nullptr;
    resetMachineSources();
}

bool MainWindowFixture::startServer()
{
    if (!server.start())
        return false;
    server.configureClient();
    return true;
}

TForm1 *MainWindowFixture::login(const QString &machine, const QString &user,
                                 const QString &password)
{
    // The client reads this as its disk serial, so it identifies itself as the given machine.
    machineSources().diskSerial = [machine] { return machine; };
    DialogDriver() = [this, user, password](QDialog *dialog) -> int {
        if (auto *login = qobject_cast<Tgirisform *>(dialog)) {
            login->findChild<QLineEdit *>("adi")->setText(user);
            login->findChild<QLineEdit *>("sifre")->setText(password);
            // The remember box follows the fixture's remember flag; it is checked unless a test
            // turns it off.
            login->findChild<QCheckBox *>("benihatirla")->setChecked(remember);
            // Done when the dialog closes or, after a refusal, is ready for another try.
            QSignalSpy finished(login, &QDialog::finished);
            auto *button = login->findChild<QPushButton *>("Button1");
            login->Button1Click();
            // A time-out leaves the dialog open, which the caller's checks then report.
            (void)QTest::qWaitFor([&] { return !finished.isEmpty() || button->isEnabled(); },
                                  60000);
            const int result =
                finished.isEmpty() ? int(QDialog::Rejected) : finished.first().first().toInt();
            if (afterLogin)
                afterLogin();
            return result;
        }
        // Every other dialog goes to onDialog; without one it is rejected.
        return onDialog ? onDialog(dialog) : int(QDialog::Rejected);
    };
    // On a second login the new window is built before the assignment destroys the previous one.
    form = std::make_unique<TForm1>();
    form->FormCreate();
    form->resize(1400, 900);
    form->show();
    // The start-up sequence writes captions and banners; tests look at a settled window.
    // The opening screens' window starts its first load as it opens; a test that stops the
    // server right after the login must not see that load's retries.
    if (waitForStartup)
        (void)QTest::qWaitFor(
            [this] { return !form->startupRunning() && taskPool()->activeThreadCount() == 0; },
            120000);
    return form.get();
}

QStringList countCaptions(const TForm1 &w)
{
    QStringList captions;
    // The page order matches the order of serverCountCaptions: Sepet, Yeni Stoklar, Kampanyalı,
    // Duyurular, Bakiyeler.
    for (QWidget *page : {w.ssepet, w.syeniler, w.skampanyali, w.sTabSheetduyuru,
                          w.sTabbakiyeler})
        captions << w.sPageControl1->tabText(w.sPageControl1->indexOf(page));
    return captions;
}

QStringList serverCountCaptions(TForm1 &w)
{
    // A cloned connection is opened, so the window's own bagc is neither opened nor closed here.
    std::unique_ptr<ServerConnection> clone = w.bagc.CloneConnection();
    clone->Open();
    auto *copy = new TSonucBilgisi;
    copy->Kopyala(w.sbilgi);
    TServerMethods1Client proxy(clone->DBXConnection());
    DbxReader *reader = proxy.BalonGetir(copy);
    // With no reader or no row the result is an empty list, which never equals the five window
    // captions.
    if (!reader || !reader->Next())
        return {};
    QLocale locale;
    // The balance uses the default locale without group separators and up to 15 significant
    // digits. Under the Turkish default, 1234.5 gives "1234,5=Bakiyeler".
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const auto count = [reader](int column) {
        return QString::number(reader->Value(column).toInt());
    };
    return {count(0) + "=Sepet", count(1) + "=Yeni Stoklar", count(2) + "=Kampanyalı",
            count(3) + "=Duyurular",
            locale.toString(reader->Value(4).toDouble(), 'g', 15) + "=Bakiyeler"};
}
