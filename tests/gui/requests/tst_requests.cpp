/*
 * Logs a dealer machine into the main window once, against a test server that relays its mails to
 * a local SmtpSink, and keeps that window for every test; the tests run in order and the last one
 * stops the server. open() sets the fixture's dialog hook, triggers a menu action and runs the
 * test's work inside the hook while the dialog of the wanted type is shown. Results are checked
 * three ways: the message requests recorded by the fixture's hooks, the mails the server stored in
 * its database, counted by mailCount(), and the raw mails the sink received. MemoCommaText over
 * MemoLines is also checked on its own, without the server.
 */
#include "kullanicikayitu.h"
#include "mailformu.h"
#include "mainwindowfixture.h"
#include "openwithretry.h"
#include "smtpsink.h"
#include "sqlitestorage.h"
#include "unit1.h"
#include "utils.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Expected after any mail the server refuses or cannot take; the CRLF is part of the text compared
// exactly.
const QString kFailed = QStringLiteral("Mail Göndermede Hata\r\nLütfen Tekrar Deneyin !");

}  // namespace

// The password-change request and the mail window, opened from the main window's menu of a
// dealer logged in against the real server, which hands its mails to a local SMTP relay.
class TestRequests : public QObject
{
    Q_OBJECT

    SmtpSink sink;
    // Made in initTestCase and reset in cleanupTestCase before db.
    std::unique_ptr<MainWindowFixture> f;
    std::unique_ptr<SqliteStorage> db;  // the server's database, to count the mails it took
    // The window returned by login; it is not deleted here.
    TForm1 *w = nullptr;

    // Comparing this before and after an action shows whether the server stored a mail.
    int mailCount() { return int(db->mails().size()); }

    // Opens the window of `action` and hands it to `work` while it is shown modally.
    template <typename W> bool open(QAction *action, const std::function<void(W *)> &work)
    {
        // Set only when a dialog of type W reaches the hook; every dialog that reaches it is
        // answered with Rejected, whatever its type.
        bool seen = false;
        f->onDialog = [&](QDialog *dialog) {
            if (auto *window = qobject_cast<W *>(dialog)) {
                seen = true;
                window->show();
                work(window);
            }
            return int(QDialog::Rejected);
        };
        action->trigger();
        // Cleared so later dialogs do not call a lambda capturing this call's locals.
        f->onDialog = nullptr;
        return seen;
    }

    // Fills only the fields the form leaves empty; the rest come prefilled, as
    // passwordRequestSentAsTyped checks.
    static void fillRequest(Tkullanicikayit *k)
    {
        k->yetkili->setText(QStringLiteral("Ayşe Yılmaz"));
        k->sifre->setText(QStringLiteral("yeni1234"));
        k->mail->setText(QStringLiteral("ayse@bayi.example"));
    }

    bool waitForMessages(int count)
    {
        // Waits up to 30 s; counts from init's clear, so it measures this test's messages.
        return QTest::qWaitFor([&] { return f->hooks->messages().size() >= count; }, 30000);
    }

private slots:
    void initTestCase()
    {
        OpenRetry::setDelayForTesting(1);
        QVERIFY2(sink.start(), qPrintable(sink.error()));
        f = std::make_unique<MainWindowFixture>();
        // The server is told to send through the sink's host and port.
        QVERIFY2(f->server.start({QStringLiteral("--smtp-host"), QStringLiteral("127.0.0.1"),
                                  QStringLiteral("--smtp-port"), QString::number(sink.port())}),
                 qPrintable(f->server.error()));
        f->server.configureClient();
        db = std::make_unique<SqliteStorage>(f->server.databasePath());
        w = f->login(QStringLiteral("DEMO-BAYI-PC"), QStringLiteral("DEMO"),
                     QStringLiteral("1234"));
        QVERIFY(w->isVisible());
        // M1 and N4 are the actions the tests trigger, so both must be enabled after login.
        QVERIFY(w->M1->isEnabled());
        QVERIFY(w->N4->isEnabled());
    }

    void cleanupTestCase()
    {
        f.reset();
        db.reset();
    }

    void init()
    {
        // texts() then holds only this test's messages; the serial is reset because
        // mailRefusedByServer changes it.
        f->hooks->clear();
        machineSources().diskSerial = [] { return QStringLiteral("DEMO-BAYI-PC"); };
    }

