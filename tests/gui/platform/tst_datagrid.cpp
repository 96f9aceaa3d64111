/*
 * Qt Test cases that drive a DataGrid over a basket Dataset, with the columns declared by
 * declareBasketGrid and the records loaded by fillBasket. Before each test, init builds a fresh
 * grid and dataset and binds them. cleanup destroys them in the reverse order, so a test never
 * sees state left by another. The cases check captions, cell roles, footer summaries under filters
 * and edits, the filter popup, the link between focus and the dataset cursor, incremental search,
 * header sorting, detach and attach around a worker thread, column fitting, grouping and custom
 * drawing. A Turkish default locale is set once, and every expected text depends on it.
 */
#include "basketgrid.h"
#include "datagrid.h"
#include "dataset.h"
#include "gridfilterpopup.h"
#include "gridproxymodel.h"
#include "numberformat.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QtConcurrent>

// Slots run in declaration order, with init before each test and cleanup after it; each *_data
// slot feeds rows to the test of the same name.
class TestDataGrid : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void basketColumnsApplied();
    void columnChooserShowsAndHides();
    void summaries_data();
    void summaries();
    void filterPopupAppliesAndClears();
    void summariesFollowDataChanges();
    void averageFooters_data();
    void averageFooters();
    void focusMovesCursorAndDoubleClickReportsRecord();
    void incrementalSearch_data();
    void incrementalSearch();
    void sortingOnlyWhereAllowed();
    void detachWhileWorkerFills();
    void fitColumnsByTag_data();
    void fitColumnsByTag();
    void bestFitFindsWidestCell();
    void minimumsFollowTheRecordsNotTheFilters();
    void groupingWithFooters();
    void customDrawGetsTheRecord();

private:
    // Rebuilt for every test in init and bound to m_basket through a raw pointer.
    std::unique_ptr<DataGrid> m_grid;
    // The five basket records that every expected count and total below is derived from.
    std::unique_ptr<Dataset> m_basket;
};

void TestDataGrid::initTestCase()
{
    // Footers and cells are compared as text, so the expected forms such as "1.125,00" depend on
    // this locale's dot grouping and comma decimals, and the STOKADI ordering and searches depend
    // on its Turkish letters.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
}

void TestDataGrid::init()
{
    m_grid = std::make_unique<DataGrid>();
    m_grid->setObjectName(QStringLiteral("cxGridDBTableView1"));
    // Columns are declared before any dataset is attached; the later setDataset binds them to the
    // basket's fields.
    declareBasketGrid(*m_grid);
    m_basket = std::make_unique<Dataset>();
    fillBasket(*m_basket);
    m_grid->setDataset(m_basket.get());
    // The width 1342 is the figure fitColumnsByTag's expectations are computed from (1342 - 30
    // usable).
    m_grid->resize(1342, 500);
}

void TestDataGrid::cleanup()
{
    // The grid goes first because it still holds the basket's pointer; resetting the basket first
    // would leave the grid bound to a freed dataset until its own reset.
    m_grid.reset();
    m_basket.reset();
}

