/*
 * Tests the update window: the real test server publishes a signed 3 MiB package once, and each
 * case restores that package and signature pair before changing one thing about it. Some cases use
 * a fresh canned HTTP server as the download host. A HookRecorder collects the messages, installs,
 * program starts and exits the window asks for. Each case builds a Tdosyaindir and calls
 * FormActivate directly, so the download and its checks run to their end before the assertions.
 */
#include "cannedhttpserver.h"
#include "config.h"
#include "dosyaindiru.h"
#include "hookrecorder.h"
#include "testserver.h"
#include "updatesignature.h"
#include "warnings.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QStandardPaths>
#include <QtTest>

// The update window: its texts and progress, the signed download against the distributor's
// server (which published a package with a key of its own making), and every way a package
// is refused before anything is installed.
class TestDosyaIndir : public QObject
{
    Q_OBJECT

    TestServer m_real;
    // The same bytes are written back in init, served by the canned server and compared with the
    // saved local file.
    QByteArray m_package;    // as published
    // Read from the .sig file publishUpdate wrote beside the package, so the canned server can
    // serve a signature that matches.
    QByteArray m_signature;  // as the server signed it
    // Created in init and deleted in cleanup, so every case starts with an empty request list and
    // no leftover responses.
    CannedHttpServer *m_server = nullptr;

    QString bilgiText(Tdosyaindir &w) { return w.findChild<QLabel *>("bilgi")->text(); }
    // The suffix ".sig" gives the signature's path beside the package.
    QString published(const char *suffix = "") const
    {
        return m_real.updatesFolder() + "/telvin-b2b.deb" + suffix;
    }
    // Truncates any existing file; comparing the written count with the size makes a short write
    // fail the case.
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    // The canned server as the download host, serving the published pair.
    void cannedServesThePublishedPair()
    {
        // Both paths answer with the published bytes, so this pair verifies; only the host the
        // client downloads from changes.
        m_server->setResponseFor("/guncelleme/telvin-b2b.deb", 200, m_package);
        m_server->setResponseFor("/guncelleme/telvin-b2b.deb.sig", 200, m_signature);
        clientConfig().downloadHost = m_server->baseAddress();
    }
    // Hidden files are listed too, so a partial or temporary file left beside the package by a
    // refused download would show up.
    static QStringList leftovers()
    {
        const QFileInfo saved(Tdosyaindir::localPackagePath());
        return saved.dir().entryList({"telvin-b2b*"}, QDir::Files | QDir::Hidden);
    }

private slots:
    void initTestCase()
    {
        // QStandardPaths then returns test-only locations, so writing the local package does not
        // touch the user's own folders.
        QStandardPaths::setTestModeEnabled(true);
        // The decimal comma in texts such as "%50,00" and "1,50" comes from this locale.
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        m_real.setTls(false);
        QVERIFY2(m_real.start(), qPrintable(m_real.error()));
        // 3 * 1024 * 1024 = 3145728 bytes, which the progress text shows as 3,00 Mb.
        m_package = TestServer::samplePackage(3 * 1024 * 1024);
        QVERIFY2(m_real.publishUpdate(m_package), qPrintable(m_real.error()));
        QFile sig(published(".sig"));
        QVERIFY(sig.open(QIODevice::ReadOnly));
        m_signature = sig.readAll();
    }
    void init()
    {
        failOnUnexpectedWarnings();
        // Called for every case because several cases overwrite clientConfig fields such as
        // downloadHost and updatePublicKeyPem.
        m_real.configureClient();
        // Every case starts from the published pair, whatever the last one did to it.
        write(published(), m_package);
        write(published(".sig"), m_signature);
        m_server = new CannedHttpServer(this);
    }
    void cleanup()
    {
        delete m_server;
        // Without this, a package saved by one case would still be there for the next case's
        // leftovers check.
        QFile::remove(Tdosyaindir::localPackagePath());
    }

