/*
 * Drives the program's message dialogs end to end. A test arms pressOnNextBox before the blocking
 * Show call, so that a zero-delay timer fires inside the box's own modal loop, records what the
 * box displays into m_pending and then presses a key that closes it. The test then compares the
 * returned answer and the recorded title, text and buttons with its data row. Tests that create a
 * HookRecorder get their answers from the recorder instead. The presenters and the application
 * title set once in initTestCase hold for every test.
 */
#include "dialogs.h"
#include "hookrecorder.h"
#include "warnings.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class TestMessageDialog : public QObject
{
    Q_OBJECT

    // Answers the next modal message box with a key, after recording what it shows.
    struct Seen
    {
        QString title, text;
        QStringList buttons;
        QString focused;
    };
    // This must be called before the blocking call, because the timer fires only once an event
    // loop runs, and that loop is the message box's modal loop. The lambda holds a raw pointer
    // while m_pending owns the record, so the record can still be read after the box returns; the
    // next call replaces it.
    void pressOnNextBox(int key)
    {
        auto *seen = new Seen;
        QTimer::singleShot(0, this, [seen, key] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            seen->title = box->windowTitle();
            seen->text = box->text();
            for (QAbstractButton *b : box->buttons())
                seen->buttons << b->text();
            if (auto *f = qobject_cast<QPushButton *>(QApplication::focusWidget()))
                seen->focused = f->text();
            QTest::keyClick(box, Qt::Key(key));
        });
        m_pending.reset(seen);
    }
    std::unique_ptr<Seen> m_pending;

