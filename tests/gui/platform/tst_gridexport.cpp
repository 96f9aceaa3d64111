/*
 * Qt Test cases for writing the basket grid to xlsx workbooks and reading them back with
 * readXlsxBack. They call DataGrid::exportToXlsx, the lower-level GridXlsxExporter::write with its
 * progress callback, and ExcelSaver::save, whose file chooser and progress watcher are
 * process-wide hooks set by the tests. Both Qt's default locale and the C library's numeric locale
 * are Turkish, so any use of the decimal comma in written numbers would show up in the read-back
 * text. Each test gets a fresh grid bound to a fresh basket; cleanup resets the chooser hook so no
 * test inherits another's. The workbooks go to a temporary folder shared by the whole run.
 */
#include "basketgrid.h"
#include "datagrid.h"
#include "dataset.h"
#include "excelsaver.h"
#include "gridxlsxexporter.h"
#include "hookrecorder.h"
#include "numberformat.h"
#include "xlsxreadback.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <clocale>
#include <cmath>
#include <limits>

class TestGridExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void exportReadBack();
    void exportGroupedWritesEveryRecord();
    void exportFailureLeavesOldFile();
    void numberFormats_data();
    void numberFormats();
    void excelSaverFlow_data();
    void excelSaverFlow();
    void excelSaverCancelled();
    void cellTexts_data();
    void cellTexts();
    void numbersReadBackExactly();
    void progressAndCancel_data();
    void progressAndCancel();
    void writesOnWorkerThread();

private:
    // Created once for the whole run; tests that need an empty folder make their own QTemporaryDir
    // instead.
    QTemporaryDir m_dir;
    std::unique_ptr<DataGrid> m_grid;
    std::unique_ptr<Dataset> m_basket;
};

void TestGridExport::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    // The C library as under a dealer's tr_TR, whatever the run's environment: a decimal
    // comma, which the workbook must not take over.
    QVERIFY(std::setlocale(LC_NUMERIC, "tr_TR.UTF-8"));
    // Fails early if the tr_TR locale is missing, instead of running with a dot decimal point that
    // would hide comma leaks.
    QCOMPARE(std::localeconv()->decimal_point, ",");
    QVERIFY(m_dir.isValid());
}

void TestGridExport::init()
{
    m_grid = std::make_unique<DataGrid>();
    declareBasketGrid(*m_grid);
    m_basket = std::make_unique<Dataset>();
    fillBasket(*m_basket);
    m_grid->setDataset(m_basket.get());
}

void TestGridExport::cleanup()
{
    // The chooser is static, so a lambda capturing a test's locals must not outlive that test.
    ExcelSaver::setChooser({});
    m_grid.reset();
    m_basket.reset();
}