    void labelNamesBothVersions()
    {
        Tdosyaindir w(nullptr, 2);
        QCOMPARE(w.windowTitle(), QString("Dosya İndir"));
        QCOMPARE(w.findChild<QLabel *>("sLabel1")->text(),
                 QString("Telvin Otomotiv B2B Programının\r\nYeni versiyonu indirilecektir\r\n"
                         "Lütfen Bekleyiniz...!\r\nVersion: 2-1"));
        QCOMPARE(w.url(), m_real.webAddress() + "/guncelleme/telvin-b2b.deb");
    }

    void progressText()
    {
        Tdosyaindir w(nullptr, 2);
        // 1572864 of 3145728 is half: 1572864 / 1048576 = 1,50 Mb, 3145728 / 1048576 = 3,00 Mb,
        // 50,00 percent.
        w.NetHTTPClient1ReceiveData(3145728, 1572864);
        QCOMPARE(bilgiText(w), QString("Bilgi: %50,00  İndirilen: 1,50/3,00 Mb"));
        QCOMPARE(w.findChild<QProgressBar *>("ProgressBar1")->maximum(), 3145728);
        QCOMPARE(w.findChild<QProgressBar *>("ProgressBar1")->value(), 1572864);
        // A total of 0 means the length is unknown; the label and the bar keep their last values.
        w.NetHTTPClient1ReceiveData(0, 500);  // unknown length leaves everything as it was
        QCOMPARE(bilgiText(w), QString("Bilgi: %50,00  İndirilen: 1,50/3,00 Mb"));
    }

    void checkedPackageGoesToTheInstaller_data()
    {
        QTest::addColumn<bool>("withLength");
        QTest::newRow("with content length") << true;
        QTest::newRow("without content length") << false;
    }