    void passwordRequestValidation_data()
    {
        QTest::addColumn<QStringList>("blank");  // edits holding only blanks
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("message");
        // Each row blanks one field; the texts are compared as they stand, double blanks included.
        const QList<std::array<QString, 2>> rows{
            {"firmaadi", "Firma Adı boş olamaz !"}, {"adres1", "Adres boş olamaz !"},
            {"ilce", "İlçe Adı boş olamaz !"},       {"sehir", "Şehir Adı boş olamaz !"},
            {"telefon", "Telefon  boş olamaz !"},    {"yetkili", "Yetkili  boş olamaz !"},
            {"kullaniciadi", "Kullanıcı  boş olamaz !"}, {"sifre", "Şifre  boş olamaz !"},
            {"mail", "Mail  boş olamaz !"}};
        for (const auto &r : rows)
            QTest::newRow(qPrintable(r[0])) << QStringList{r[0]} << r[0] << r[1];
        // The first empty field in the form's order wins.
        QTest::newRow("mail and firmaadi")
            << QStringList{"mail", "firmaadi"} << "firmaadi" << "Firma Adı boş olamaz !";
        QTest::newRow("sifre and telefon")
            << QStringList{"sifre", "telefon"} << "telefon" << "Telefon  boş olamaz !";
    }

    void passwordRequestValidation()
    {
        QFETCH(QStringList, blank);
        QFETCH(QString, focus);
        QFETCH(QString, message);
        const int before = mailCount();
        QVERIFY(open<Tkullanicikayit>(w->N4, [&](Tkullanicikayit *k) {
            fillRequest(k);
            for (const QString &name : blank)
                k->findChild<QLineEdit *>(name)->setText(QStringLiteral("   "));
            k->Button2->click();
            // The form stays open and focus moves to the first empty field.
            QVERIFY(k->isVisible());
            QCOMPARE(k->focusWidget(), k->findChild<QLineEdit *>(focus));
        }));
        QCOMPARE(f->hooks->texts(), QStringList{message});
        QCOMPARE(f->hooks->messages().first().type, MsgDlgType::Warning);
        QCOMPARE(mailCount(), before);
    }

    void passwordRequestSentAsTyped()
    {
        const int before = mailCount();
        // The sink keeps every mail of the run, so only later arrivals belong to this test.
        const int arrived = int(sink.messages().size());
        QVERIFY(open<Tkullanicikayit>(w->N4, [&](Tkullanicikayit *k) {
            QCOMPARE(k->windowTitle(), QStringLiteral("Şifre Değiştirme İsteği"));
            QCOMPARE(k->lblid->text(), QStringLiteral("Bilgisayar ID: DEMO-BAYI-PC"));
            QCOMPARE(k->kullaniciadi->text(), QStringLiteral("DEMO"));
            QVERIFY(!k->firmaadi->text().isEmpty());
            QVERIFY(k->adres1->text().startsWith(QStringLiteral("Sanayi Sitesi")));
            QVERIFY(!k->telefon->text().isEmpty());
            QVERIFY(k->yetkili->text().isEmpty());
            QVERIFY(k->sifre->text().isEmpty());
            fillRequest(k);
            // Blanks inside and around the password must reach the mail untouched.
            k->sifre->setText(QStringLiteral("  yeni 12  "));
            k->Button2->click();
            QVERIFY(k->isVisible());  // stays open after the send
        }));
        QCOMPARE(f->hooks->texts(), QStringList{QStringLiteral("İsteğiniz Gönderildi!")});
        QCOMPARE(f->hooks->messages().first().type, MsgDlgType::Information);
        QCOMPARE(mailCount(), before + 1);
        // The server stores the mail and relays it; the sink may receive it later, so this waits.
        QVERIFY(sink.waitForMessages(arrived + 1));
        const QByteArray mail = sink.messages().last();
        QCOMPARE(SmtpSink::header(mail, "Subject"), QStringLiteral("Şifre Değiştirme İsteği"));
        // The relay's recipient is the server's; the dealer's address is only the answer's.
        QCOMPARE(SmtpSink::header(mail, "X-Envelope-To"), QStringLiteral("siparis@telvin.example"));
        QCOMPARE(SmtpSink::header(mail, "To"), QStringLiteral("siparis@telvin.example"));
        QCOMPARE(SmtpSink::header(mail, "Reply-To"), QStringLiteral("ayse@bayi.example"));
        const QString body = SmtpSink::body(mail);
        // The password appears exactly as typed, blanks on both ends kept.
        QVERIFY2(body.contains(QStringLiteral("İstenen Şifre:   yeni 12  \r\n")), qPrintable(body));
        QVERIFY(body.contains(QStringLiteral("Yetkili: Ayşe Yılmaz")));
    }