void TestGridExport::exportReadBack()
{
    m_grid->setColumnFilter("MARKA", {"BOSCH", "NGK"});
    // Focusing record 2 does not narrow the export to it.
    m_grid->setFocusedRecord(2);  // selection plays no part: every filtered row goes out
    const QString path = m_dir.filePath("sepet.xlsx");
    m_grid->exportToXlsx(path);
    const QList<QStringList> rows = readXlsxBack(path);
    // BOSCH has 3 lines and NGK has 1, with the caption row above and the footer row below.
    QCOMPARE(rows.size(), 1 + 4 + 1);  // captions, four lines, footer
    QCOMPARE(rows.at(0),
             QStringList({"Seç", "Sipariş Tarihi", "Barkod", "FinishKod", "OEMNo",
                          "Stok Açıklama", "Miktar", "Birim Fiyat", "Tutar", "İndirim Oran",
                          "Net Fiyat", "KDV", "Vergi Tutarı", "Net Tutar", "Veren", "Durum"}));
    // Row 1 is the first BOSCH line, so row 2 is record 2.
    const QStringList line = rows.at(2);  // AMORTİSÖR ARKA
    QCOMPARE(line.at(0), QStringLiteral("1"));
    QCOMPARE(line.at(1), QStringLiteral("02.03.2024"));  // a date, in the short date format
    QCOMPARE(line.at(2), QStringLiteral("AM-310"));
    QCOMPARE(line.at(5), QStringLiteral("AMORTİSÖR ARKA"));
    // Numbers are written as plain numbers without grouping or a comma; the cell style carries the
    // display format.
    QCOMPARE(line.at(7), QStringLiteral("1250"));  // numbers stay numbers
    QCOMPARE(line.at(13), QStringLiteral("1125"));
    QCOMPARE(line.at(15), QStringLiteral("Yok"));     // a picture exports its meaning
    QCOMPARE(rows.at(4).at(2), QStringLiteral("FR-200"));
    const QStringList footer = rows.at(5);
    QCOMPARE(footer.at(1), QStringLiteral("4"));
    QCOMPARE(footer.at(6), QStringLiteral("9"));
    // The footer is 2.835,90 + 359,96 written as 3195.86, with a dot despite the C locale's comma.
    QCOMPARE(footer.at(13), QStringLiteral("3195.86"));

    // The amount format and the date format travel with the cells.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, "xl/styles.xml"});
    // Reads styles.xml straight out of the zip; the check is skipped when unzip is unavailable.
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
        QSKIP("unzip is not installed (scripts/setup installs it)");
    const QByteArray styles = unzip.readAllStandardOutput();
    QVERIFY(styles.contains("formatCode=\"#,##0.00\""));
    QVERIFY(styles.contains("formatCode=\"d.mm.yyyy\""));
}

void TestGridExport::exportGroupedWritesEveryRecord()
{
    m_grid->setGroupColumn("MARKA");
    m_grid->collapseAll();
    // Collapsing leaves 3 visible rows, but the export still writes every record under its group
    // header.
    QCOMPARE(m_grid->rowCount(), 3);
    const QString path = m_dir.filePath("gruplu.xlsx");
    m_grid->exportToXlsx(path);
    const QList<QStringList> rows = readXlsxBack(path);
    QCOMPARE(rows.size(), 1 + 3 + 5 + 1);
    QCOMPARE(rows.at(1).at(0), QStringLiteral("Marka : BOSCH"));
    QCOMPARE(rows.at(2).at(2), QStringLiteral("FR-100"));
    QCOMPARE(rows.at(5).at(0), QStringLiteral("Marka : MANN"));
    QCOMPARE(rows.at(8).at(2), QStringLiteral("BJ-001"));
}

void TestGridExport::exportFailureLeavesOldFile()
{
    const QString path = m_dir.filePath("eski.xlsx");
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("eski içerik");
    }
    const QString missingDir = m_dir.filePath("yok/sepet.xlsx");
    try {
        // The parent folder does not exist, so the write must throw a runtime_error whose message
        // names the path.
        m_grid->exportToXlsx(missingDir);
        QFAIL("export into a missing folder must fail");
    } catch (const std::runtime_error &e) {
        QVERIFY(QString::fromUtf8(e.what()).contains(missingDir));
    }
    // No partial file is left at the failed path, and an existing file elsewhere is untouched.
    QVERIFY(!QFile::exists(missingDir));
    QFile old(path);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("eski içerik"));
}

void TestGridExport::numberFormats_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("excel");
    // Repeated grouping in a display picture collapses to Excel's single "#,##0" pattern.
    QTest::newRow("amount") << "#,###,##0.00" << "#,##0.00";
    QTest::newRow("plain decimals") << "0.000" << "0.000";
    QTest::newRow("whole with grouping") << "#,##0" << "#,##0";
    // A quoted literal around the number passes through unchanged.
    QTest::newRow("text around") << "\"TL \"#,###,##0.00" << "\"TL \"#,##0.00";
    QTest::newRow("none") << "" << "";
}

