// The list grid on a 100,000 x 40 dataset: attach, scroll to the end, header filter, footers,
// best fit and export, with the filter and the best fit of Qt's plain classes measured in
// the same run for comparison. Prints milliseconds (median of several runs) and ratios.

#include "datagrid.h"
#include "datasetmodel.h"
#include "gridproxymodel.h"
#include "numberformat.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>

namespace {

constexpr int kRows = 100000;

// Forty fields: STOKNO, 18 TEXT, MARKA, 10 AMOUNT, 5 INT, 2 DATE and 3 NOTE (1+18+1+10+5+2+3). The
// generator is seeded with 42, so every run gets the same amounts and small integers.
void fill(Dataset &ds)
{
    QVector<FieldDef> defs;
    defs.append({QStringLiteral("STOKNO"), FieldType::Integer});
    for (int i = 0; i < 18; ++i)
        defs.append({QStringLiteral("TEXT%1").arg(i), FieldType::String, 40});
    defs.append({QStringLiteral("MARKA"), FieldType::String, 30});
    for (int i = 0; i < 10; ++i)
        defs.append({QStringLiteral("AMOUNT%1").arg(i), FieldType::Float});
    for (int i = 0; i < 5; ++i)
        defs.append({QStringLiteral("INT%1").arg(i), FieldType::Integer});
    for (int i = 0; i < 2; ++i)
        defs.append({QStringLiteral("DATE%1").arg(i), FieldType::Date});
    for (int i = 0; i < 3; ++i)
        defs.append({QStringLiteral("NOTE%1").arg(i), FieldType::String, 120});
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> amount(0, 25000);
    std::uniform_int_distribution<int> small(0, 500);
    static const char *words[] = {"FREN", "BALATA", "DİSK", "AMORTİSÖR", "FİLTRE", "YAĞ",
                                  "BUJİ", "KAYIŞ", "RULMAN", "POMPA", "CONTA", "SENSÖR"};
    ds.BeginLoad(defs, kRows);
    QString text;
    for (int r = 0; r < kRows; ++r) {
        // The appends walk the fields with f in the order of defs; adding or reordering a field
        // means changing both in step.
        int f = 0;
        ds.Fields(f++).appendInt(r + 1);
        for (int i = 0; i < 18; ++i) {
            // For example, r = 0 and i = 0 give "FREN FREN-0", while r = 1 and i = 0 take words 1
            // and 7 with the suffix 1.
            text = QString::fromUtf8(words[(r + i) % 12]) + u' '
                + QString::fromUtf8(words[(r * 7 + i) % 12]) + u'-'
                + QString::number(r % 977 + i);
            ds.Fields(f++).appendString(text);
        }
        // MARKA cycles through 50 values, so each brand is on 2,000 of the 100,000 rows.
        ds.Fields(f++).appendString(QStringLiteral("MARKA %1").arg(r % 50));
        for (int i = 0; i < 10; ++i)
            ds.Fields(f++).appendFloat(std::round(amount(rng) * 100) / 100);
        for (int i = 0; i < 5; ++i)
            ds.Fields(f++).appendInt(small(rng));
        for (int i = 0; i < 2; ++i)
            ds.Fields(f++).appendFloat(45000 + r % 700);
        for (int i = 0; i < 3; ++i)
            ds.Fields(f++).appendString(
                QStringLiteral("Not %1 ").arg(r).repeated(1 + (r + i) % 4));
    }
    ds.EndLoad();
    // Only the ten AMOUNT fields are Float, so they alone get the amount display format.
    for (int i = 0; i < ds.FieldCount(); ++i)
        if (ds.Fields(i).DataType() == FieldType::Float)
            ds.Fields(i).SetDisplayFormat(kAmountFormat);
}

// Sorts a copy and takes the element at size/2. With 5 runs that is the third value; with an even
// count it is the upper of the two middle values. Every caller passes at least one run.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs `prepare` untimed, then `work` timed, `runs` times; the median in milliseconds.
double measure(int runs, const std::function<void()> &prepare, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(times);
}

// A target of 0 or less prints the bare time, as the reference lines do; otherwise the line is
// marked under or OVER against the target, which is 200 ms unless given.
void report(const char *what, double ms, double target = 200)
{
    if (target <= 0)
        std::printf("%-44s %9.1f ms\n", what, ms);
    else
        std::printf("%-44s %9.1f ms  (%s %.0f ms)\n", what, ms, ms <= target ? "under" : "OVER",
                    target);
}

// The plain way: a QSortFilterProxyModel asking the model for each cell's display text.
class ValueFilterProxy : public QSortFilterProxyModel
{
public:
    QSet<QString> values;
    int column = 0;
    // The proxy maps lazily: asking for the row count makes it filter now.
    int apply()
    {
        // invalidateFilter runs filterAcceptsRow again for the rows, so each apply pays the full
        // per-cell display-text cost.
        invalidateFilter();
        return rowCount();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        return values.contains(
            sourceModel()->index(row, column, parent).data(Qt::DisplayRole).toString());
    }
};

}  // namespace