    void passwordRequestRefusedByServer()
    {
        const int before = mailCount();
        QVERIFY(open<Tkullanicikayit>(w->N4, [&](Tkullanicikayit *k) {
            fillRequest(k);
            // A line break would let the address add headers of its own.
            k->mail->setText(QStringLiteral("ayse@bayi.example\r\nBcc: herkes@example.com"));
            k->Button2->click();
        }));
        // Refused: an error box, and nothing stored.
        QCOMPARE(f->hooks->texts(), QStringList{kFailed});
        QCOMPARE(f->hooks->messages().first().type, MsgDlgType::Error);
        QCOMPARE(mailCount(), before);
    }

    void memoCommaText_data()
    {
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("text");
        // Lines are joined by commas; a line holding a blank, comma, quote or control character is
        // quoted, so "Sipariş 12" gets quotes and "Merhaba" does not.
        QTest::newRow("plain and blank") << "Merhaba\nSipariş 12" << "Merhaba,\"Sipariş 12\"";
        // Inner quotes are doubled inside the surrounding quotes.
        QTest::newRow("quote doubled") << "a \"b\"" << "\"a \"\"b\"\"\"";
        QTest::newRow("comma") << "1,5 adet" << "\"1,5 adet\"";
        QTest::newRow("quote alone") << "x\"y" << "\"x\"\"y\"";
        QTest::newRow("tab") << "a\tb" << "\"a\tb\"";
        // Every control character is quoted, not only those up to the blank.
        for (const char16_t c : {u'\x01', u'\x1f', u'\x7f', u'\x80', u'\x85', u'\x9f'}) {
            const QString line = QString("a") + QChar(c) + "b";
            QTest::addRow("control U+%04X", unsigned(c)) << line << "\"" + line + "\"";
        }
        // U+00A0 and U+00AD are not control characters and stay unquoted.
        QTest::newRow("no-break space and soft hyphen are text") << "a\u00a0b\u00adc"
                                                                  << "a\u00a0b\u00adc";
        // An empty line in the middle gives an empty field.
        QTest::newRow("empty line between") << "a\n\nb" << "a,,b";
        // A single empty line gives a quoted empty field, so the result is not empty text.
        QTest::newRow("single empty line") << "\n" << "\"\"";
        // A final line break adds no empty field.
        QTest::newRow("final line break") << "a\nb\n" << "a,b";
        QTest::newRow("turkish") << "Çağrı\nŞişli" << "Çağrı,Şişli";
    }

    void memoCommaText()
    {
        QFETCH(QString, memo);
        QFETCH(QString, text);
        QCOMPARE(MemoCommaText(MemoLines(memo)), text);
    }