void TestGridExport::numberFormats()
{
    QFETCH(QString, display);
    QFETCH(QString, excel);
    QCOMPARE(GridXlsxExporter::excelNumberFormat(display), excel);
}

void TestGridExport::excelSaverFlow_data()
{
    // Each row gives the chooser's answer, the file expected to be written, and whether one error
    // report is expected.
    QTest::addColumn<QString>("chosen");  // relative to the temporary folder; "" cancels
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("reported");

    QTest::newRow("cancel") << "" << "" << false;
    QTest::newRow("name without suffix") << "liste" << "liste.xlsx" << false;
    // A chosen ".xls" suffix is replaced by ".xlsx" rather than written in the old format.
    QTest::newRow("old suffix") << "liste.xls" << "liste.xlsx" << false;
    QTest::newRow("xlsx kept") << "liste.xlsx" << "liste.xlsx" << false;
    QTest::newRow("unwritable") << "yok/liste.xlsx" << "" << true;
}

void TestGridExport::excelSaverFlow()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QFETCH(bool, reported);
    HookRecorder hooks;
    QTemporaryDir dir;
    QString filter;
    // Replaces the save dialog: it records the filter offered and answers with the row's path, or
    // an empty string to cancel.
    ExcelSaver::setChooser([&](QWidget *, const QString &f) {
        filter = f;
        return chosen.isEmpty() ? QString() : dir.filePath(chosen);
    });
    const bool saved = ExcelSaver::save(*m_grid, nullptr);
    QCOMPARE(filter, QStringLiteral("Excel (*.xls*)"));
    QCOMPARE(saved, !written.isEmpty());
    if (!written.isEmpty())
        QCOMPARE(readXlsxBack(dir.filePath(written)).size(), 1 + 5 + 1);
    // At most the one expected file appears in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), written.isEmpty() ? 0 : 1);
    // HookRecorder collects the messages sent during the save; only the unwritable path produces
    // one, and it is an error report.
    QCOMPARE(hooks.messages().size(), reported ? 1 : 0);
    if (reported)
        QCOMPARE(hooks.messages().at(0).kind, MessageRequest::Kind::ErrorReport);
}

void TestGridExport::excelSaverCancelled()
{
    HookRecorder hooks;
    QTemporaryDir dir;
    ExcelSaver::setChooser([&](QWidget *, const QString &) { return dir.filePath("liste.xlsx"); });
    QString label;
    // Receives the progress dialog while the save runs, keeps its label and presses cancel.
    ExcelSaver::setProgressWatcher([&](QProgressDialog &dialog) {
        label = dialog.labelText();
        dialog.cancel();  // as the user's "İptal"
    });
    const bool saved = ExcelSaver::save(*m_grid, nullptr);
    // The watcher is static, so it is cleared before the locals it captures go out of scope.
    ExcelSaver::setProgressWatcher({});
    QVERIFY(!saved);
    QCOMPARE(label, QStringLiteral("Excel dosyası yazılıyor…"));
    // Hidden files are listed too, so no leftover temporary file escapes the check.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    QVERIFY(hooks.messages().isEmpty());
    // Cancelling leaves the grid enabled again and reports no message.
    QVERIFY(m_grid->isEnabled());
}

namespace {

// A text as a spreadsheet shows it: the sheet's "_xHHHH_" escapes decoded (openpyxl leaves
// them as they are).
QString asShown(QString text)
{
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-F]{4})_"));
    QRegularExpressionMatch m;
    // Searching resumes one position after each replacement, so the decoded character is not
    // scanned again; "_x0041_" becomes "A".
    for (qsizetype at = 0; (at = text.indexOf(escape, at, &m)) >= 0; ++at)
        text.replace(at, m.capturedLength(), QChar(m.captured(1).toUShort(nullptr, 16)));
    return text;
}

}  // namespace

