/*
 * Tests the Tayrinti_siparis order-detail window on its own, with no server. Each test creates the
 * window under a fresh owner widget with Turkish as the default locale. It fills the window's
 * sepet lines or asagi footer, calls SepetHesapla and reads the labels. cleanup resets the default
 * locale to C, so it does not leak into other tests.
 */
#include "ayrinti_siparisu.h"
#include "datagrid.h"
#include "warnings.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QtTest>

// TUTAR, INDIRIMTUTAR, VERGITUTARI (NaN: the line carries no tax amount)
struct Line
{
    // A NaN tax is written as a null field, not as a number.
    double tutar, indirim, vergi;
};
using Lines = QList<Line>;
Q_DECLARE_METATYPE(Lines)

// The order detail window on lines and a footer given to it.
class TestAyrintiSiparis : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> m_owner;

private slots:
    void init()
    {
        failOnUnexpectedWarnings();
        // The Turkish locale puts a comma before the decimals and dots between thousands, as in
        // "1.234.567,50".
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        m_owner = std::make_unique<QWidget>();
    }
    void cleanup()
    {
        m_owner.reset();
        QLocale::setDefault(QLocale::c());
    }

    void totals_data()
    {
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<bool>("taxColumn");
        // In order: subtotal, discount, net, tax, grand total.
        QTest::addColumn<QStringList>("labels");  // T, I, N, V, G
        const double none = qQNaN();
        // One rate: what the flat 20 % of the net gave before.
        QTest::newRow("200 with 20 discount at 20 %")
            << Lines{{150, 15, 27}, {50, 5, 9}} << true
            << QStringList{"200,00", "20,00", "180,00", "36,00", "216,00"};
        QTest::newRow("net 4,17: the grand total keeps two integer digits")
            << Lines{{4.17, 0, 0.83}} << true
            << QStringList{"4,17", "0,00", "4,17", "0,83", "05,00"};
        QTest::newRow("running sums are rounded after every addition")
            << Lines{{10.004, 0.004, 2.004}, {20.004, 0.004, 4.004}} << true
            << QStringList{"30,00", "0,00", "30,00", "6,00", "36,00"};
        QTest::newRow("thousands in the grand total")
            << Lines{{1234567.5, 0, 246913.5}} << true
            << QStringList{"1.234.567,50", "0,00", "1.234.567,50", "246.913,50",
                           "1.481.481,00"};
        // Several rates: the lines' own tax, not 20 % of the net (that would be 34,00).
        QTest::newRow("1 %, 10 % and 20 % lines")
            << Lines{{100, 0, 1}, {50, 10, 4}, {30, 0, 6}} << true
            << QStringList{"180,00", "10,00", "170,00", "11,00", "181,00"};
        QTest::newRow("lines without a tax amount add none")
            << Lines{{100, 0, none}, {50, 0, 10}} << true
            << QStringList{"150,00", "0,00", "150,00", "10,00", "160,00"};
        QTest::newRow("an answer without the tax column")
            << Lines{{100, 10, none}} << false
            << QStringList{"100,00", "10,00", "90,00", "0,00", "90,00"};
        // With no lines the dataset gets no fields at all, and every amount is zero.
        QTest::newRow("no lines") << Lines{} << true
                                  << QStringList{"0,00", "0,00", "0,00", "0,00", "00,00"};
    }

    void totals()
    {
        QFETCH(Lines, lines);
        QFETCH(bool, taxColumn);
        QFETCH(QStringList, labels);
        Tayrinti_siparis w(m_owner.get());
        if (!lines.isEmpty()) {
            QVector<FieldDef> fields{{"TUTAR", FieldType::Float},
                                   {"INDIRIMTUTAR", FieldType::Float}};
            if (taxColumn)
                fields.append({"VERGITUTARI", FieldType::Float});
            w.sepet.SetFields(fields);
            for (const Line &l : lines) {
                QVector<QVariant> values{l.tutar, l.indirim};
                if (taxColumn)
                    values.append(qIsNaN(l.vergi) ? QVariant() : QVariant(l.vergi));
                w.sepet.AppendRecord(values);
            }
        }
        w.SepetHesapla();
        QCOMPARE(QStringList({w.aratoplaml->text(), w.indiriml->text(), w.nettutarl->text(),
                              w.vergil->text(), w.geneltoplaml->text()}),
                 labels);
        // After the totals, the dataset is left at its end with its controls enabled again.
        QVERIFY(w.sepet.Eof());
        QVERIFY(!w.sepet.ControlsDisabled());
    }

    void footer_data()
    {
        QTest::addColumn<QString>("ours");
        QTest::addColumn<QString>("sellerNote");
        QTest::addColumn<QString>("shown");
        QTest::newRow("blank seller note adds nothing")
            << "Eksikler gönderilecek." << " \t " << "Eksikler gönderilecek.";
        QTest::newRow("seller note appended untrimmed")
            << "Eksikler gönderilecek." << " Fiyat teyit edildi "
            << "Eksikler gönderilecek.\n----------------------\nSatıcı Notu:\n"
               " Fiyat teyit edildi ";
        QTest::newRow("seller note alone") << "" << "Teyitli"
                                           << "----------------------\nSatıcı Notu:\nTeyitli";
    }

    void footer()
    {
        QFETCH(QString, ours);
        QFETCH(QString, sellerNote);
        QFETCH(QString, shown);
        Tayrinti_siparis w(m_owner.get());
        w.asagi.SetDurumu("Sevk Edildi");
        w.asagi.SetTeslimCinsi("Kargo ile Gönderim");
        w.asagi.SetKargoCinsi("Anlaşmalı Kargo");
        w.asagi.SetKargo("Aras & Yurtiçi");
        w.asagi.SetVeren("DEMO");
        // The CRLF must show as a single line break.
        w.asagi.SetSizinMesaj("Acil\r\nikinci satır");
        w.asagi.SetBizimMesaj(ours);
        w.asagi.SetSaticiNotu(sellerNote);
        w.SepetHesapla();
        QCOMPARE(QStringList({w._sipdurun->text(), w._teslimcinsi->text(), w._kargocinsi->text(),
                              w._kargo->text(), w._veren->text()}),
                 QStringList({"Sevk Edildi", "Kargo ile Gönderim", "Anlaşmalı Kargo",
                              "Aras & Yurtiçi", "DEMO"}));
        // Plain text, so the '&' in the carrier name is shown as written.
        QCOMPARE(w._kargo->textFormat(), Qt::PlainText);
        QCOMPARE(w._sizin->toPlainText(), QString("Acil\nikinci satır"));
        QCOMPARE(w._bizim->toPlainText(), shown);

        // Placed by the screen: left edge 50, 100 narrower and 150 lower than the screen.
        const QRect screen = m_owner->screen()->geometry();
        QCOMPARE(w.x(), screen.left() + 50);
        QCOMPARE(w.width(), screen.width() - 100);
        QCOMPARE(w.height(), screen.height() - 150);
    }

    void widthsByWeightAtEveryWidth_data()
    {
        QTest::addColumn<int>("gridWidth");
        // 700 forces some columns up to their minimums; 1800 leaves room for pure weights.
        QTest::newRow("narrow") << 700;
        QTest::newRow("wide") << 1800;
    }

    void widthsByWeightAtEveryWidth()
    {
        QFETCH(int, gridWidth);
        Tayrinti_siparis w(m_owner.get());
        w.resize(gridWidth, 600);
        w.show();  // the grid's resize applies the rule
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        int weights = 0;
        // Each visible column's tag is its weight, and the weights add up to 22.
        for (const GridColumn *c : w.cxGrid2->columns())
            weights += c->isVisible() ? c->tag() : 0;
        QCOMPARE(weights, 22);
        // The 30 is taken off the grid width first. A grid 1800 wide would give (1800 - 30) / 22 =
        // 80 per weight.
        const int unit = (w.cxGrid2->width() - 30) / weights;
        QVERIFY(unit > 0);
        // By weight, except that no column goes below what its caption words and cells need;
        // the room for those comes from the others.
        const std::vector<int> minimums = w.cxGrid2->minimumWidths();
        // Raised becomes true when any visible column needs more than its weighted width.
        bool raised = false;
        for (int i = 0; i < w.cxGrid2->columns().size(); ++i) {
            const GridColumn *c = w.cxGrid2->columns()[i];
            if (c->isVisible())
                raised = raised || minimums[size_t(i)] > c->tag() * unit;
        }
        for (int i = 0; i < w.cxGrid2->columns().size(); ++i) {
            const GridColumn *c = w.cxGrid2->columns()[i];
            if (!c->isVisible())
                continue;
            const int weighted = c->tag() * unit;
            QVERIFY(c->width() >= minimums[size_t(i)]);
            // Without a raise, every width is exactly its weight times unit. With a raise, columns
            // whose minimum fits give up room and stay at or below their weighted width.
            if (!raised)
                QCOMPARE(c->width(), weighted);
            else if (minimums[size_t(i)] <= weighted)
                QVERIFY(c->width() <= weighted);
        }
        // Only the narrow width should force a raise.
        QCOMPARE(raised, gridWidth < 1000);
    }
};

// QTEST_MAIN supplies main, and the moc include is needed because the Q_OBJECT class lives in this
// .cpp file.
QTEST_MAIN(TestAyrintiSiparis)
#include "tst_ayrintisiparis.moc"
