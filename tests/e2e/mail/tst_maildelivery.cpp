#include "proxim.h"
#include "serverconnection.h"
#include "smtpsink.h"
#include "sqlitestorage.h"
#include "testserver.h"

#include <QFile>
#include <QTest>

// The server's outbox delivered to a real SMTP relay on a loopback port: kept while the
// relay is down, retried across a restart, taken exactly once when the relay is back.
class TestMailDelivery : public QObject
{
    Q_OBJECT

    SmtpSink sink;
    TestServer server;

    QStringList serveArgs() const
    {
        return {QStringLiteral("--smtp-host"), QStringLiteral("127.0.0.1"),
                QStringLiteral("--smtp-port"), QString::number(sink.port()),
                QStringLiteral("--smtp-retry"), QStringLiteral("1")};
    }

    int sendMail(const QString &subject, const QString &text)
    {
        ServerConnection c;
        server.connect(c, QStringLiteral("DEMO-BAYI-PC"));
        c.Open();
        TServerMethods1Client proxy(c.DBXConnection());
        const QString machine = QStringLiteral("DEMO-BAYI-PC");
        const QString e;
        return proxy.MailGonserCariNormal(machine, subject, e, e, e, e, e, e, e, e, e, e,
                                          QStringLiteral("DEMO"), e,
                                          QStringLiteral("demo@bayi.example"), e, text);
    }

private slots:
    void keptWhileRelayIsDownThenDeliveredOnce()
    {
        QVERIFY2(server.start(serveArgs()), qPrintable(server.error()));
        SqliteStorage db(server.databasePath());

        // The relay is not up yet.
        const int id = sendMail(QStringLiteral("Sipariş\r\nBcc: herkes@example.com"),
                                QStringLiteral("Merhaba,\"Şişli depo\""));
        QVERIFY(id > 0);
        const auto attempts = [&] {
            for (const MailRecord &m : db.mails())
                if (m.id == id)
                    return m.attempts;
            return -1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(attempts() >= 2, 30000);  // retried, not given up
        MailRecord kept = db.mails().back();
        QCOMPARE(kept.id, id);
        QCOMPARE(kept.delivered, 0.0);
        QVERIFY(kept.lastError.size() > 0);
        QVERIFY(QFile::exists(kept.emlPath));

        // A restart keeps the mail's delivery going once the relay is back; this time the
        // relay comes from the stored settings.
        server.stop();
        QVERIFY(server.command({QStringLiteral("set"), QStringLiteral("smtp_host"),
                                QStringLiteral("127.0.0.1")}));
        QVERIFY(server.command({QStringLiteral("set"), QStringLiteral("smtp_port"),
                                QString::number(sink.port())}));
        QVERIFY(server.command({QStringLiteral("set"), QStringLiteral("smtp_retry"),
                                QStringLiteral("1")}));
        // An address that would carry headers of its own is not taken as a setting.
        QVERIFY(!server.command({QStringLiteral("set"), QStringLiteral("mail_to"),
                                 QStringLiteral("a@b.example\nBcc: c@d.example")}));
        QVERIFY2(sink.start(), qPrintable(sink.error()));
        QVERIFY2(server.start(), qPrintable(server.error()));
        QVERIFY(sink.waitForMessages(1));
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(kept.emlPath), 10000);
        QVERIFY(db.mails().back().delivered > 0);

        // A later mail arrives after it: the first is not sent again meanwhile.
        QVERIFY(sendMail(QStringLiteral("İkinci"), QStringLiteral("Tamam")) > id);
        QVERIFY(sink.waitForMessages(2));
        const QList<QByteArray> mails = sink.messages();
        QCOMPARE(mails.size(), 2);

        const QByteArray &mail = mails.first();
        QCOMPARE(SmtpSink::header(mail, "X-Envelope-From"), QStringLiteral("b2b@telvin.example"));
        QCOMPARE(SmtpSink::header(mail, "X-Envelope-To"), QStringLiteral("siparis@telvin.example"));
        QCOMPARE(SmtpSink::header(mail, "From"), QStringLiteral("b2b@telvin.example"));
        QCOMPARE(SmtpSink::header(mail, "To"), QStringLiteral("siparis@telvin.example"));
        QCOMPARE(SmtpSink::header(mail, "Reply-To"), QStringLiteral("demo@bayi.example"));
        QCOMPARE(SmtpSink::header(mail, "Subject"),
                 QStringLiteral("Sipariş  Bcc: herkes@example.com"));
        QCOMPARE(SmtpSink::headerCount(mail, "Bcc"), 0);
        QCOMPARE(SmtpSink::headerCount(mail, "Subject"), 1);
        QVERIFY(!QDateTime::fromString(SmtpSink::header(mail, "Date"), Qt::RFC2822Date).isNull());
        QVERIFY(SmtpSink::header(mail, "Message-ID").endsWith(QStringLiteral("@telvin.example>")));
        QCOMPARE(SmtpSink::header(mail, "Content-Type"),
                 QStringLiteral("text/plain; charset=UTF-8"));
        QVERIFY(SmtpSink::body(mail).endsWith(QStringLiteral("\r\nMerhaba\r\nŞişli depo")));
        QCOMPARE(SmtpSink::header(mails[1], "Subject"), QStringLiteral("İkinci"));
        QVERIFY(SmtpSink::header(mails[0], "Message-ID")
                != SmtpSink::header(mails[1], "Message-ID"));
    }

    void withoutRelayTheOutboxStays()
    {
        QVERIFY(server.command({QStringLiteral("set"), QStringLiteral("smtp_host"), QString()}));
        QVERIFY2(server.start(), qPrintable(server.error()));
        SqliteStorage db(server.databasePath());
        const int before = int(sink.messages().size());
        const int id = sendMail(QStringLiteral("Rölesiz"), QStringLiteral("Bekler"));
        QVERIFY(id > 0);
        const MailRecord m = db.mails().back();
        QCOMPARE(m.id, id);
        QVERIFY(QFile::exists(m.emlPath));
        // A server with a relay takes it from there; this one leaves it be.
        server.stop();
        QCOMPARE(db.mails().back().attempts, 0);
        QCOMPARE(db.mails().back().delivered, 0.0);
        QCOMPARE(int(sink.messages().size()), before);
    }
};

QTEST_GUILESS_MAIN(TestMailDelivery)
#include "tst_maildelivery.moc"