void TestGridExport::cellTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    const QString pair = QString::fromUtf8("😀");
    // Control characters, tabs and line breaks survive the round trip.
    QTest::newRow("control characters") << "a\x01b\x1f" "c\td\ne\rf" << "a\x01b\x1f" "c\td\ne\rf";
    QTest::newRow("characters XML forbids")
        << QString::fromUtf8("x\xef\xbf\xbey\xef\xbf\xbfz")
        << QString::fromUtf8("x\xef\xbf\xbey\xef\xbf\xbfz");
    QTest::newRow("markup") << "<a href=\"x\">&amp;</a>" << "<a href=\"x\">&amp;</a>";
    QTest::newRow("edge spaces") << "  iki boşluk  " << "  iki boşluk  ";
    QTest::newRow("lone surrogate") << QString::fromUtf16(u"a\xD800" u"b")
                                    << QString::fromUtf16(u"a\xFFFD" u"b");
    // Cells are cut to 32767 UTF-16 units.
    QTest::newRow("over the cell limit") << QString(40000, u'x') << QString(32767, u'x');
    QTest::newRow("pair at the limit")
        << QString(32766, u'x') + pair + QStringLiteral("yy") << QString(32766, u'x');
}

void TestGridExport::cellTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    Dataset ds;
    ds.SetFields({{QStringLiteral("METIN"), FieldType::Memo}});
    ds.AppendRecord({text});
    DataGrid grid;
    grid.addColumn(QStringLiteral("METIN"), QStringLiteral("Metin"));
    grid.setDataset(&ds);
    const QString path = m_dir.filePath("metin.xlsx");
    grid.exportToXlsx(path);
    const QList<QStringList> rows = readXlsxBack(path);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(asShown(rows.at(1).value(0)), shown);
}

void TestGridExport::numbersReadBackExactly()
{
    Dataset ds;
    ds.SetFields({{QStringLiteral("SAYI"), FieldType::Float},
                  {QStringLiteral("TAM"), FieldType::Integer},
                  {QStringLiteral("BUYUK"), FieldType::LargeInt}});
    // Includes a subnormal (2.5e-310), the inexact 0.1 + 0.2 and a 12-digit amount, all of which
    // must read back with no loss.
    const QVector<double> values = {1e-7,   123456789012.34, 0.1 + 0.2, -0.5,
                                    2.5e-310, 1.5e-300,       45000.75};
    for (int i = 0; i < values.size(); ++i)
        ds.AppendRecord({values[i], i % 2 ? std::numeric_limits<int>::min()
                                          : std::numeric_limits<int>::max(),
                         qlonglong(1234567890123LL) * (i % 2 ? -1 : 1)});
    // Not a number has no cell value: the sheet says so and stays readable.
    ds.AppendRecord({std::nan(""), 0, 0});
    ds.AppendRecord({std::numeric_limits<double>::infinity(), 0, 0});
    ds.Fields(0).SetDisplayFormat(kAmountFormat);
    DataGrid grid;
    grid.addColumn(QStringLiteral("SAYI"), QStringLiteral("Sayı"));
    grid.addColumn(QStringLiteral("TAM"), QStringLiteral("Tam"));
    grid.addColumn(QStringLiteral("BUYUK"), QStringLiteral("Büyük"));
    grid.setDataset(&ds);
    const QString path = m_dir.filePath("sayilar.xlsx");
    grid.exportToXlsx(path);
    const QList<QStringList> rows = readXlsxBack(path);
    QList<int> records;
    for (int i = 0; i < values.size(); ++i)
        records << i;
    // sheetDiffers compares the first values.size() records by caption and field; an empty list
    // means every cell matched.
    QCOMPARE(sheetDiffers(rows, ds, records,
                          {{"Sayı", "SAYI"}, {"Tam", "TAM"}, {"Büyük", "BUYUK"}}),
             QStringList());
    QCOMPARE(rows.size(), 1 + values.size() + 2);
    // NaN and infinity are written as #NUM! error cells.
    QCOMPARE(rows.at(1 + values.size()).at(0), QStringLiteral("#NUM!"));
    QCOMPARE(rows.at(2 + values.size()).at(0), QStringLiteral("#NUM!"));
}

