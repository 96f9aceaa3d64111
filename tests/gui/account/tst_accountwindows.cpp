/*
 * Exercises the statement's windows without a server: the date dialog's results, ReceiptFile's
 * saving and path rules, and the invoice and collection detail windows when no data arrived. Each
 * test builds its own window. The receipt tests write into the member temporary directory m_dir,
 * which is shared by every row and test function, so each row first rewrites the target file. The
 * final directory listing then shows what save left behind.
 */
#include "ayrinti_faturau.h"
#include "ayrinti_tahsilatu.h"
#include "datepicker.h"
#include "receiptfile.h"
#include "tarihsecu.h"
#include "warnings.h"

#include <QBuffer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// The statement's windows on their own: date selection, the receipt file, the invoice
// window over answers that never came.
class TestAccountWindows : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Builds a payload that cycles through the letters A to Z, so a saved file can be compared
    // byte for byte with what was sent; for example, size 28 gives A through Z followed by AB.
    static QByteArray bytesOf(int size)
    {
        QByteArray b(size, '\0');
        for (int i = 0; i < size; ++i)
            b[i] = char('A' + i % 26);
        return b;
    }

private slots:
    // QtTest calls init before every test function, so each test starts with warning checking
    // armed.
    void init() { failOnUnexpectedWarnings(); }

    // choose says whether Button1 is clicked or the window is closed with the close box; single
    // hides the second label and picker, as the dialog is used for one date.
    void dateDialogResults_data()
    {
        QTest::addColumn<bool>("choose");
        QTest::addColumn<bool>("single");
        QTest::newRow("range chosen") << true << false;
        QTest::newRow("single date chosen") << true << true;
        QTest::newRow("closed with the close box") << false << false;
    }
    // Both pickers start on today. The first picker is moved 40 days back, and date1 must report
    // that date whether the dialog was accepted or rejected. finished must fire exactly once
    // either way.
    void dateDialogResults()
    {
        QFETCH(bool, choose);
        QFETCH(bool, single);
        Ttarihsec dialog(nullptr);
        QCOMPARE(dialog.windowTitle(), QString("Tarih Seç"));
        QCOMPARE(dialog.size(), QSize(366, 160));
        QCOMPARE(dialog.date1(), QDate::currentDate());
        QCOMPARE(dialog.date2(), QDate::currentDate());
        if (single) {
            dialog.Label2->hide();
            dialog.DateTimePicker2->hide();
        }
        dialog.show();
        // The click below needs a mapped, exposed button to land on.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QDate from = QDate::currentDate().addDays(-40);
        dialog.DateTimePicker1->setDate(from);
        QSignalSpy finished(&dialog, &QDialog::finished);
        if (choose)
            QTest::mouseClick(dialog.Button1, Qt::LeftButton);
        else
            dialog.close();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(dialog.result(), choose ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(dialog.date1(), from);
    }

    // Only rows where the bytes sent match a non-zero announced size expect a save; too few, too
    // many, or an announced zero must all be refused.
    void receiptSavedOnlyWhenComplete_data()
    {
        QTest::addColumn<int>("sent");
        QTest::addColumn<qint64>("announced");
        QTest::addColumn<bool>("saved");
        QTest::newRow("exact size") << 3000 << qint64(3000) << true;
        QTest::newRow("exact multiple of a block") << 2048 << qint64(2048) << true;
        QTest::newRow("short transfer") << 1500 << qint64(3000) << false;
        QTest::newRow("long transfer") << 3000 << qint64(1500) << false;
        QTest::newRow("announced zero") << 100 << qint64(0) << false;
    }
    void receiptSavedOnlyWhenComplete()
    {
        QFETCH(int, sent);
        QFETCH(qint64, announced);
        QFETCH(bool, saved);
        // The target already holds an old receipt, so a refused save can be seen to leave it
        // untouched; for example, the short-transfer row (1500 of 3000 bytes) must still read back
        // the old text.
        const QString path = m_dir.filePath("sanalposodeme57.pdf");
        const QByteArray old("%PDF-old receipt");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        QByteArray content = bytesOf(sent);
        QBuffer stream(&content);
        QCOMPARE(ReceiptFile::save(&stream, announced, path), saved);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), saved ? content : old);
        // No temporary file is left beside it.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"sanalposodeme57.pdf"});
    }

    // A plain file named blocker stands where save would need a folder, so the directory cannot be
    // created; save must return false and nothing may appear under that path.
    void receiptWriteFailureKeepsNothingHalfWritten()
    {
        // The folder cannot be made: a file stands where it should be.
        const QString blocker = m_dir.filePath("blocker");
        QFile b(blocker);
        QVERIFY(b.open(QIODevice::WriteOnly));
        b.close();
        QByteArray content = bytesOf(500);
        QBuffer stream(&content);
        QVERIFY(!ReceiptFile::save(&stream, 500, blocker + "/sanalposodeme1.pdf"));
        QVERIFY(!QFile::exists(blocker + "/sanalposodeme1.pdf"));
    }

    // pathFor puts the number into the name (57 gives sanalposodeme57.pdf) and places the file
    // directly in the writable documents location.
    void receiptPathIsInTheDocumentsFolder()
    {
        QCOMPARE(QFileInfo(ReceiptFile::pathFor(57)).fileName(), QString("sanalposodeme57.pdf"));
        QCOMPARE(QFileInfo(ReceiptFile::pathFor(57)).absolutePath(),
                 QFileInfo(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                     .absoluteFilePath());
    }

    // EnIyile on a window whose datasets were never loaded must leave every header and total label
    // blank rather than fail.
    void invoiceWindowOverAnswersThatNeverCame()
    {
        Tayrinti_fatura window(nullptr);
        window.EnIyile();  // neither dataset was ever loaded
        for (QLabel *l : {window._tarih, window._evrakcinsi, window._saticiadi, window._evrakno,
                          window._vadegun, window.aratoplaml, window.geneltoplaml})
            QVERIFY(l->text().isEmpty());
        QCOMPARE(window.windowTitle(), QString("Evrak Ayrıntısı"));
    }

    // The totals dataset alt has one record, while fatura has fields but no rows. Under the
    // Turkish locale, 1250.5 shows as 1.250,50 (dot for thousands, comma for decimals), and the
    // date label stays empty because there is no line to take it from. The quantity field's
    // display format is set even with zero records.
    void invoiceWithoutLinesShowsItsTotals()
    {
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        Tayrinti_fatura window(nullptr);
        window.fatura.SetFields({{"OEMNO", FieldType::String, 20},
                                 {"STOKHAR_HAREKETTARIHI", FieldType::Date, 0},
                                 {"STOKHAR_MIKTAR", FieldType::Float, 0}});
        window.alt.SetFields({{"TOPLAM", FieldType::Float, 0},
                              {"TOPLAMINDIRIM", FieldType::Float, 0},
                              {"MATRAH", FieldType::Float, 0},
                              {"KDVTUTAR", FieldType::Float, 0},
                              {"KDVDAHIL", FieldType::Float, 0}});
        window.alt.AppendRecord({1250.5, 250.5, 1000.0, 200.0, 1200.0});
        window.EnIyile();
        QVERIFY(window._tarih->text().isEmpty());
        QCOMPARE(window.aratoplaml->text(), QString("1.250,50"));
        QCOMPARE(window.indiriml->text(), QString("250,50"));
        QCOMPARE(window.nettutarl->text(), QString("1.000,00"));
        QCOMPARE(window.vergil->text(), QString("200,00"));
        QCOMPARE(window.geneltoplaml->text(), QString("1.200,00"));
        QCOMPARE(window.fatura.FieldByName("STOKHAR_MIKTAR").DisplayFormat(),
                 QString("#,###,##0.00"));
        // Puts the default locale back to C so later tests format numbers as before.
        QLocale::setDefault(QLocale::c());
    }

    // The collection window hides "PDF Al" until a receipt exists. Calling the click handler
    // directly, with no receipt and no connection, must do nothing and emit no warning.
    void collectionWindowStartsWithoutPdfButton()
    {
        Tayrinti_tahsilat window(nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!window.belgeyaz->isVisible());
        QCOMPARE(window.belgeyaz->text(), QString("PDF Al"));
        window.belgeyazClick();  // no receipt, no connection: nothing happens
    }
};

QTEST_MAIN(TestAccountWindows)
#include "tst_accountwindows.moc"