void TestDataGrid::basketColumnsApplied()
{
    m_grid->show();
    // Header and section sizes are only checked after the window is exposed, so the layout has
    // been applied.
    QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
    QTableView *view = m_grid->view();
    QHeaderView *header = view->horizontalHeader();
    auto caption = [&](const char *field) {
        return view->model()->headerData(m_grid->columnIndex(field), Qt::Horizontal).toString();
    };
    QCOMPARE(caption("STOKADI"), QStringLiteral("Stok Açıklama"));
    QCOMPARE(caption("KDV"), QStringLiteral("KDV"));  // blank caption shows the field
    // The declared visible order; customizable columns hidden by default, such as TARIH and MARKA,
    // are absent.
    QCOMPARE(m_grid->visibleFields(),
             QStringList({"SEC", "VERILISTARIHI", "BARKOD", "FINISHKOD", "OEMNO", "STOKADI",
                          "MIKTAR", "BIRIMFIYAT", "TUTAR", "INDIRIMYAZI", "NETBIRIMFIYAT", "KDV",
                          "VERGITUTARI", "NETTUTAR", "VEREN", "DURUM"}));
    QCOMPARE(header->sectionSize(m_grid->columnIndex("BARKOD")), 196);
    QCOMPARE(view->verticalHeader()->defaultSectionSize(), 60);
    QCOMPARE(header->height(), 40);

    // Cells: amounts formatted and right-aligned, check box and picture columns by value.
    const QAbstractItemModel *model = view->model();
    const int net = m_grid->columnIndex("NETTUTAR");
    // Row 2 is record 2 here because no filter is set; NETTUTAR shows the amount format in the
    // Turkish locale.
    QCOMPARE(model->index(2, net).data().toString(), QStringLiteral("1.125,00"));
    QVERIFY(model->index(2, net).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    const int sec = m_grid->columnIndex("SEC");
    // The check box column answers through CheckStateRole rather than display text.
    QCOMPARE(model->index(0, sec).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(model->index(1, sec).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // DURUM is a picture column, so its display text is the meaning of the stored value rather
    // than the value itself.
    QCOMPARE(model->index(1, m_grid->columnIndex("DURUM")).data().toString(),
             QStringLiteral("Yolda"));
    // Columns the data lacks stay empty rather than failing.
    QCOMPARE(model->index(0, m_grid->columnIndex("VEREN")).data().toString(), QString());

    // Columns declared later in a session still apply (the role layout of the main window).
    m_grid->column("KALAN")->setVisible(true).setCustomizable(true);
    QVERIFY(!header->isSectionHidden(m_grid->columnIndex("KALAN")));
}

void TestDataGrid::columnChooserShowsAndHides()
{
    // The menu is owned here and freed by the unique_ptr at the end of the test.
    std::unique_ptr<QMenu> menu(m_grid->createColumnChooserMenu());
    QStringList offered;
    // Each action's data is its field name, so an index in offered is also an index into
    // menu->actions().
    for (QAction *a : menu->actions())
        offered << a->data().toString();
    QVERIFY(offered.contains("SIPARISNO"));
    QVERIFY(!offered.contains("SEC"));     // not customizable
    QVERIFY(!offered.contains("SIRANO"));
    QAction *tarih = menu->actions().at(offered.indexOf("TARIH"));
    // TARIH starts hidden, so its action starts unchecked; ticking it shows the column at once,
    // without closing the menu.
    QVERIFY(!tarih->isChecked());
    tarih->setChecked(true);
    QVERIFY(m_grid->visibleFields().contains("TARIH"));
    menu->actions().at(offered.indexOf("BARKOD"))->setChecked(false);
    QVERIFY(!m_grid->visibleFields().contains("BARKOD"));
}

// Each row gives a filter field, the values let through, and the expected count (VERILISTARIHI),
// quantity (MIKTAR) and net (NETTUTAR) footers; an empty field means no filter.
void TestDataGrid::summaries_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("net");

    QTest::newRow("no filter") << QString() << QStringList() << "5" << "19" << "3.580,61";
    QTest::newRow("one brand") << "MARKA" << QStringList{"BOSCH"} << "3" << "5" << "2.835,90";
    QTest::newRow("two brands") << "MARKA" << QStringList{"MANN", "NGK"} << "2" << "14"
                                << "744,71";
    // Amount filters match the formatted display text, not the stored number.
    QTest::newRow("by amount text") << "NETTUTAR" << QStringList{"1.125,00"} << "1" << "1"
                                    << "1.125,00";
    // 270,90 + 359,96 = 630,86, the sum of the two matching lines.
    QTest::newRow("two amounts") << "NETTUTAR" << QStringList{"270,90", "359,96"} << "2" << "6"
                                 << "630,86";
    // Picture columns filter by the shown meaning, here "Yolda" and "Var".
    QTest::newRow("by picture") << "DURUM" << QStringList{"Yolda", "Var"} << "2" << "12"
                                << "655,65";
    // With no rows left, the sum footer still formats zero as "0,00" rather than going blank.
    QTest::newRow("nothing passes") << "MARKA" << QStringList{"YOK"} << "0" << "0" << "0,00";
}

void TestDataGrid::summaries()
{
    QFETCH(QString, field);
    QFETCH(QStringList, values);
    QFETCH(QString, count);
    QFETCH(QString, quantity);
    QFETCH(QString, net);
    if (!field.isEmpty())
        m_grid->setColumnFilter(field, values);
    // The footer on VERILISTARIHI holds the record count, which must agree with the visible row
    // count.
    QCOMPARE(m_grid->footerText("VERILISTARIHI"), count);
    QCOMPARE(m_grid->footerText("MIKTAR"), quantity);
    QCOMPARE(m_grid->footerText("NETTUTAR"), net);
    QCOMPARE(m_grid->rowCount(), count.toInt());

    // Whatever the row filtered, clearing restores all five records and the full net total.
    m_grid->clearFilter();
    QCOMPARE(m_grid->footerText("NETTUTAR"), QStringLiteral("3.580,61"));
    QCOMPARE(m_grid->rowCount(), 5);
}

void TestDataGrid::filterPopupAppliesAndClears()
{
    // Distinct values come back sorted and without duplicates.
    QCOMPARE(m_grid->distinctValues("MARKA"), QStringList({"BOSCH", "MANN", "NGK"}));
    GridFilterPopup *popup = m_grid->showFilterPopup("MARKA");
    QVERIFY(popup);
    // Item 0 is the "(Tümü)" entry; unchecking it unticks every brand.
    QCOMPARE(popup->list()->count(), 4);  // "(Tümü)" and the three brands
    popup->list()->item(0)->setCheckState(Qt::Unchecked);  // clears all
    QVERIFY(popup->checkedValues().isEmpty());
    popup->setChecked("NGK", true);
    // The spy is attached only now, so it counts the single emission from accept and none from the
    // ticking above.
    QSignalSpy filtered(m_grid.get(), &DataGrid::filterChanged);
    popup->accept();
    QCOMPARE(filtered.count(), 1);
    QCOMPARE(m_grid->rowCount(), 1);
    QVERIFY(m_grid->isFiltered());
    // Values offered in another column are those the first filter lets through.
    QCOMPARE(m_grid->distinctValues("BARKOD"), QStringList({"BJ-001"}));

    // Ticking everything again is the same as no filter.
    popup = m_grid->showFilterPopup("MARKA");
    // Re-ticking "(Tümü)" removes the filter entirely instead of keeping a filter that lists every
    // value.
    popup->list()->item(0)->setCheckState(Qt::Checked);
    popup->accept();
    QVERIFY(!m_grid->isFiltered());
    QCOMPARE(m_grid->rowCount(), 5);
}

void TestDataGrid::averageFooters_data()
{
    QTest::addColumn<QString>("picture");  // the field's display format
    QTest::addColumn<QString>("footer");
    // 7129.13, 7129.14 and 7129.14: the average 7129.1366... has many decimals.
    QTest::newRow("no picture: cents") << QString() << "7.129,14";
    QTest::newRow("the field's picture") << "#,##0.000" << "7.129,137";
}

void TestDataGrid::averageFooters()
{
    QFETCH(QString, picture);
    QFETCH(QString, footer);
    Dataset moves;
    moves.SetFields({{QStringLiteral("TUTAR"), FieldType::Float}});
    for (double amount : {7129.13, 7129.14, 7129.14})
        moves.AppendRecord({amount});
    // An empty picture leaves the field without a display format, which is the "no picture" row.
    moves.Fields(0).SetDisplayFormat(picture);
    DataGrid grid;
    grid.setDataset(&moves);
    grid.addColumns({{"TUTAR", "Tutar", 1, true, true}});
    grid.addSummary(SummaryKind::Average, QStringLiteral("TUTAR"));
    QCOMPARE(grid.footerText("TUTAR"), footer);
    // Unbinds the local dataset before the locals are destroyed at the end of scope.
    grid.setDataset(nullptr);
}

void TestDataGrid::summariesFollowDataChanges()
{
    // With only BOSCH let through, the footer starts at 2.835,90.
    m_grid->setColumnFilter("MARKA", {"BOSCH"});
    m_basket->SetRecNo(2);  // AMORTİSÖR, a BOSCH line
    m_basket->Edit();
    // Record 2 held 1.125,00; setting it to 1000 lowers the BOSCH total by 125 to 2.710,90.
    m_basket->FieldByName("NETTUTAR").SetAsFloat(1000);
    m_basket->Post();
    QCOMPARE(m_grid->footerText("NETTUTAR"), QStringLiteral("2.710,90"));
    m_basket->SetRecNo(2);
    m_basket->Edit();
    // Changing the brand makes the record fail the filter after Post: BOSCH keeps 2 lines and
    // 1.710,90.
    m_basket->FieldByName("MARKA").SetAsString("NGK");  // leaves the filter
    m_basket->Post();
    QCOMPARE(m_grid->rowCount(), 2);
    QCOMPARE(m_grid->footerText("VERILISTARIHI"), QStringLiteral("2"));
    // An appended BOSCH line of 10 enters the filtered set: 3 rows, 1.710,90 + 10 = 1.720,90.
    m_basket->Append();
    m_basket->FieldByName("MARKA").SetAsString("BOSCH");
    m_basket->FieldByName("NETTUTAR").SetAsFloat(10);
    m_basket->FieldByName("MIKTAR").SetAsInteger(1);
    m_basket->Post();
    QCOMPARE(m_grid->rowCount(), 3);
    QCOMPARE(m_grid->footerText("NETTUTAR"), QStringLiteral("1.720,90"));
}

void TestDataGrid::focusMovesCursorAndDoubleClickReportsRecord()
{
    m_grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
    QCOMPARE(m_grid->focusedRecord(), 0);  // a freshly shown list starts on its first row
    QSignalSpy focused(m_grid.get(), &DataGrid::FocusedRecordChanged);
    // Moving the focus also moves the dataset cursor, so SIRANO below is read from record 3.
    QVERIFY(m_grid->setFocusedRecord(3));
    QCOMPARE(focused.count(), 1);
    QCOMPARE(focused.at(0).at(0).toInt(), 3);
    QCOMPARE(m_basket->FieldByName("SIRANO").AsInteger(), 14);  // the cursor follows

    // With a filter the focus stays on its record; a hidden record cannot be focused.
    m_grid->setColumnFilter("MARKA", {"NGK", "BOSCH"});
    QCOMPARE(m_grid->focusedRecord(), 3);
    QVERIFY(!m_grid->setFocusedRecord(1));

    // Moving across columns steps over those that take no focus.
    m_grid->column("VERILISTARIHI")->setFocusable(false);
    m_grid->setFocusedField("SEC");
    QTest::keyClick(m_grid->view(), Qt::Key_Right);
    QCOMPARE(m_grid->focusedField(), QStringLiteral("BARKOD"));
    QTest::keyClick(m_grid->view(), Qt::Key_Left);
    QCOMPARE(m_grid->focusedField(), QStringLiteral("SEC"));

    QSignalSpy doubleClicked(m_grid.get(), &DataGrid::recordDoubleClicked);
    QTableView *view = m_grid->view();
    const QModelIndex second = view->model()->index(1, m_grid->columnIndex("STOKADI"));
    const QPoint at = view->visualRect(second).center();
    // A single click first focuses the row; the double click then reports the record under the
    // cursor.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(doubleClicked.count(), 1);
    // With MANN filtered out, view row 1 is record 2, and the cursor moves there, so SIRANO reads
    // 13.
    QCOMPARE(doubleClicked.at(0).at(0).toInt(), 2);  // rows in dataset order: 0, 2, 3, 4
    QCOMPARE(m_basket->FieldByName("SIRANO").AsInteger(), 13);
}

void TestDataGrid::incrementalSearch_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("record");

    // Each row gives the typed text, the search text the grid keeps, and the record the focus
    // lands on in STOKADI.
    QTest::newRow("first letter") << "F" << "F" << 0;
    QTest::newRow("narrows further down") << "FREN D" << "FREN D" << 4;
    QTest::newRow("lower case matches") << "bu" << "bu" << 3;
    // X matches no item that starts with "AMX", so the grid drops it; the search stays "AM" on
    // record 2.
    QTest::newRow("unmatched letter ignored") << "AMX" << "AM" << 2;
    QTest::newRow("turkish letters") << "YAĞ" << "YAĞ" << 1;
}

void TestDataGrid::incrementalSearch()
{
    QFETCH(QString, typed);
    QFETCH(QString, search);
    QFETCH(int, record);
    m_grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
    m_grid->setFocusedField("STOKADI");
    m_grid->view()->setFocus();
    // Key by key with the typed text, as a keyboard layout delivers Turkish letters.
    for (QChar c : typed) {
        // Key code 0 with only the text set, so each character reaches the grid through the event
        // text alone.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(m_grid->view(), &press);
    }
    QCOMPARE(m_grid->searchText(), search);
    QCOMPARE(m_grid->focusedRecord(), record);
    // Escape ends the search and clears its text.
    QTest::keyClick(m_grid->view(), Qt::Key_Escape);
    QCOMPARE(m_grid->searchText(), QString());
}

void TestDataGrid::sortingOnlyWhereAllowed()
{
    m_grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
    QHeaderView *header = m_grid->view()->horizontalHeader();
    const int name = m_grid->columnIndex("STOKADI");
    auto clickHeader = [&] {
        // Clicks 10 px inside the STOKADI section, at half the header height.
        const QPoint at(header->sectionViewportPosition(name) + 10, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    auto firstRecord = [&] { return m_grid->proxyModel()->recordAt(0); };
    clickHeader();
    // Without permission, a header click leaves the dataset order, so record 0 stays first.
    QCOMPARE(firstRecord(), 0);  // the statement's rule: no sorting unless allowed

    m_grid->setSortingAllowed(true);
    // Record 1 is focused before sorting so the check below shows that the focus follows the
    // record, not the row.
    m_grid->setFocusedRecord(1);
    clickHeader();
    // Ascending Turkish order puts record 2 first, and record 1 keeps the focus after its row
    // moves.
    QCOMPARE(firstRecord(), 2);  // AMORTİSÖR ARKA
    QCOMPARE(m_grid->focusedRecord(), 1);
    clickHeader();
    // A second click reverses the order.
    QCOMPARE(firstRecord(), 1);  // YAĞ FİLTRESİ last in Turkish order, first descending
    m_grid->setSortingAllowed(false);
    // Turning sorting off returns the rows to dataset order.
    QCOMPARE(firstRecord(), 0);
}

void TestDataGrid::detachWhileWorkerFills()
{
    m_grid->setColumnFilter("MARKA", {"BOSCH"});
    // Detaching keeps the MARKA filter but empties the rows and unbinds the dataset.
    m_grid->detach();
    QCOMPARE(m_grid->rowCount(), 0);
    QCOMPARE(m_grid->dataset(), nullptr);

    QFutureWatcher<void> watcher;
    QSignalSpy done(&watcher, &QFutureWatcher<void>::finished);
    Dataset *basket = m_basket.get();
    // The replacement is built and assigned on a pool thread while the grid is detached; the
    // lambda captures the pointer, not the unique_ptr.
    watcher.setFuture(QtConcurrent::run([basket] {
        Dataset fresh;
        fillBasket(fresh);
        for (int i = 0; i < 1000; ++i)
            fresh.AppendRecord({0, 45000.0, 100 + i, "X", "EK", "BOSCH", 1, 1.0, 1.0, 20.0, 1});
        basket->Assign(fresh);
    }));
    // The signal spy waits with QSignalSpy's default timeout for the future to finish.
    QVERIFY(done.wait());

    m_grid->attach();
    QCOMPARE(m_grid->dataset(), basket);
    // The filter survives detach and attach: the 3 BOSCH lines plus the 1000 added lines give 1003
    // rows, and the total rises from 2.835,90 to 3.835,90, so each added line adds 1.
    QCOMPARE(m_grid->rowCount(), 1003);
    QCOMPARE(m_grid->footerText("NETTUTAR"), QStringLiteral("3.835,90"));
}

void TestDataGrid::fitColumnsByTag_data()
{
    QTest::addColumn<int>("screenWidth");
    QTest::addColumn<bool>("byWeight");

    // The weighted layout applies above 1152 px of screen; at 1152 and below, columns fit their
    // content.
    QTest::newRow("wide screen") << 1153 << true;
    QTest::newRow("1152 screen fits to content") << 1152 << false;
}

void TestDataGrid::fitColumnsByTag()
{
    QFETCH(int, screenWidth);
    QFETCH(bool, byWeight);
    QHeaderView *header = m_grid->view()->horizontalHeader();
    m_grid->fitColumnsByTag(screenWidth);
    const int name = header->sectionSize(m_grid->columnIndex("STOKADI"));
    const int date = header->sectionSize(m_grid->columnIndex("VERILISTARIHI"));
    if (byWeight) {
        // Visible weights sum to 22: unit = (1342 - 30) / 22 = 59. A column whose cells or
        // caption words need more gets it, from the columns with room to spare, and the
        // whole still fits the grid.
        const std::vector<int> minimums = m_grid->minimumWidths();
        int total = 0;
        int raised = 0;
        for (int c = 0; c < header->count(); ++c) {
            if (header->isSectionHidden(c))
                continue;
            QVERIFY2(header->sectionSize(c) >= minimums[size_t(c)],
                     qPrintable(m_grid->columns()[c]->fieldName()));
            total += header->sectionSize(c);
            raised += qMax(0, minimums[size_t(c)] - 59 * m_grid->columns()[c]->tag());
        }
        // Even after raising, the visible sections fit the 1312 usable pixels.
        QVERIFY(total <= 1342 - 30);
        QCOMPARE(date, qMax(59, minimums[size_t(m_grid->columnIndex("VERILISTARIHI"))]));
        // STOKADI has weight 3, so 3 × 59 = 177; it can give up at most what the raised columns
        // took.
        QVERIFY(name <= 177 && name >= 177 - raised);
        // BARKOD keeps at most its 2 × 59 share.
        QVERIFY(header->sectionSize(m_grid->columnIndex("BARKOD")) <= 118);
    } else {
        const QFontMetrics fm(m_grid->view()->font());
        // When fitting to content, STOKADI must hold its longest text yet be narrower than its
        // weighted share.
        QVERIFY(name >= fm.horizontalAdvance(QStringLiteral("AMORTİSÖR ARKA")));
        QVERIFY(name < 177);
    }
    // Hidden columns keep their widths.
    QCOMPARE(header->isSectionHidden(m_grid->columnIndex("MARKA")), true);
    m_grid->column("MARKA")->setVisible(true);
    // MARKA kept its declared 404 px while hidden, unchanged by the fitting.
    QCOMPARE(header->sectionSize(m_grid->columnIndex("MARKA")), 404);
}

void TestDataGrid::bestFitFindsWidestCell()
{
    Dataset data;
    data.SetFields({{"KOD", FieldType::String}, {"TUTAR", FieldType::Float},
                    {"NOT", FieldType::Memo}});
    // Bulk load of 20000 records so bestFit must scan every one; the widest values sit at records
    // 17321, 123 and 5, away from the start.
    data.BeginLoad(data.FieldDefs(), 20000);
    for (int i = 0; i < 20000; ++i) {
        data.Fields(0).appendString(i == 17321 ? QStringLiteral("WWWWWWWWWWWWWWWWWWWWWW")
                                               : QStringLiteral("iiiiiiiiiiiiiiiiiiiiiiiiiiii%1")
                                                     .arg(i % 10));
        data.Fields(1).appendFloat(i == 123 ? -98765432.1 : i * 3.5);
        // Only the longest line of a multi-line memo counts, not the first line.
        data.Fields(2).appendString(i == 5 ? QStringLiteral("kısa\nWWWWWWWWWWWWWWW uzun satır")
                                           : QStringLiteral("not"));
    }
    data.EndLoad();
    data.Fields(1).SetDisplayFormat(kAmountFormat);
    DataGrid grid;
    grid.addColumn("KOD", "Kod");
    grid.addColumn("TUTAR", "Tutar");
    grid.addColumn("NOT", "Not").setKind(ColumnKind::Memo);
    grid.setDataset(&data);
    grid.bestFit();
    const QFontMetrics fm(grid.view()->font());
    QHeaderView *header = grid.view()->horizontalHeader();
    // Each fitted width is the widest text's advance plus 10 px.
    const int margins = 10;
    QCOMPARE(header->sectionSize(0),
             fm.horizontalAdvance(QStringLiteral("WWWWWWWWWWWWWWWWWWWWWW")) + margins);
    QCOMPARE(header->sectionSize(1),
             fm.horizontalAdvance(QStringLiteral("-98.765.432,10")) + margins);
    QCOMPARE(header->sectionSize(2),
             fm.horizontalAdvance(QStringLiteral("WWWWWWWWWWWWWWW uzun satır")) + margins);
}

void TestDataGrid::minimumsFollowTheRecordsNotTheFilters()
{
    const size_t code = size_t(m_grid->columnIndex("BARKOD"));
    // Minimums are measured on the stored records, so editing a record changes them.
    const int before = m_grid->minimumWidths()[code];
    m_basket->SetRecNo(2);  // AMORTİSÖR, a BOSCH line
    m_basket->Edit();
    m_basket->FieldByName("BARKOD").SetAsString("WWWWWWWWWWWWWWWWWWWWWWWW");
    m_basket->Post();
    const int longer = m_grid->minimumWidths()[code];
    QVERIFY2(longer > before, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(longer)));
    // The list still holds the long code while a filter hides it: the minimum stays, so
    // filtering never has to weigh the rows again.
    m_grid->setColumnFilter("MARKA", {"NGK"});
    QCOMPARE(m_grid->minimumWidths()[code], longer);
    m_grid->clearFilter();
    QCOMPARE(m_grid->minimumWidths()[code], longer);
    m_basket->SetRecNo(2);
    m_basket->Edit();
    m_basket->FieldByName("BARKOD").SetAsString("AM-310");  // as it was
    m_basket->Post();
    // Restoring the old code shrinks the minimum back, so it tracks the longest value actually
    // stored.
    QCOMPARE(m_grid->minimumWidths()[code], before);
}

void TestDataGrid::groupingWithFooters()
{
    // Group footers sum NETTUTAR and count STOKADI for each MARKA group.
    m_grid->addGroupSummary(SummaryKind::Sum, "NETTUTAR");
    m_grid->addGroupSummary(SummaryKind::Count, "STOKADI");
    m_grid->setGroupColumn("MARKA");
    m_grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
    GridProxyModel *rows = m_grid->proxyModel();
    QCOMPARE(m_grid->groupCount(), 3);
    // BOSCH: header, 3 lines, footer; MANN: header, 1, footer; NGK: header, 1, footer.
    QCOMPARE(m_grid->rowCount(), 11);
    using Kind = GridProxyModel::RowKind;
    QCOMPARE(rows->kindAt(0), Kind::GroupHeader);
    // A group header shows the caption and the value in its first column.
    QCOMPARE(rows->index(0, 0).data().toString(), QStringLiteral("Marka : BOSCH"));
    QCOMPARE(rows->kindAt(4), Kind::GroupFooter);
    QCOMPARE(rows->index(4, m_grid->columnIndex("NETTUTAR")).data().toString(),
             QStringLiteral("2.835,90"));
    QCOMPARE(rows->index(4, m_grid->columnIndex("STOKADI")).data().toString(),
             QStringLiteral("3"));
    // Rows 8–10 are NGK's header, line and footer, so row 9 is NGK's only line.
    QCOMPARE(rows->index(9, m_grid->columnIndex("NETTUTAR")).data().toString(),
             QStringLiteral("359,96"));
    // The grid footer still sums every record.
    QCOMPARE(m_grid->footerText("NETTUTAR"), QStringLiteral("3.580,61"));

    m_grid->setFocusedRecord(3);
    m_grid->collapseAll();
    // Collapsed, only the three group headers remain, while the grid footer is unchanged.
    QCOMPARE(m_grid->rowCount(), 3);
    QCOMPARE(m_grid->footerText("NETTUTAR"), QStringLiteral("3.580,61"));
    // Footers kept under collapsed groups: header and footer of each.
    m_grid->setGroupFootersAlwaysVisible(true);
    // Each collapsed group now shows its header and its footer: 3 × 2 = 6 rows, with BOSCH's
    // footer at row 1.
    QCOMPARE(m_grid->rowCount(), 6);
    QCOMPARE(rows->kindAt(1), Kind::GroupFooter);
    QCOMPARE(rows->index(1, m_grid->columnIndex("NETTUTAR")).data().toString(),
             QStringLiteral("2.835,90"));
    m_grid->setGroupFootersAlwaysVisible(false);
    QCOMPARE(m_grid->rowCount(), 3);
    // The + key expands only the group of the focused record 3, so some but not all rows return.
    QTest::keyClick(m_grid->view(), Qt::Key_Plus);  // opens the focused group
    QVERIFY(m_grid->rowCount() > 3);
    m_grid->expandAll();
    QCOMPARE(m_grid->rowCount(), 11);
    QVERIFY(m_grid->setFocusedRecord(3));

    m_grid->setColumnFilter("MARKA", {"MANN", "NGK"});
    QCOMPARE(m_grid->groupCount(), 2);
    // With BOSCH filtered out: a header, one line and a footer for each of MANN and NGK.
    QCOMPARE(m_grid->rowCount(), 6);
    m_grid->setGroupColumn(QString());
    // Without a group column, only the two filtered data rows remain.
    QCOMPARE(m_grid->rowCount(), 2);
}

void TestDataGrid::customDrawGetsTheRecord()
{
    QSet<int> drawn;
    GridColumn &price = m_grid->addColumn("FIYATBILGISI", "Fiyat Bilgisi");
    // Each painted cell records its record and draws that record's BARKOD text right-aligned in
    // its rectangle.
    price.setCustomDraw([&](const GridCellPaint &c) {
        drawn.insert(c.record);
        c.painter->drawText(c.rect, Qt::AlignRight,
                            c.dataset->Fields(c.dataset->FieldIndex("BARKOD")).stringAt(c.record));
        return true;
    });
    m_grid->setFocusedRecord(0);
    m_grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
    const int column = m_grid->columnIndex("FIYATBILGISI");
    // Brings the added column into the viewport, so its cells are painted.
    m_grid->view()->scrollTo(m_grid->view()->model()->index(0, column));
    // grab paints the whole widget, so every visible row's delegate runs.
    m_grid->grab();
    QCOMPARE(drawn, QSet<int>({0, 1, 2, 3, 4}));
}

QTEST_MAIN(TestDataGrid)
#include "tst_datagrid.moc"