int main(int argc, char **argv)
{
    // When no platform is chosen the offscreen one is used, so the grid paints without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The Turkish locale is set as default before the grid or any model formats a value.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));

    QElapsedTimer loadTimer;
    loadTimer.start();
    Dataset ds;
    fill(ds);
    std::printf("dataset %d rows x %d fields filled in %.0f ms\n\n", ds.RecordCount(),
                ds.FieldCount(), loadTimer.nsecsElapsed() / 1e6);

    DataGrid grid;
    for (int i = 0; i < ds.FieldCount(); ++i)
        grid.addColumn(ds.Fields(i).FieldName(), QString()).setWidth(90);
    grid.setFilterButtonsVisible(true);
    grid.addSummary(SummaryKind::Count, QStringLiteral("STOKNO"));
    grid.addSummary(SummaryKind::Sum, QStringLiteral("AMOUNT0"));
    grid.addSummary(SummaryKind::Sum, QStringLiteral("AMOUNT1"));
    grid.addSummary(SummaryKind::Average, QStringLiteral("INT0"));
    grid.resize(1600, 900);
    grid.show();
    app.processEvents();

    const int runs = 5;
    // Detaching and processing events are left untimed. The timed part attaches and repaints
    // synchronously, so its time includes the first paint.
    const double attach = measure(runs, [&] { grid.setDataset(nullptr); app.processEvents(); },
                                  [&] {
                                      grid.setDataset(&ds);
                                      grid.repaint();
                                  });
    report("attach and first paint", attach);

    const double scroll = measure(runs, [&] { grid.view()->scrollToTop(); app.processEvents(); },
                                  [&] {
                                      grid.view()->scrollToBottom();
                                      grid.repaint();
                                  });
    report("scroll to the end and paint", scroll);

    const QStringList brands = {"MARKA 3", "MARKA 17", "MARKA 41"};
    // "bench_datagrid filter" or "bench_datagrid minimums": that step alone, 100 times over,
    // for a profiler (perf record) to see where it goes.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // The profiling mode returns before any measurement. The filter case alternates between two
    // brand lists so every call changes the filter; the minimums case alternates the row height
    // between 40 and 41.
    if (only == QLatin1String("filter") || only == QLatin1String("minimums")) {
        const QStringList others = {"MARKA 4", "MARKA 9", "MARKA 11"};
        for (int i = 0; i < 100; ++i) {
            if (only == QLatin1String("filter"))
                grid.setColumnFilter(QStringLiteral("MARKA"), i % 2 ? brands : others);
            else {
                grid.setRowHeight(40 + i % 2);  // a new row height makes them stale
                grid.minimumWidths();
            }
        }
        return 0;
    }
    // The filter is cleared untimed before each run, so each timed call filters all 100,000 rows.
    const double filter = measure(runs, [&] { grid.clearFilter(); }, [&] {
        grid.setColumnFilter(QStringLiteral("MARKA"), brands);
    });
    report("header filter, text column (3 of 50 values)", filter);
    // With the data from fill, the three brands are on 6,000 rows, 2,000 each.
    std::printf("   rows passing: %d\n", grid.recordCount());

    // mid keeps at most the first 2,000 distinct values of the column.
    const QStringList amounts = grid.distinctValues(QStringLiteral("AMOUNT2")).mid(0, 2000);
    const double filterNum = measure(runs, [&] { grid.clearFilter(); }, [&] {
        grid.setColumnFilter(QStringLiteral("AMOUNT2"), amounts);
    });
    report("header filter, amount column (2000 values)", filterNum);

    DatasetModel plainModel(&ds);
    ValueFilterProxy plain;
    plain.column = ds.FieldIndex(QStringLiteral("MARKA"));
    plain.values = QSet<QString>(brands.begin(), brands.end());
    plain.setSourceModel(&plainModel);
    // The empty string added before each run matches no MARKA text from fill; after the first run
    // the set already holds it.
    const double plainFilter = measure(runs, [&] { plain.values.insert(QString()); },
                                       [&] { plain.apply(); });
    report("  reference: QSortFilterProxyModel, text", plainFilter, 0);
    plain.column = ds.FieldIndex(QStringLiteral("AMOUNT2"));
    plain.values = QSet<QString>(amounts.begin(), amounts.end());
    const double plainFilterNum = measure(runs, [] {}, [&] { plain.apply(); });
    report("  reference: QSortFilterProxyModel, amount", plainFilterNum, 0);
    // The grid's filter is counted fast enough only when the plain proxy takes at least twice as
    // long.
    std::printf("   ratio (reference / grid): text %.1fx (%s 2x), amount %.1fx (%s 2x)\n",
                plainFilter / filter, plainFilter / filter >= 2 ? "at least" : "UNDER",
                plainFilterNum / filterNum, plainFilterNum / filterNum >= 2 ? "at least" : "UNDER");

    grid.clearFilter();
    // The same summaries are set again untimed-free, so each timed run recomputes count, two sums
    // and the average over all rows; the target here is 10 ms.
    QVector<GridSummary> sums = grid.proxyModel()->summaries();
    const double footers = measure(runs, [] {}, [&] { grid.proxyModel()->setSummaries(sums); });
    report("footers (count, 2 sums, average; 100,000)", footers, 10);
    std::printf("   %s / %s\n", qPrintable(grid.footerText(QStringLiteral("STOKNO"))),
                qPrintable(grid.footerText(QStringLiteral("AMOUNT0"))));

    const double bestFit = measure(3, [] {}, [&] { grid.bestFit(); });
    report("best fit, 40 columns over all rows", bestFit);

    // What every new list costs the UI thread: the least width each column needs.
    int height = grid.rowHeight();
    // Before each timed run the height flips between 40 and 41; starting from 40 the runs see 41,
    // 40, 41, 40, 41. Every run therefore measures a fresh computation.
    const double minimums = measure(
        5, [&] { grid.setRowHeight(height = (height == 40 ? 41 : 40)); },
        [&] { grid.minimumWidths(); });
    report("column minimums for a new list (UI thread)", minimums, 25);

    QTableView plainView;
    plainView.setModel(&plainModel);
    plainView.resize(1600, 900);
    // A precision of -1 makes QHeaderView examine every row when it sizes a column.
    plainView.horizontalHeader()->setResizeContentsPrecision(-1);  // all rows, as ours
    // Only four columns are fitted, once, and the ratio scales them by 40/4. For example, 300 ms
    // for four becomes 3,000 ms for forty, and against a grid best fit of 150 ms that gives 20x.
    const int refColumns = 4;
    const double plainFitAll = measure(1, [] {}, [&] {
        for (int c = 0; c < refColumns; ++c)
            plainView.resizeColumnToContents(c);
    });
    std::printf("%-44s %9.1f ms  (%d columns measured, x10 for 40)\n",
                "  reference: resizeColumnToContents, all rows", plainFitAll, refColumns);
    plainView.horizontalHeader()->setResizeContentsPrecision(1000);  // Qt's default sample
    const double plainFitSample = measure(3, [] {}, [&] { plainView.resizeColumnsToContents(); });
    report("  reference: resizeColumnsToContents, 1000 rows", plainFitSample, 0);
    std::printf("   ratio (reference all rows / grid): %.1fx\n",
                plainFitAll * (40.0 / refColumns) / bestFit);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("liste.xlsx"));
    // All three exports write the same path, so the size printed below is that of the last file.
    const double exportMs = measure(3, [] {}, [&] { grid.exportToXlsx(path); });
    report("export to .xlsx (40 columns, 100,000 rows)", exportMs, 2000);
    std::printf("   file size %.1f MB\n", QFileInfo(path).size() / 1048576.0);
    return 0;
}
