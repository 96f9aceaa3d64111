/*
 * Drives the order confirmation dialog TONAYSIP against an in-process RpcServer. Its
 * MethodRegistry answers TeslimVer, KargoVer and KargolarVer from a CargoData that the handlers
 * and the tests share under m_mutex. init serves standardData(); a test may first serve its own
 * data, then build the dialog with open(), which loads the lists. The tests click radio buttons
 * and keys, then check the chosen ids td, kt and KN, the messages caught by a local HookRecorder,
 * and the company-list requests logged in askedTypes. Server failure is simulated by pointing the
 * connection at a free port or by making a handler throw.
 */
#include "baglantiu.h"
#include "dataset.h"
#include "hookrecorder.h"
#include "loopback.h"
#include "methodregistry.h"
#include "onaysipu.h"
#include "openwithretry.h"
#include "rpcserver.h"
#include "serverconnection.h"
#include "warnings.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QtTest>

#include <memory>
#include <stdexcept>

namespace {

// One KargolarVer row. sirano is what the dialog takes as KN; uyari is the warning shown for it.
struct Company
{
    QString adi;
    int sirano;
    QString uyari;
};

using Items = QList<QPair<int, QString>>;  // id, name

// What the small in-process server answers; changed by the tests between dialogs.
struct CargoData
{
    Items modes;
    Items types;
    QHash<int, QList<Company>> companies;  // by cargo type id; a missing type fails
    // Makes TeslimVer throw, so an error raised while the dialog is being built can be tested.
    bool failTeslimVer = false;
    QList<int> askedTypes;                 // gn of every KargolarVer call
};

// Builds the two-column NO/TANIM table that TeslimVer and KargoVer both answer with.
std::shared_ptr<Dataset> idNameTable(const Items &items)
{
    // Read by position: the names are deliberately not what the dialog shows.
    auto rows = std::make_shared<Dataset>();
    rows->SetFields({{QStringLiteral("NO"), FieldType::Integer},
                     {QStringLiteral("TANIM"), FieldType::String, 50}});
    for (const auto &item : items)
        rows->AppendRecord({item.first, item.second});
    return rows;
}

// The ids differ from the positions, so a test can tell them apart: picking the second mode must
// give td 12, not 1.
const Items kThreeModes{{11, "Depodan Teslim"}, {12, "Kargo ile"}, {13, "Servis ile"}};
// standardData gives type 5 one company, type 7 two and type 9 none, which covers each way the
// company combo can be filled.
const Items kTypes{{5, "Anlaşmalı Kargo"}, {7, "Alıcı Ödemeli"}, {9, "Yurt Dışı"}};
const Company kHizir{"Hızır Kargo", 501, "Cumartesi dağıtım yok."};
const Company kAtlas{"Atlas Kargo", 502, "Ödeme teslimatta nakit."};
const Company kYildiz{"Yıldız Kargo", 503, "Hafta içi 17:00'ye kadar."};

}  // namespace

// The order confirmation against a small server that answers the three lists it asks for.
class TestOnaySip : public QObject
{
    Q_OBJECT

    MethodRegistry m_registry;
    // Listens on port 0 so the system picks a free port; init reads it back into the connection.
    std::unique_ptr<RpcServer> m_server;
    QMutex m_mutex;
    CargoData m_data;
    ServerConnection m_bagc;
    // Holds the user and account names that the dialog shows in Label2.
    TSonucBilgisi m_bilgi;

    // Replaces all of the data, askedTypes included, so each serve also clears the record of
    // requests.
    void serve(const CargoData &data)
    {
        QMutexLocker lock(&m_mutex);
        m_data = data;
    }
    QList<int> askedTypes()
    {
        QMutexLocker lock(&m_mutex);
        return m_data.askedTypes;
    }
    static CargoData standardData()
    {
        CargoData d;
        d.modes = kThreeModes;
        d.types = kTypes;
        d.companies[5] = {kHizir};
        d.companies[7] = {kAtlas, kYildiz};
        d.companies[9] = {};
        return d;
    }

    std::unique_ptr<TONAYSIP> open(const QString &mesaj = QString(),
                                   const QString &toplam = QStringLiteral("0,00"))
    {
        auto w = std::make_unique<TONAYSIP>(nullptr, &m_bagc, mesaj, &m_bilgi, toplam);
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            qWarning("dialog not exposed");
        return w;
    }