    void checkedPackageGoesToTheInstaller()
    {
        QFETCH(bool, withLength);
        cannedServesThePublishedPair();
        // The final false serves the package without a Content-Length, so no total is known and
        // the label stays empty (checked at the end).
        if (!withLength)
            m_server->setResponseFor("/guncelleme/telvin-b2b.deb", 200, m_package, {}, false);
        // A stale file at the local path must be replaced by the downloaded package, as the
        // read-back below shows.
        write(Tdosyaindir::localPackagePath(), "an older download");
        HookRecorder hooks;
        Tdosyaindir w(nullptr, 2);
        w.show();
        w.FormActivate();
        w.FormActivate();  // a second activation does not download again

        // Exactly two requests, one for the package and one for its signature, prove the second
        // activation did not download again.
        QCOMPARE(m_server->requests.size(), 2);
        const QByteArray head = m_server->requests.first();
        QVERIFY(head.startsWith("GET /guncelleme/telvin-b2b.deb "));
        QVERIFY(head.contains("User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64)"));
        QVERIFY(head.contains("Accept-Language: en-US,tr-TR;q=0.8,tr;q=0.6,en;q=0.4"));
        QVERIFY(m_server->requests.last().startsWith("GET /guncelleme/telvin-b2b.deb.sig "));
        QVERIFY2(hooks.messages().isEmpty(), qPrintable(hooks.texts().join('\n')));
        QCOMPARE(hooks.installedPackages, QStringList{Tdosyaindir::localPackagePath()});
        QFile saved(Tdosyaindir::localPackagePath());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), m_package);
        // Readable for the installer, runnable by nobody.
        QCOMPARE(QFile::permissions(Tdosyaindir::localPackagePath())
                     & (QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup
                        | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
        // After installing, the window starts the program once by name and exits with code 0.
        QCOMPARE(hooks.startedPrograms.size(), 1);
        QCOMPARE(hooks.startedPrograms.first().first, QString("telvin-b2b"));
        QCOMPARE(hooks.exits, QList<int>{0});
        if (withLength)
            QCOMPARE(bilgiText(w), QString("Bilgi: %100,00  İndirilen: 3,00/3,00 Mb"));
        else
            QVERIFY(bilgiText(w).isEmpty());
    }

    void failedInstallationSaysWhatToDo_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("message");
        // %1 is replaced with the local package path when the expected text is compared.
        QTest::newRow("refused") << int(InstallResult::Outcome::Failed)
                                 << "yönetici izni verilmedi"
                                 << "Güncelleme indirildi ve doğrulandı, ancak kurulamadı: "
                                    "yönetici izni verilmedi.\r\nPaket şurada: %1\r\n"
                                    "Kurmak için bir uçbirimde şunu çalıştırınız:\r\n"
                                    "sudo apt install \"%1\"";
        QTest::newRow("desktop installer") << int(InstallResult::Outcome::OpenedByDesktop)
                                           << QString()
                                           << "Güncelleme paketi kurulum programında açıldı.\r\n"
                                              "Kurulum bittikten sonra programı yeniden "
                                              "başlatınız.\r\nPaket: %1";
    }

    void failedInstallationSaysWhatToDo()
    {
        QFETCH(int, outcome);
        QFETCH(QString, detail);
        QFETCH(QString, message);
        HookRecorder hooks;
        // The recorded install answer decides the outcome the window reports, with detail as its
        // reason.
        hooks.installAnswer = {InstallResult::Outcome(outcome), detail};
        Tdosyaindir w(nullptr, 2);
        w.FormActivate();
        const QString path = Tdosyaindir::localPackagePath();
        QCOMPARE(hooks.texts(), QStringList{message.arg(path)});
        QCOMPARE(hooks.installedPackages, QStringList{path});
        // When the install fails or is handed to the desktop installer, the program is not
        // restarted, but the window still exits with 0.
        QVERIFY(hooks.startedPrograms.isEmpty());
        QCOMPARE(hooks.exits, QList<int>{0});
        // The checked package stays for the user to install.
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), m_package);
    }

    void failedDownloadEndsWithAnError_data()
    {
        QTest::addColumn<bool>("serverUp");
        QTest::newRow("no server") << false;
        QTest::newRow("error page") << true;
    }

    void failedDownloadEndsWithAnError()
    {
        QFETCH(bool, serverUp);
        // In the "no server" row the port is closed, so the connection fails; otherwise the 404
        // page itself is the error.
        m_server->setResponse(404, "<html>yok</html>", true, "text/html");
        clientConfig().downloadHost = m_server->baseAddress();
        if (!serverUp)
            m_server->close();
        HookRecorder hooks;
        Tdosyaindir w(nullptr, 2);
        w.FormActivate();
        QCOMPARE(hooks.messages().size(), 1);
        QCOMPARE(hooks.messages().first().kind, MessageRequest::Kind::ErrorBox);
        // Only the prefix is compared, since the error detail differs between a refused connection
        // and a 404.
        QVERIFY(hooks.messages().first().text.startsWith("Hata Oluştu !\r\nHata: "));
        QVERIFY(hooks.installedPackages.isEmpty());
        QVERIFY(hooks.startedPrograms.isEmpty());
        QCOMPARE(hooks.exits, QList<int>{0});
    }

    void untrustedPackageIsRefused_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        // Changed bytes, a shorter package, a foreign key and a swapped body all fail the
        // signature check with the same reason.
        const QString mismatch = "imza paketle uyuşmuyor";
        QTest::newRow("altered byte") << "altered" << mismatch;
        QTest::newRow("truncated package") << "truncated" << mismatch;
        QTest::newRow("signed with another key") << "otherKey" << mismatch;
        QTest::newRow("proxy swaps the package") << "proxy" << mismatch;
        QTest::newRow("signature missing") << "noSignature"
                                           << "imza dosyası indirilemedi (HTTP 404";
        QTest::newRow("signature malformed") << "shortSignature"
                                             << "imza geçersiz (64 bayt olmalı, 10 bayt geldi)";
        QTest::newRow("built-in key unreadable") << "badKey"
                                                 << "programdaki güncelleme anahtarı okunamadı";
        QTest::newRow("redirect to another host")
            << "redirect" << "indirme başka bir sunucuya yönlendirildi (" + m_real.webAddress()
                                 + "/guncelleme/telvin-b2b.deb)";
    }

    void untrustedPackageIsRefused()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        if (fault == "altered") {
            QByteArray altered = m_package;
            // Flipping the lowest bit of the middle byte keeps the size, so only the signature
            // check can catch the change.
            altered[altered.size() / 2] = char(altered[altered.size() / 2] ^ 0x01);
            write(published(), altered);
        } else if (fault == "truncated") {
            write(published(), m_package.left(m_package.size() - 1));
        } else if (fault == "otherKey") {
            // A new key pair's public key, which the server's signature was not made with.
            clientConfig().updatePublicKeyPem = UpdateSignature::makeKeyPair(nullptr).publicPem;
        } else if (fault == "badKey") {
            clientConfig().updatePublicKeyPem = "-----BEGIN PUBLIC KEY-----\nAAAA\n"
                                                "-----END PUBLIC KEY-----\n";
        } else if (fault == "proxy") {
            cannedServesThePublishedPair();
            // A package of the same size with 5 bytes replaced at offset 100, served with the real
            // signature.
            m_server->setResponseFor("/guncelleme/telvin-b2b.deb", 200,
                                     TestServer::samplePackage(m_package.size()).replace(100, 5, "kotu!"));
        } else if (fault == "noSignature") {
            // With the .sig file gone, the real server answers 404 for the signature.
            QVERIFY(QFile::remove(published(".sig")));
        } else if (fault == "shortSignature") {
            write(published(".sig"), m_signature.left(10));
        } else if (fault == "redirect") {
            m_server->setResponseFor("/guncelleme/telvin-b2b.deb", 302, {},
                                     "Location: " + m_real.webAddress().toUtf8()
                                         + "/guncelleme/telvin-b2b.deb\r\n");
            clientConfig().downloadHost = m_server->baseAddress();
        }
        // The stale file must be gone after the refusal too, since leftovers() is expected to be
        // empty.
        write(Tdosyaindir::localPackagePath(), "an older download");
        HookRecorder hooks;
        Tdosyaindir w(nullptr, 2);
        w.FormActivate();
        QCOMPARE(hooks.messages().size(), 1);
        QCOMPARE(hooks.messages().first().kind, MessageRequest::Kind::ErrorBox);
        QVERIFY2(hooks.texts().first().startsWith("Güncelleme doğrulanamadı: " + reason),
                 qPrintable(hooks.texts().first()));
        QVERIFY(hooks.installedPackages.isEmpty());
        QVERIFY(hooks.startedPrograms.isEmpty());
        QCOMPARE(hooks.exits, QList<int>{0});
        QCOMPARE(leftovers(), QStringList());
    }

    void clientWithoutKeyRefusesToUpdate()
    {
        // With no key, the window refuses before any request, as the empty request list shows.
        clientConfig().updatePublicKeyPem.clear();
        cannedServesThePublishedPair();
        HookRecorder hooks;
        Tdosyaindir w(nullptr, 2);
        w.FormActivate();
        QCOMPARE(hooks.texts(),
                 QStringList{"Güncelleme yapılamıyor: bu programda güncellemeleri doğrulayacak "
                             "anahtar yok.\r\nYeni sürümü lütfen firmanızdan isteyiniz."});
        QVERIFY(m_server->requests.isEmpty());
        QVERIFY(hooks.installedPackages.isEmpty());
        QCOMPARE(hooks.exits, QList<int>{0});
    }
};

QTEST_MAIN(TestDosyaIndir)
#include "tst_dosyaindir.moc"
