/*
 * Builds the Debian packages with cpack, unpacks them with dpkg-deb into a private root, and
 * checks what an operator would install: the file list, the package dependencies and the systemd
 * unit. It then starts the installed server over the installed configuration file with its TLS
 * lines switched on, and calls it with the installed telvin-call. The slots depend on their order:
 * initTestCase fills m_root, installedServerAnswersTheInstalledCall seeds live.db and sets m_port
 * and m_ca, and the backup slot writes orders through that same running server into that same
 * database. cleanupTestCase stops the server if it is still running.
 */
#include "baglantiu.h"
#include "dataset.h"
#include "programrun.h"
#include "proxim.h"
#include "serverconnection.h"
#include "testcerts.h"
#include "sqlitestorage.h"
#include "wireerror.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

#include <atomic>

namespace {

using Run = ProgramRun;

// Every outside command goes through here; the slots read the exit code, standard output and
// standard error from the ProgramRun it returns.
Run run(const QString &program, const QStringList &args)
{
    return runProgram(program, args);
}

}  // namespace

// The Debian packages as an operator gets them: built from this tree, unpacked into a
// throw-away root, the installed server started on free ports over its installed
// configuration file and called with the installed telvin-call; a backup taken while
// orders are written restores to a sound database that holds every acknowledged order.
class TestPackage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The throw-away root the packages are unpacked into; it is empty until initTestCase runs, so
    // installed() paths only mean something after that.
    QString m_root;
    // Started by installedServerAnswersTheInstalledCall and left running for the backup slot;
    // cleanupTestCase ends it.
    QProcess m_server;
    // The RPC port the server reported; it stays 0 if no port line was read, and the backup slot
    // checks for that first.
    quint16 m_port = 0;
    QByteArray m_ca; // the installed server speaks TLS with a certificate of this CA

    // Plain concatenation, so `path` must begin with "/": "/usr/bin/telvin-call" under ".../root"
    // gives ".../root/usr/bin/telvin-call".
    QString installed(const QString &path) const { return m_root + path; }
    QString server() const { return installed(QStringLiteral("/usr/bin/telvin-server")); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // -B puts the built .deb files into out/, where the next lines list them.
        const Run pack = run(QStringLiteral("cpack"),
                             {QStringLiteral("--config"), QStringLiteral(TELVIN_CPACK_CONFIG),
                              QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"),
                              file(QStringLiteral("out"))});
        QVERIFY2(pack.code == 0, qPrintable(pack.out + pack.err));
        m_root = file(QStringLiteral("root"));
        const QStringList debs =
            QDir(file(QStringLiteral("out"))).entryList({QStringLiteral("*.deb")});
        // Exactly these two names in this order (entryList sorts by name by default), so an extra,
        // missing or renamed package fails here.
        QCOMPARE(debs, QStringList({"telvin-b2b_1.0_amd64.deb", "telvin-server_1.0_amd64.deb"}));
        // Both packages are extracted into the same root, so it holds the files of both.
        for (const QString &deb : debs) {
            const Run x = run(QStringLiteral("dpkg-deb"),
                              {QStringLiteral("-x"), file(QStringLiteral("out/") + deb), m_root});
            QVERIFY2(x.code == 0, qPrintable(x.err));
        }
    }

    void filesAndDependencies()
    {
        for (const char *path : {"/usr/bin/telvin-b2b", "/usr/bin/telvin-server",
                                 "/usr/bin/telvin-call",
                                 "/usr/share/applications/telvin-b2b.desktop",
                                 "/usr/share/icons/hicolor/48x48/apps/telvin-b2b.png",
                                 "/usr/share/icons/hicolor/256x256/apps/telvin-b2b.png",
                                 "/lib/systemd/system/telvin-server.service",
                                 "/etc/telvin-server/telvin-server.conf"})
            QVERIFY2(QFileInfo::exists(installed(QLatin1String(path))), path);
        // dpkg-deb -f prints only the named control field, here Depends.
        const Run control = run(QStringLiteral("dpkg-deb"),
                                {QStringLiteral("-f"),
                                 file(QStringLiteral("out/telvin-server_1.0_amd64.deb")),
                                 QStringLiteral("Depends")});
        // Found from the libraries the server links, not written by hand.
        QVERIFY2(control.out.contains(QStringLiteral("libsqlite3-0"))
                     && control.out.contains(QStringLiteral("libqt6core6"))
                     && control.out.contains(QStringLiteral("libssl3")),
                 qPrintable(control.out));
        // The client's windows are measured with these fonts (Tahoma, Arial, Courier New).
        const Run client = run(QStringLiteral("dpkg-deb"),
                               {QStringLiteral("-f"),
                                file(QStringLiteral("out/telvin-b2b_1.0_amd64.deb")),
                                QStringLiteral("Depends")});
        QVERIFY2(client.out.contains(QStringLiteral("fonts-wine"))
                     && client.out.contains(QStringLiteral("fonts-liberation2")),
                 qPrintable(client.out));
        // The unit file is read from the unpacked root, not from the system.
        const Run unit = run(QStringLiteral("cat"),
                             {installed(QStringLiteral("/lib/systemd/system/telvin-server.service"))});
        QVERIFY(unit.out.contains(QStringLiteral("User=telvin-server")));
        QVERIFY(unit.out.contains(
            QStringLiteral("ExecStart=/usr/bin/telvin-server --config "
                           "/etc/telvin-server/telvin-server.conf serve")));
    }

    void installedServerAnswersTheInstalledCall()
    {
        const QString db = file(QStringLiteral("live.db"));
        // This database is also the live one the backup slot writes to and copies.
        const Run seed = run(server(), {QStringLiteral("--db"), db, QStringLiteral("seed"),
                                        QStringLiteral("--small")});
        QVERIFY2(seed.code == 0, qPrintable(seed.err));
        // The installed configuration file with its TLS lines switched on, as an operator
        // does; what the command line gives comes first.
        QString error;
        const TestCerts certs = TestCerts::make(file(QStringLiteral("tls")),
                                                {QStringLiteral("127.0.0.1")}, &error);
        QVERIFY2(certs.valid(), qPrintable(error));
        m_ca = certs.caPem;
        QFile shipped(installed(QStringLiteral("/etc/telvin-server/telvin-server.conf")));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        QString conf = QString::fromUtf8(shipped.readAll());
        // The shipped commented-out lines are replaced with live ones that point at the generated
        // certificate and key; if the shipped wording differs, replace changes nothing and the
        // count below fails.
        conf.replace(QStringLiteral("# tls-cert = /etc/telvin-server/tls/server.pem"),
                     QStringLiteral("tls-cert = ") + certs.certificateFile);
        conf.replace(QStringLiteral("# tls-key = /etc/telvin-server/tls/server.key"),
                     QStringLiteral("tls-key = ") + certs.keyFile);
        // Exactly two uncommented lines now begin with "tls-".
        QCOMPARE(conf.count(QStringLiteral("\ntls-")), 2);
        QFile edited(file(QStringLiteral("telvin-server.conf")));
        QVERIFY(edited.open(QIODevice::WriteOnly));
        edited.write(conf.toUtf8());
        edited.close();
        // Port 0 for both RPC and HTTP lets the server choose free ports and report them; TLS
        // comes only from the edited configuration file.
        m_server.start(server(),
                       {QStringLiteral("--config"), edited.fileName(),
                        QStringLiteral("--db"), db, QStringLiteral("--bind"),
                        QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QStringLiteral("0"),
                        QStringLiteral("--http-port"), QStringLiteral("0"),
                        QStringLiteral("--outbox"), file(QStringLiteral("outbox")),
                        QStringLiteral("serve")});
        // The server prints "rpc=N http=M" once it listens; the loop reads standard output in 1 s
        // waits for up to 30 s until that line appears.
        const QRegularExpression ports(QStringLiteral("rpc=(\\d+) http=(\\d+)"));
        QByteArray output;
        QElapsedTimer waited;
        waited.start();
        while (!ports.match(QString::fromLatin1(output)).hasMatch() && waited.elapsed() < 30000) {
            m_server.waitForReadyRead(1000);
            output += m_server.readAllStandardOutput();
        }
        const auto match = ports.match(QString::fromLatin1(output));
        // If no port line came, the failure message is the server's standard error.
        QVERIFY2(match.hasMatch(), m_server.readAllStandardError().constData());
        m_port = quint16(match.captured(1).toUInt());

        const QString call = installed(QStringLiteral("/usr/bin/telvin-call"));
        const QStringList signIn{QStringLiteral("--port"), QString::number(m_port),
                                 QStringLiteral("--tls-ca"), certs.caFile,
                                 QStringLiteral("--user"), QStringLiteral("DEMO"),
                                 QStringLiteral("--password"), QStringLiteral("1234"),
                                 QStringLiteral("--machine"), QStringLiteral("DEMO-BAYI-PC")};
        // Signed in over TLS, the call exits 0 and prints a JSON object with a "result" key.
        const Run balance = run(call, signIn + QStringList{QStringLiteral("CariDurumVer"),
                                                           QStringLiteral("1")});
        QVERIFY2(balance.code == 0, qPrintable(balance.err));
        QVERIFY(balance.out.contains(QStringLiteral("\"result\"")));
        // The same call without user, password or machine is refused with exit code 1.
        const Run anonymous = run(call, {QStringLiteral("--port"), QString::number(m_port),
                                         QStringLiteral("--tls-ca"), certs.caFile,
                                         QStringLiteral("CariDurumVer"), QStringLiteral("1")});
        QCOMPARE(anonymous.code, 1);
        // A plain connection is refused with exit code 1 and the server's message that only TLS
        // connections are accepted.
        const Run inClear = run(call, {QStringLiteral("--port"), QString::number(m_port),
                                       QStringLiteral("--plain"), QStringLiteral("EchoString"),
                                       QStringLiteral("x")});
        QCOMPARE(inClear.code, 1);
        QVERIFY2(inClear.err.contains(
                     QStringLiteral("Sunucu yalnızca şifreli (TLS) bağlantı kabul ediyor")),
                 qPrintable(inClear.err));
    }

    void backupWhileOrdersAreWrittenRestoresEveryAcknowledgedOrder()
    {
        // The server and port come from the previous slot.
        QVERIFY(m_port != 0);
        const QString live = file(QStringLiteral("live.db"));
        std::atomic<bool> stop{false};
        std::atomic<int> acknowledged{0};
        QString writerError;
        // One dealer sends order after order, each with a note of its own number.
        QFuture<void> writer = QtConcurrent::run([&] {
            try {
                ServerConnection c;
                c.Params().SetValue(QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
                c.Params().SetValue(QStringLiteral("Port"), QString::number(m_port));
                c.Params().SetValue(QStringLiteral("TlsCa"), QString::fromUtf8(m_ca));
                c.SetCredentials(QStringLiteral("DEMO-BAYI-PC"), QStringLiteral("DEMO"),
                                 QStringLiteral("1234"));
                c.Open();
                TServerMethods1Client proxy(c.DBXConnection());
                TSonucBilgisi record;
                record.Kopyala(*proxy.BuyukGetir(QStringLiteral("DEMO-BAYI-PC")));
                // Each call gets its own newly allocated copy of the session record.
                const auto copy = [&] {
                    auto *r = new TSonucBilgisi;
                    r->Kopyala(record);
                    return r;
                };
                for (int n = 0; !stop; ++n) {
                    proxy.SepetEkle2(copy(), 1, 10 + n % 50, {}, {}, 1, 20, 10, 0,
                                     record.Sirano(), 0, 0, 0, 0);
                    // A refused order ends the writer through the exception; its message lands in
                    // writerError, which is checked after the writer stops.
                    if (!proxy.SiparisKaydet(copy(), 1, 2, 1, QStringLiteral("yük-%1").arg(n),
                                             record.Sirano(), 1))
                        throw std::runtime_error("an order was not taken");
                    acknowledged = n + 1;
                }
            } catch (const std::exception &e) {
                writerError = QString::fromUtf8(e.what());
            }
        });
        // At least 20 orders must be acknowledged before the backup starts; isFinished stops the
        // wait early if the writer has died.
        QTRY_VERIFY_WITH_TIMEOUT(acknowledged >= 20 || writer.isFinished(), 60000);
        const int before = acknowledged;
        QElapsedTimer timer;
        timer.start();
        const QString copy = file(QStringLiteral("yedek.db"));
        // The backup runs as a separate process on the live database while the server keeps
        // writing to it.
        const Run backup = run(server(), {QStringLiteral("--db"), live, QStringLiteral("backup"),
                                          copy});
        const qint64 backupMs = timer.elapsed();
        // Acknowledgments that arrived while the backup ran: with before = 25 and 31 acknowledged
        // once it returns, during = 6.
        const int during = acknowledged - before;
        // The writer must get five more orders through after the backup, so the server is still
        // taking orders once the copy is done.
        QTRY_VERIFY_WITH_TIMEOUT(acknowledged >= before + during + 5 || writer.isFinished(),
                                 60000);
        stop = true;
        writer.waitForFinished();
        QVERIFY2(writerError.isEmpty(), qPrintable(writerError));
        QVERIFY2(backup.code == 0, qPrintable(backup.err));
        QVERIFY(backup.out.startsWith(QStringLiteral("Yedek alındı: ")));
        // No ".part" file is left next to the copy.
        QVERIFY(!QFileInfo::exists(copy + QStringLiteral(".part")));

        const QString restored = file(QStringLiteral("geri.db"));
        // The copy is restored into a fresh file, which is then checked and asked for its status.
        const Run restore = run(server(), {QStringLiteral("--db"), restored,
                                           QStringLiteral("restore"), copy});
        QVERIFY2(restore.code == 0, qPrintable(restore.err));
        const Run check = run(server(), {QStringLiteral("--db"), restored, QStringLiteral("check")});
        QVERIFY2(check.code == 0, qPrintable(check.out + check.err));
        QVERIFY(check.out.startsWith(QStringLiteral("Veritabanı sağlam")));
        const Run status = run(server(), {QStringLiteral("--db"), restored,
                                          QStringLiteral("status")});
        QVERIFY2(status.code == 0 && status.out.contains(QStringLiteral("Son siparişler:")),
                 qPrintable(status.out + status.err));

        // Every order acknowledged before the backup began is in it, each once; of the
        // orders acknowledged while it ran, none or some, never a duplicate.
        QSet<QString> notes;
        int copies = 0;
        {
            SqliteStorage db(restored);
            const auto orders = db.orders(1);
            for (int r = 0; r < orders->RecordCount(); ++r) {
                const QString note = orders->FieldByName(QStringLiteral("VERENINNOTU")).stringAt(r);
                if (note.startsWith(QStringLiteral("yük-"))) {
                    notes.insert(note);
                    ++copies;
                }
            }
        }
        // Equal counts mean no note appears twice in the restored orders.
        QCOMPARE(copies, notes.size());
        // Every order numbered 0 to before - 1 must be in the copy.
        for (int n = 0; n < before; ++n)
            QVERIFY2(notes.contains(QStringLiteral("yük-%1").arg(n)), qPrintable(QString::number(n)));
        // With before = 25 and during = 6, the copy may hold at most 32 such notes.
        QVERIFY(notes.size() <= before + during + 1);
        qInfo("backup under load: %s, %lld ms, %d orders acknowledged before it, %d during it, "
              "%d in the copy",
              qPrintable(backup.out.trimmed()), static_cast<long long>(backupMs), before, during,
              int(notes.size()));
    }

    void cleanupTestCase()
    {
        // Only a server that is still running is stopped, for example one that started even though
        // a later step of its slot failed.
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            m_server.waitForFinished(30000);
        }
    }
};

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
