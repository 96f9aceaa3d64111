/*
 * Drives the login dialog on its own: its designed controls, the upper-casing of typed text, how a
 * settings file written before construction fills the fields, the warnings Enter gives on blank
 * fields, the Vazgeç exit, and a login against a local port nobody listens on. Each test builds a
 * fresh dialog, and init deletes the settings file, so every test starts from none. HookRecorder
 * collects the message texts, sounds and exit codes the dialog produces, and the tests compare
 * against those lists. Only the unreachable-server test gives the dialog a connection (m_bagc) and
 * a result record (m_bilgi), and it sets them before calling Button1Click.
 */
#include "baglantiu.h"
#include "girisformu.h"
#include "hookrecorder.h"
#include "openwithretry.h"
#include "serverconnection.h"
#include "warnings.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QtTest>

// The dialog's own behaviour: fields, keys, settings and a server that cannot be reached.
// The whole login against the distributor's server is covered end to end elsewhere.
class TestGirisFormu : public QObject
{
    Q_OBJECT

    ServerConnection m_bagc;
    TSonucBilgisi m_bilgi;

    // Looks the control up by object name and stops the whole run with qFatal when it is missing,
    // so a renamed control is reported by name and never dereferenced as null.
    template <typename T> T *child(QWidget &w, const char *name)
    {
        T *c = w.findChild<T *>(QLatin1String(name));
        if (!c)
            qFatal("missing control %s", name);
        return c;
    }

    // Writes the bytes unchanged at the dialog's own settings path, so the next Tgirisform
    // constructed reads them as its stored login.
    void writeIni(const QByteArray &text)
    {
        QFile f(Tgirisform::settingsPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

private slots:
    void initTestCase()
    {
        // Test mode sends QStandardPaths to test-only locations, so settingsPath() never points at
        // a real user's ayar.ini.
        QStandardPaths::setTestModeEnabled(true);
        OpenRetry::setDelayForTesting(1);
    }
    void init()
    {
        failOnUnexpectedWarnings();
        // Without a file the constructor uses its defaults: a checked remember box and empty
        // fields, as designState expects.
        QFile::remove(Tgirisform::settingsPath());
    }

    void designState()
    {
        Tgirisform w;
        QCOMPARE(w.windowTitle(), QString("Giriş"));
        QCOMPARE(child<QPushButton>(w, "Button1")->text(), QString("Giriş"));
        QCOMPARE(child<QPushButton>(w, "Button2")->text(), QString("Vazgeç"));
        QVERIFY(child<QCheckBox>(w, "benihatirla")->isChecked());
        QVERIFY(child<QLineEdit>(w, "adi")->text().isEmpty());
        QCOMPARE(child<QLineEdit>(w, "sifre")->echoMode(), QLineEdit::Password);
        QVERIFY(child<QWidget>(w, "RxGIFAnimator1")->isHidden());
        // A framed top-level dialog of its own (taskbar entry, centred by the system), even
        // when the main window that opens it is not shown yet.
        QWidget owner;
        // The owner is passed as parent, yet the check below expects no parent widget: the dialog
        // stays a top-level Qt::Dialog.
        Tgirisform owned(&owner);
        QCOMPARE(owned.windowType(), Qt::Dialog);
        QVERIFY(!owned.parentWidget());
    }

    void typedTextBecomesUpperCase()
    {
        Tgirisform w;
        // Lower-case keys are typed; the fields must show them in upper case, the password
        // included.
        QTest::keyClicks(child<QLineEdit>(w, "adi"), "bayi01");
        QTest::keyClicks(child<QLineEdit>(w, "sifre"), "gizli");
        QCOMPARE(child<QLineEdit>(w, "adi")->text(), QString("BAYI01"));
        QCOMPARE(child<QLineEdit>(w, "sifre")->text(), QString("GIZLI"));
    }

    void settingsFill_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("name");
        // The INI uses CRLF line ends and the non-ASCII key hatırla; the third row leaves that key
        // out and still expects the box checked and the fields filled.
        QTest::newRow("remembered")
            << QByteArray("[kullanici]\r\nisim=AHMET\r\nsifre=1234\r\nhatırla=1\r\n") << true
            << "AHMET";
        QTest::newRow("not remembered leaves the fields empty")
            << QByteArray("[kullanici]\r\nisim=AHMET\r\nsifre=1234\r\nhatırla=0\r\n") << false
            << "";
        QTest::newRow("missing flag reads as remembered")
            << QByteArray("[kullanici]\r\nisim=AHMET\r\nsifre=1234\r\n") << true << "AHMET";
    }

    void settingsFill()
    {
        QFETCH(QByteArray, ini);
        QFETCH(bool, checked);
        QFETCH(QString, name);
        writeIni(ini);
        Tgirisform w;
        QCOMPARE(child<QCheckBox>(w, "benihatirla")->isChecked(), checked);
        QCOMPARE(child<QLineEdit>(w, "adi")->text(), name);
        // The password is expected only when the name is, so name and password both follow the
        // remember flag.
        QCOMPARE(child<QLineEdit>(w, "sifre")->text(), name.isEmpty() ? QString() : "1234");
    }

    void enterInBlankFieldsWarns()
    {
        HookRecorder hooks;
        Tgirisform w;
        w.show();
        // The window must be exposed before key events are sent to its fields.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *adi = child<QLineEdit>(w, "adi");
        auto *sifre = child<QLineEdit>(w, "sifre");
        // Spaces alone still produce the blank-name warning, so the name is trimmed before it is
        // checked.
        adi->setText("   ");
        QTest::keyClick(adi, Qt::Key_Return);
        QCOMPARE(hooks.texts(), QStringList{"Lütfen kullanıcı adını giriniz !"});
        QCOMPARE(hooks.messages().first().kind, MessageRequest::Kind::WarningBox);
        // The warning also records exactly one sound, with the value 16.
        QCOMPARE(hooks.sounds, QList<int>{16});

        adi->setText("AHMET");
        // Once a name is given, Enter in adi moves the focus to sifre instead of starting a login.
        QTest::keyClick(adi, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), sifre);
        QTest::keyClick(sifre, Qt::Key_Return);
        QCOMPARE(hooks.texts().last(), QString("Lütfen kullanıcı şifresini giriniz !"));
        // No login was started.
        QCOMPARE(child<QPushButton>(w, "Button1")->text(), QString("Giriş"));
        // The unchanged caption and the enabled button show that neither Enter started an attempt.
        QVERIFY(child<QPushButton>(w, "Button1")->isEnabled());
    }