void TestGridExport::progressAndCancel_data()
{
    // The number of the progress call that returns false, counting from 1; 0 never cancels.
    QTest::addColumn<int>("cancelAtCall");  // 1-based; 0 never
    QTest::newRow("runs to the end") << 0;
    QTest::newRow("cancel midway") << 1;
    QTest::newRow("cancel at the last call") << 3;
}

void TestGridExport::progressAndCancel()
{
    QFETCH(int, cancelAtCall);
    const int records = 10000;
    Dataset ds;
    ds.BeginLoad({{QStringLiteral("NO"), FieldType::Integer}}, records);
    for (int i = 0; i < records; ++i)
        ds.Fields(0).appendInt(i);
    ds.EndLoad();
    DataGrid grid;
    grid.addColumn(QStringLiteral("NO"), QStringLiteral("No"));
    grid.setDataset(&ds);
    QTemporaryDir dir;
    const QString path = dir.filePath("liste.xlsx");
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("eski içerik");
    }
    QList<QPair<qint64, qint64>> calls;
    const bool written = GridXlsxExporter::write(
        *grid.proxyModel(), grid.columns(), {{0, 84}}, path, [&](qint64 done, qint64 total) {
            calls.append({done, total});
            return calls.size() != cancelAtCall;
        });
    QCOMPARE(written, cancelAtCall == 0);
    // Progress is reported every 4096 records and once more at the end: 4096, 8192, then 10000.
    const QList<QPair<qint64, qint64>> all = {{4096, records}, {8192, records},
                                              {records, records}};
    // Calls stop at the cancelling one, so cancelling at the last call still reports three calls
    // and fails the write.
    QCOMPARE(calls, all.mid(0, cancelAtCall ? cancelAtCall : all.size()));
    // Nothing but the one file, and that the old one when cancelled.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"liste.xlsx"});
    if (written) {
        QCOMPARE(readXlsxBack(path).size(), 1 + records);
    } else {
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("eski içerik"));
    }
}

void TestGridExport::writesOnWorkerThread()
{
    m_grid->setGroupColumn("MARKA");  // group rows and the footer as well
    const QString onUi = m_dir.filePath("arayuz.xlsx");
    m_grid->exportToXlsx(onUi);

    // The columns as the grid hands them over, read on the UI thread.
    const QHeaderView *header = m_grid->view()->horizontalHeader();
    // Visible columns in visual order with their widths, read on the UI thread before the worker
    // starts.
    std::vector<GridXlsxExporter::ColumnOut> shown;
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (!header->isSectionHidden(c))
            shown.push_back({c, header->sectionSize(c)});
    }
    const QString onWorker = m_dir.filePath("isci.xlsx");
    bool written = false;
    QString error;
    QThread *progressThread = nullptr;
    // Only the write runs on the worker; any runtime_error is caught there and kept for the checks
    // below.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            written = GridXlsxExporter::write(*m_grid->proxyModel(), m_grid->columns(), shown,
                                              onWorker, [&](qint64, qint64) {
                                                  progressThread = QThread::currentThread();
                                                  return true;
                                              });
        } catch (const std::runtime_error &e) {
            error = QString::fromUtf8(e.what());
        }
    }));
    worker->start();
    QVERIFY(worker->wait(60000));
    QCOMPARE(error, QString());
    QVERIFY(written);
    // The progress callback runs on the worker thread that does the writing.
    QCOMPARE(progressThread, worker.get());
    const QList<QStringList> rows = readXlsxBack(onWorker);
    QCOMPARE(rows.size(), 1 + 3 + 5 + 1);
    // The worker's output must match the UI-thread export row for row.
    QCOMPARE(rows, readXlsxBack(onUi));
}

QTEST_MAIN(TestGridExport)
#include "tst_gridexport.moc"