    void mailValidation_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("message");
        // The subject is checked before the text; blanks alone count as empty.
        QTest::newRow("both empty") << "" << "" << "baslik" << "Lütfen Başlık Giriniz !";
        QTest::newRow("subject blanks") << "   " << "Merhaba" << "baslik"
                                        << "Lütfen Başlık Giriniz !";
        QTest::newRow("text empty") << "Sipariş" << "" << "konu" << "Lütfen Konu Giriniz !";
        // Text made only of blank lines counts as empty.
        QTest::newRow("text blank lines") << "Sipariş" << " \n  \n" << "konu"
                                          << "Lütfen Konu Giriniz !";
    }

    void mailValidation()
    {
        QFETCH(QString, subject);
        QFETCH(QString, text);
        QFETCH(QString, focus);
        QFETCH(QString, message);
        const int before = mailCount();
        QVERIFY(open<Tmailform>(w->M1, [&](Tmailform *m) {
            QCOMPARE(m->windowTitle(), QStringLiteral("Mail Gönder"));
            m->baslik->setText(subject);
            m->konu->setPlainText(text);
            m->Button2->click();
            // Validation fails before any send starts, so the button stays enabled and nothing is
            // sending.
            QVERIFY(m->Button2->isEnabled());
            QVERIFY(!m->sending());
            QVERIFY(m->focusWidget());
            QCOMPARE(m->focusWidget()->objectName(), focus);
        }));
        QCOMPARE(f->hooks->texts(), QStringList{message});
        QCOMPARE(f->hooks->messages().first().type, MsgDlgType::Warning);
        QCOMPARE(mailCount(), before);
    }

    void mailSentTwiceAndKapatRefusedMeanwhile()
    {
        const int before = mailCount();
        const int arrived = int(sink.messages().size());
        QVERIFY(open<Tmailform>(w->M1, [&](Tmailform *m) {
            // Counts finished so the test can prove none of the closing attempts ended the dialog.
            QSignalSpy finished(m, &QDialog::finished);
            m->baslik->setText(QStringLiteral("Sipariş hakkında"));
            m->konu->setPlainText(QStringLiteral("Merhaba\nSipariş 12 \"acil\""));
            m->Button2->click();
            // Disabled for as long as the send runs.
            QVERIFY(!m->Button2->isEnabled());
            // Neither "Kapat", Escape nor the title bar may end the window mid-send.
            m->Button1->click();
            QTest::keyClick(m, Qt::Key_Escape);
            m->close();
            m->reject();
            QVERIFY(finished.isEmpty());
            QVERIFY(m->isVisible());
            QVERIFY(waitForMessages(1));
            QTRY_VERIFY(m->Button2->isEnabled());
            QCOMPARE(f->hooks->texts(), QStringList{QStringLiteral("Mail Gönderildi !")});
            QCOMPARE(f->hooks->messages().first().type, MsgDlgType::Information);
            // Fields are kept after sending, so the second click sends the same mail.
            QCOMPARE(m->baslik->text(), QStringLiteral("Sipariş hakkında"));
            // A second "Gönder" sends the same mail again.
            m->Button2->click();
            QVERIFY(waitForMessages(2));
            QTRY_VERIFY(m->Button2->isEnabled());
            m->Button1->click();
            // Only the final Kapat ends the dialog, and only once.
            QCOMPARE(finished.size(), 1);
        }));
        QCOMPARE(f->hooks->texts().last(), QStringLiteral("Mail Gönderildi !"));
        QCOMPARE(mailCount(), before + 2);
        QVERIFY(sink.waitForMessages(arrived + 2));
        // Only the mails that arrived during this test.
        const QList<QByteArray> mails = sink.messages().mid(arrived);
        QCOMPARE(mails.size(), 2);
        for (const QByteArray &mail : mails) {
            QCOMPARE(SmtpSink::header(mail, "Subject"), QStringLiteral("Sipariş hakkında"));
            QVERIFY(!SmtpSink::header(mail, "Date").isEmpty());
            const QString body = SmtpSink::body(mail);
            // The body ends with the memo's lines joined by CRLF, quotes kept.
            QVERIFY2(body.endsWith(QStringLiteral("\r\nMerhaba\r\nSipariş 12 \"acil\"")),
                     qPrintable(body));
        }
        // Different Message-IDs show two separate mails, not one delivered twice.
        QVERIFY(SmtpSink::header(mails[0], "Message-ID") != SmtpSink::header(mails[1], "Message-ID"));
    }

    void mailRefusedByServer()
    {
        const int before = mailCount();
        // The server knows no company for this machine and does not take its mail.
        machineSources().diskSerial = [] { return QStringLiteral("BILINMEYEN-PC"); };
        QVERIFY(open<Tmailform>(w->M1, [&](Tmailform *m) {
            m->baslik->setText(QStringLiteral("Deneme"));
            m->konu->setPlainText(QStringLiteral("Merhaba"));
            m->Button2->click();
            // The error box appears once the server refuses; the fields stay for another try.
            QVERIFY(waitForMessages(1));
            QTRY_VERIFY(m->Button2->isEnabled());
            QCOMPARE(m->baslik->text(), QStringLiteral("Deneme"));
            QCOMPARE(m->konu->toPlainText(), QStringLiteral("Merhaba"));
        }));
        QCOMPARE(f->hooks->texts(), QStringList{kFailed});
        QCOMPARE(f->hooks->messages().first().type, MsgDlgType::Error);
        QCOMPARE(mailCount(), before);
    }

    // Last: the server goes away.
    void mailWithoutServerFails()
    {
        // Every later connection attempt fails.
        f->server.stop();
        QVERIFY(open<Tmailform>(w->M1, [&](Tmailform *m) {
            m->baslik->setText(QStringLiteral("Deneme"));
            m->konu->setPlainText(QStringLiteral("Merhaba"));
            m->Button2->click();
            // Waits up to 60 s because the connection is retried before giving up; kFailed must be
            // the last text.
            QVERIFY(QTest::qWaitFor(
                [&] { return !f->hooks->texts().isEmpty() && f->hooks->texts().last() == kFailed; },
                60000));
            QTRY_VERIFY(m->Button2->isEnabled());
            QCOMPARE(m->konu->toPlainText(), QStringLiteral("Merhaba"));
        }));
        const QStringList texts = f->hooks->texts();
        QVERIFY(texts.size() >= 3);
        // The text before the last holds the connection failure, and the final one is an error
        // box.
        QCOMPARE(texts.at(texts.size() - 2),
                 QStringLiteral("Bağlantı Kurulamıyor Lütfen Tekrar Deneyin ...!"));
        QCOMPARE(f->hooks->messages().last().type, MsgDlgType::Error);
    }
};

QTEST_MAIN(TestRequests)
#include "tst_requests.moc"