    // findChildren returns the buttons in creation order, which the tests take to be the order the
    // server listed them in.
    static QList<QRadioButton *> radios(QGroupBox *box)
    {
        return box->findChildren<QRadioButton *>();
    }
    static QStringList texts(QGroupBox *box)
    {
        QStringList out;
        for (auto *r : radios(box))
            out << r->text();
        return out;
    }
    static int checkedIndex(QGroupBox *box)
    {
        const auto list = radios(box);
        for (int i = 0; i < list.size(); ++i)
            if (list[i]->isChecked())
                return i;
        return -1;
    }
    static QStringList comboItems(QComboBox *combo)
    {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    }
    // Clicks on the indicator: a radio button only reacts inside its indicator and text.
    static void clickRadio(QGroupBox *box, int index)
    {
        QRadioButton *r = radios(box).at(index);
        // x = 6 at half height lands inside the indicator.
        QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(6, r->height() / 2));
    }
    static void clickType(TONAYSIP &w, int index) { clickRadio(w.boxkargo, index); }

private slots:
    void initTestCase()
    {
        // With no delay, the eleven connection retries in the server-down tests run at once.
        // cleanupTestCase restores the real delay.
        OpenRetry::setDelayForTesting(0);
        m_registry.add(QStringLiteral("TeslimVer"), [this](CallContext &call) {
            QMutexLocker lock(&m_mutex);
            if (m_data.failTeslimVer)
                throw std::runtime_error("Teslim listesi okunamadı");
            call.setResultTable(idNameTable(m_data.modes));
        });
        m_registry.add(QStringLiteral("KargoVer"), [this](CallContext &call) {
            QMutexLocker lock(&m_mutex);
            call.setResultTable(idNameTable(m_data.types));
        });
        m_registry.add(QStringLiteral("KargolarVer"), [this](CallContext &call) {
            QMutexLocker lock(&m_mutex);
            // The cargo type id is logged before the lookup, so failing requests also appear in
            // askedTypes.
            const int gn = call.argInt(0);
            m_data.askedTypes << gn;
            // An unknown type throws, and the dialog receives it as a server error.
            if (!m_data.companies.contains(gn))
                throw std::runtime_error("Kargo türü bulunamadı");
            auto rows = std::make_shared<Dataset>();
            rows->SetFields({{QStringLiteral("SIRANO"), FieldType::Integer},
                             {QStringLiteral("ADI"), FieldType::String, 50},
                             {QStringLiteral("UYARI"), FieldType::String, 200}});
            for (const Company &c : m_data.companies.value(gn))
                rows->AppendRecord({c.sirano, c.adi, c.uyari});
            call.setResultTable(rows);
        });
        m_server = std::make_unique<RpcServer>(m_registry);
        QVERIFY2(m_server->listen(QHostAddress::LocalHost, 0),
                 qPrintable(m_server->errorString()));
        m_bilgi.SetADI(QStringLiteral("AHMET YILMAZ"));
        m_bilgi.SetCariAdi(QStringLiteral("DEMİR OTO YEDEK PARÇA"));
    }

    void init()
    {
        failOnUnexpectedWarnings();
        // Reset for every test, because some tests switch the port to one where nothing listens.
        m_bagc.Params().SetValue(QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
        m_bagc.Params().SetValue(QStringLiteral("Port"), QString::number(m_server->serverPort()));
        serve(standardData());
    }

    void cleanupTestCase()
    {
        m_server->stop();
        OpenRetry::setDelayForTesting(OpenRetry::kDelayMs);
    }

    void layoutAndSummary()
    {
        HookRecorder hooks;
        auto w = open(QStringLiteral("Vadesi geçmiş bakiyeniz var !"),
                      QStringLiteral("1.234,50"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Sipariş Onay"));
        // The user, account and total are joined with CRLF and padded labels.
        QCOMPARE(w->Label2->text(), QStringLiteral("Kullanıcı: AHMET YILMAZ\r\n"
                                                   "Cari     : DEMİR OTO YEDEK PARÇA\r\n"
                                                   "Tutar    : 1.234,50"));
        QCOMPARE(w->Label3->text(), QStringLiteral("Vadesi geçmiş bakiyeniz var !"));
        QCOMPARE(w->Label1->text(),
                 QStringLiteral("Yukarıda bilgileri verilen siparişi onaylıyor musunuz ?"));
        QCOMPARE(w->Button1->text(), QStringLiteral("Evet"));
        QCOMPARE(w->Button2->text(), QStringLiteral("Hayır"));
        QCOMPARE(w->teslimbox->title(), QStringLiteral("Teslim Durumu"));
        QCOMPARE(w->boxkargo->title(), QStringLiteral("Kargo Türleri"));
        QVERIFY(!w->kargocombo->isEditable());
        // Names from the server are shown as text, never as markup.
        QCOMPARE(w->Label2->textFormat(), Qt::PlainText);
        QCOMPARE(w->uyarikargo->textFormat(), Qt::PlainText);
        QVERIFY(hooks.messages().isEmpty());
        // Both lists came over one clone, which is closed again; the shared one stays closed.
        QVERIFY(!m_bagc.Connected());
        QTRY_COMPARE(m_server->activeConnections(), 0);
    }

    void deliveryModes_data()
    {
        // With three modes the second is preselected, with one mode that one, and with none
        // nothing is selected.
        QTest::addColumn<Items>("modes");
        QTest::addColumn<int>("checked");
        QTest::newRow("three modes: the second is preselected") << kThreeModes << 1;
        QTest::newRow("one mode: that one is preselected") << Items{{4, "Depodan Teslim"}} << 0;
        QTest::newRow("no modes: nothing is selected") << Items{} << -1;
    }

    void deliveryModes()
    {
        QFETCH(Items, modes);
        QFETCH(int, checked);
        CargoData d = standardData();
        d.modes = modes;
        serve(d);
        HookRecorder hooks;
        auto w = open();
        QStringList names;
        for (const auto &m : modes)
            names << m.second;
        QCOMPARE(texts(w->teslimbox), names);
        QCOMPARE(checkedIndex(w->teslimbox), checked);
        QCOMPARE(texts(w->boxkargo),
                 (QStringList{"Anlaşmalı Kargo", "Alıcı Ödemeli", "Yurt Dışı"}));
        QCOMPARE(checkedIndex(w->boxkargo), -1);
        QCOMPARE(w->kargocombo->count(), 0);
        // No cargo type is preselected, so no company list is requested until a type is clicked.
        QVERIFY(askedTypes().isEmpty());
    }

    void cargoCompanies_data()
    {
        // The combo always starts with a blank " " item. A single company is chosen at once, index
        // 1, with its warning; with two, the combo stays on the blank item.
        QTest::addColumn<int>("typeIndex");
        QTest::addColumn<int>("gn");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("warning");
        QTest::newRow("one company: chosen at once with its warning")
            << 0 << 5 << QStringList{" ", "Hızır Kargo"} << 1 << kHizir.uyari;
        QTest::newRow("two companies: none chosen")
            << 1 << 7 << QStringList{" ", "Atlas Kargo", "Yıldız Kargo"} << 0 << QString();
        QTest::newRow("no companies: only the blank item") << 2 << 9 << QStringList{" "} << 0
                                                           << QString();
    }

    void cargoCompanies()
    {
        QFETCH(int, typeIndex);
        QFETCH(int, gn);
        QFETCH(QStringList, items);
        QFETCH(int, current);
        QFETCH(QString, warning);
        HookRecorder hooks;
        auto w = open();
        clickType(*w, typeIndex);
        QCOMPARE(askedTypes(), QList<int>{gn});
        QCOMPARE(comboItems(w->kargocombo), items);
        QCOMPARE(w->kargocombo->currentIndex(), current);
        QCOMPARE(w->uyarikargo->text(), warning);
        QVERIFY(!m_bagc.Connected());
        QVERIFY(hooks.messages().isEmpty());
    }

    void choosingCompaniesAndTypes()
    {
        HookRecorder hooks;
        auto w = open();
        clickType(*w, 1);
        // The user picks the second company of two, then the blank item again.
        w->kargocombo->setFocus();
        // From the blank item, one Down gives Atlas and two give Yıldız.
        QTest::keyClick(w->kargocombo, Qt::Key_Down);
        QTest::keyClick(w->kargocombo, Qt::Key_Down);
        QCOMPARE(w->kargocombo->currentText(), QStringLiteral("Yıldız Kargo"));
        QCOMPARE(w->uyarikargo->text(), kYildiz.uyari);
        // Home returns to the blank item, and choosing it clears the warning.
        QTest::keyClick(w->kargocombo, Qt::Key_Home);
        QCOMPARE(w->kargocombo->currentIndex(), 0);
        QVERIFY(w->uyarikargo->text().isEmpty());
        QTest::keyClick(w->kargocombo, Qt::Key_Down);
        QCOMPARE(w->uyarikargo->text(), kAtlas.uyari);

        // Another type with no companies: warning gone, nothing chosen.
        clickType(*w, 2);
        QCOMPARE(comboItems(w->kargocombo), QStringList{" "});
        QVERIFY(w->uyarikargo->text().isEmpty());
        // Back to a type with two companies: reloaded, nothing chosen.
        clickType(*w, 1);
        QCOMPARE(w->kargocombo->currentIndex(), 0);
        QVERIFY(w->uyarikargo->text().isEmpty());
        // A type with one company chooses it again.
        clickType(*w, 0);
        QCOMPARE(w->kargocombo->currentText(), QStringLiteral("Hızır Kargo"));
        QCOMPARE(w->uyarikargo->text(), kHizir.uyari);
        // Every type click asks the server again, even for a type already loaded: 7, 9, 7 and then
        // 5.
        QCOMPARE(askedTypes(), (QList<int>{7, 9, 7, 5}));
        QVERIFY(hooks.messages().isEmpty());
    }

    void checksInOrder_data()
    {
        // The checks run in a fixed order: delivery mode, then cargo type, then company. A missing
        // mode is reported even when a type and its company are chosen. The company text keeps its
        // two spaces as the dialog shows them.
        QTest::addColumn<bool>("withModes");
        QTest::addColumn<int>("typeIndex");  // -1: no cargo type clicked
        QTest::addColumn<QString>("message");
        QTest::newRow("no delivery mode comes before everything")
            << false << -1 << "Lütfen Teslim Durumu Seçiniz !";
        QTest::newRow("no delivery mode, type and company chosen")
            << false << 0 << "Lütfen Teslim Durumu Seçiniz !";
        QTest::newRow("no cargo type") << true << -1 << "Lütfen Kargo Türünü Seçiniz !";
        QTest::newRow("two companies, none chosen") << true << 1 << "Lütfen Kargo  Seçiniz !";
        QTest::newRow("type without companies") << true << 2 << "Lütfen Kargo  Seçiniz !";
    }

    void checksInOrder()
    {
        QFETCH(bool, withModes);
        QFETCH(int, typeIndex);
        QFETCH(QString, message);
        CargoData d = standardData();
        if (!withModes)
            d.modes.clear();
        serve(d);
        HookRecorder hooks;
        auto w = open();
        if (typeIndex >= 0)
            clickType(*w, typeIndex);
        // A refused confirmation neither finishes nor hides the dialog.
        QSignalSpy finished(w.get(), &QDialog::finished);
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        QCOMPARE(hooks.texts(), QStringList{message});
        const MessageRequest shown = hooks.messages().first();
        QCOMPARE(shown.type, MsgDlgType::Warning);
        QCOMPARE(shown.buttons, MsgDlgButtons{MsgDlgBtn::OK});
        QVERIFY(finished.isEmpty());
        QVERIFY(w->isVisible());
        if (message == QLatin1String("Lütfen Kargo  Seçiniz !"))
            QTRY_COMPARE(QApplication::focusWidget(), w->kargocombo);
    }

    void confirmationSetsChoices_data()
    {
        // td is the mode id, kt the type id and KN the company's SIRANO. In the first row the
        // preselected second mode gives 12, type 0 gives 5 and its single company gives 501; in
        // the second, mode 2 gives 13, type 1 gives 7 and two Downs give Yıldız, 503.
        QTest::addColumn<int>("modeIndex");  // -1 keeps the preselected mode
        QTest::addColumn<int>("typeIndex");
        QTest::addColumn<int>("downKeys");   // company chosen with the keyboard
        QTest::addColumn<int>("td");
        QTest::addColumn<int>("kt");
        QTest::addColumn<int>("KN");
        QTest::newRow("preselected mode, the single company") << -1 << 0 << 0 << 12 << 5 << 501;
        QTest::newRow("third mode, second of two companies") << 2 << 1 << 2 << 13 << 7 << 503;
    }

    void confirmationSetsChoices()
    {
        QFETCH(int, modeIndex);
        QFETCH(int, typeIndex);
        QFETCH(int, downKeys);
        QFETCH(int, td);
        QFETCH(int, kt);
        QFETCH(int, KN);
        HookRecorder hooks;
        auto w = open();
        if (modeIndex >= 0)
            clickRadio(w->teslimbox, modeIndex);
        clickType(*w, typeIndex);
        for (int i = 0; i < downKeys; ++i)
            QTest::keyClick(w->kargocombo, Qt::Key_Down);
        QTest::keyClicks(w->aciklamagir, "Acil");
        QSignalSpy finished(w.get(), &QDialog::finished);
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(w->result(), int(QDialog::Accepted));
        QCOMPARE(w->td, td);
        QCOMPARE(w->kt, kt);
        QCOMPARE(w->KN, KN);
        QCOMPARE(w->aciklamagir->toPlainText(), QStringLiteral("Acil"));
        QVERIFY(hooks.messages().isEmpty());
    }

    // Clicking type 0 already selected Hızır, yet KN stays 0 after Hayır: it is set only when the
    // order is confirmed.
    void hayirCancels()
    {
        HookRecorder hooks;
        auto w = open();
        clickType(*w, 0);
        QSignalSpy finished(w.get(), &QDialog::finished);
        QTest::mouseClick(w->Button2, Qt::LeftButton);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(w->result(), int(QDialog::Rejected));
        QCOMPARE(w->KN, 0);
        QVERIFY(hooks.messages().isEmpty());
    }

    void serverDownWhileOpening()
    {
        // Nothing listens on this port, so opening the dialog fails at the connection.
        m_bagc.Params().SetValue(QStringLiteral("Port"), QString::number(Loopback::freePort()));
        HookRecorder hooks;
        auto w = open();
        // Eleven attempts, each in a plain box, then the failure dialog.
        QCOMPARE(hooks.messages().size(), 12);
        QCOMPARE(hooks.messages().last().text,
                 QStringLiteral("Bağlantı Kurulamıyor Lütfen Tekrar Deneyin ...!"));
        // The dialog still opens, only with empty groups, and Evet then reports the missing
        // delivery mode.
        QVERIFY(radios(w->teslimbox).isEmpty());
        QVERIFY(radios(w->boxkargo).isEmpty());
        hooks.clear();
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        QCOMPARE(hooks.texts(), QStringList{"Lütfen Teslim Durumu Seçiniz !"});
    }

    // A server error while the lists load escapes from the constructor. The connection used for it
    // is closed all the same, as the server's count shows.
    void listErrorWhileOpeningReachesTheOpener()
    {
        CargoData d = standardData();
        d.failTeslimVer = true;
        serve(d);
        HookRecorder hooks;
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 TONAYSIP(nullptr, &m_bagc, QString(), &m_bilgi, "0,00"));
        QTRY_COMPARE(m_server->activeConnections(), 0);
    }

    // A company list that cannot be loaded must not keep the previous type's companies:
    // the order would name a company of another cargo type.
    void companiesOfAnotherTypeNeverStay_data()
    {
        QTest::addColumn<bool>("serverDown");
        QTest::addColumn<int>("messages");
        // A server that cannot be reached gives eleven retry boxes plus the failure dialog, 12 in
        // all; a server error gives one ErrorReport carrying the server's text.
        QTest::newRow("server down") << true << 12;
        QTest::newRow("server answers with an error") << false << 1;
    }

    void companiesOfAnotherTypeNeverStay()
    {
        QFETCH(bool, serverDown);
        QFETCH(int, messages);
        CargoData d = standardData();
        // Removing type 7 makes its company request throw, while type 5 still loads.
        d.companies.remove(7);
        serve(d);
        HookRecorder hooks;
        auto w = open();
        clickType(*w, 0);
        QCOMPARE(w->kargocombo->currentText(), QStringLiteral("Hızır Kargo"));
        if (serverDown)
            m_bagc.Params().SetValue(QStringLiteral("Port"), QString::number(Loopback::freePort()));
        clickType(*w, 1);
        QCOMPARE(hooks.messages().size(), messages);
        if (!serverDown) {
            QCOMPARE(hooks.messages().first().kind, MessageRequest::Kind::ErrorReport);
            QVERIFY(hooks.texts().first().contains("Kargo türü bulunamadı"));
        }
        // The combo is emptied completely, not even the blank item is left, and the warning is
        // cleared. Evet then refuses with the company message.
        QCOMPARE(w->kargocombo->count(), 0);
        QVERIFY(w->uyarikargo->text().isEmpty());
        QVERIFY(!m_bagc.Connected());
        hooks.clear();
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        QCOMPARE(hooks.texts(), QStringList{"Lütfen Kargo  Seçiniz !"});
        QVERIFY(w->isVisible());
    }
};

QTEST_MAIN(TestOnaySip)
#include "tst_onaysip.moc"