    void vazgecEndsTheProgram()
    {
        HookRecorder hooks;
        Tgirisform w;
        QTest::mouseClick(child<QPushButton>(w, "Button2"), Qt::LeftButton);
        // Clicking Vazgeç records a single exit with code 0.
        QCOMPARE(hooks.exits, QList<int>{0});
    }

    void unreachableServerFailsAndAllowsRetry()
    {
        QTcpServer probe;
        // Port 0 makes the system pick a free port; closing the server right away leaves a port
        // where connections are refused.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        // The client's connection is pointed at that closed port before the dialog gets it.
        m_bagc.Params().SetValue("Port", QString::number(port));
        HookRecorder hooks;
        Tgirisform w;
        w.bagim = &m_bagc;
        w.Bilgim = &m_bilgi;
        child<QLineEdit>(w, "adi")->setText("AHMET");
        child<QLineEdit>(w, "sifre")->setText("1234");
        // While the attempts run, the button reads "Bağlanıyor..." and is disabled.
        w.Button1Click();
        QCOMPARE(child<QPushButton>(w, "Button1")->text(), QString("Bağlanıyor..."));
        QVERIFY(!child<QPushButton>(w, "Button1")->isEnabled());
        // Enter in the password while the login runs starts no second one.
        QTest::keyClick(child<QLineEdit>(w, "sifre"), Qt::Key_Return);
        // Polls the recorded texts for up to 20 seconds until the final failure message appears.
        QTRY_VERIFY_WITH_TIMEOUT(hooks.texts().contains("Bağlantı Kurulamadı !"), 20000);
        // Eleven failed attempts, each in a plain box, then the failure as an error.
        QCOMPARE(hooks.messages().size(), 12);
        QCOMPARE(hooks.messages().last().type, MsgDlgType::Error);
        QCOMPARE(child<QPushButton>(w, "Button1")->text(), QString("Giriş!"));
        QVERIFY(child<QPushButton>(w, "Button1")->isEnabled());
        // A failed login writes no settings file.
        QVERIFY(!QFile::exists(Tgirisform::settingsPath()));
    }
};

QTEST_MAIN(TestGirisFormu)
#include "tst_girisformu.moc"