private slots:
    void init() { failOnUnexpectedWarnings(); }

    void initTestCase()
    {
        InstallDesktopPresenters();
        Platform::setApplicationTitle("Telvin Otomotiv B2B Programı");
    }

    void enterAnswersTheDefaultButton_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<MsgDlgButtons>("buttons");
        QTest::addColumn<int>("defaultButton");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<int>("result");
        const MsgDlgButtons yesNo{MsgDlgBtn::Yes, MsgDlgBtn::No};
        QTest::newRow("destructive question defaults to No")
            << int(MsgDlgType::Confirmation) << yesNo << int(MsgDlgBtn::No) << "Soru"
            << QStringList{"Evet", "Hayır"} << int(mrNo);
        QTest::newRow("question defaulting to Yes")
            << int(MsgDlgType::Confirmation) << yesNo << int(MsgDlgBtn::Yes) << "Soru"
            << QStringList{"Evet", "Hayır"} << int(mrYes);
        QTest::newRow("error notice") << int(MsgDlgType::Error) << MsgDlgButtons{MsgDlgBtn::OK}
                                      << int(MsgDlgBtn::OK) << "Hata" << QStringList{"Tamam"}
                                      << int(mrOk);
        // Captions are compared after both lists are sorted, so only the set of shown buttons is
        // checked and not their order. This row passes Cancel before OK.
        QTest::newRow("warning notice, caller order ignored")
            << int(MsgDlgType::Warning) << MsgDlgButtons{MsgDlgBtn::Cancel, MsgDlgBtn::OK}
            << int(MsgDlgBtn::Cancel) << "Uyarı" << QStringList{"Tamam", "Vazgeç"} << int(mrCancel);
    }

    void enterAnswersTheDefaultButton()
    {
        QFETCH(int, type);
        QFETCH(MsgDlgButtons, buttons);
        QFETCH(int, defaultButton);
        QFETCH(QString, title);
        QFETCH(QStringList, captions);
        QFETCH(int, result);
        QList<int> sounds;
        // The hook captures this local list by reference, so it is reset to null as soon as the
        // dialog returns, before the list goes out of scope.
        Platform::observers().playSound = [&](int code) { sounds << code; };
        // Return answers with the default button, so the result follows defaultButton: the first
        // row's default No gives mrNo.
        pressOnNextBox(Qt::Key_Return);
        const int answer = ShowMessageDialog("Satır silinsin mi?", MsgDlgType(type), buttons,
                                             MsgDlgBtn(defaultButton), 0);
        Platform::observers().playSound = nullptr;
        QCOMPARE(answer, result);
        QCOMPARE(m_pending->title, title);
        QCOMPARE(m_pending->text, QString("Satır silinsin mi?"));
        QStringList shown = m_pending->buttons;
        std::sort(shown.begin(), shown.end());
        std::sort(captions.begin(), captions.end());
        QCOMPARE(shown, captions);
        // Exactly one sound must have been played, and it must be the one mapped from the dialog
        // type.
        QCOMPARE(sounds, QList<int>{soundOfDialogType(MsgDlgType(type))});
    }

    void plainBoxCarriesTheApplicationTitle()
    {
        pressOnNextBox(Qt::Key_Return);
        // ShowMessage is given no title, so the title set in initTestCase must appear, with a
        // single OK caption.
        ShowMessage("Bağlantı reddedildi");
        QCOMPARE(m_pending->title, QString("Telvin Otomotiv B2B Programı"));
        QCOMPARE(m_pending->buttons, QStringList{"Tamam"});
    }

    void closingMarkStaysOnItsLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // A blank before a closing question or exclamation mark becomes a no-break space (U+00A0),
        // so wrapping cannot leave the mark alone on the next line. Text without that blank is
        // left unchanged.
        QTest::newRow("question") << "Sipariş Bakiyesini Silmek İstiyor musunuz ?"
                                  << "Sipariş Bakiyesini Silmek İstiyor musunuz\u00A0?";
        QTest::newRow("exclamation") << "Siparişiniz Gönderildi !"
                                     << "Siparişiniz Gönderildi\u00A0!";
        QTest::newRow("no blank") << "Satır silinsin mi?" << "Satır silinsin mi?";
    }
    void closingMarkStaysOnItsLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        MessageRequest r;
        r.text = text;
        // The box is built but never shown, so no key press is needed to close it.
        const std::unique_ptr<QMessageBox> box = CreateMessageBox(r, nullptr);
        QCOMPARE(box->text(), shown);
    }

    void observerRecordsAndAnswers()
    {
        HookRecorder hooks;
        // Queued answers are used in order: the first dialog gets mrYes, which leaves the queue
        // empty for the second.
        hooks.queueAnswers({mrYes});
        const int first = ShowMessageDialog("Programdan Çıkmak İstiyor musunuz ?",
                                            MsgDlgType::Confirmation,
                                            {MsgDlgBtn::Yes, MsgDlgBtn::No}, MsgDlgBtn::Yes, 0);
        const int second = ShowMessageDialog("Tüm sepet silinsin mi?", MsgDlgType::Confirmation,
                                             {MsgDlgBtn::Yes, MsgDlgBtn::No}, MsgDlgBtn::No, 0);
        ShowWarningBox("En az 3 harf giriniz");
        QCOMPARE(first, int(mrYes));
        QCOMPARE(second, int(mrNo));  // queue empty: the default button answers
        const auto msgs = hooks.messages();
        // Every request is logged, including the warning box, which returns no answer, so there
        // are three entries.
        QCOMPARE(msgs.size(), 3);
        QCOMPARE(msgs[0].caption, QString("Soru"));
        QCOMPARE(msgs[0].buttons, (MsgDlgButtons{MsgDlgBtn::Yes, MsgDlgBtn::No}));
        QCOMPARE(msgs[1].defaultButton, MsgDlgBtn::No);
        QCOMPARE(msgs[2].kind, MessageRequest::Kind::WarningBox);
        QVERIFY(QApplication::topLevelWidgets().isEmpty()
                || !QApplication::activeModalWidget());  // nothing was really shown
    }

    void defaultNotOnTheDialogIsIgnored()
    {
        HookRecorder hooks;
        // The default No is not among the buttons, so the answer is mrOk from the OK button.
        const int r = ShowMessageDialog("x", MsgDlgType::Information, {MsgDlgBtn::OK},
                                        MsgDlgBtn::No, 0);
        QCOMPARE(r, int(mrOk));
    }
};

QTEST_MAIN(TestMessageDialog)
#include "tst_messagedialog.moc"
