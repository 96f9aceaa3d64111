/*
 * Runs the grid's .xlsx export behind a save dialog. chooseFile picks a path, either through the
 * test chooser or through SaveFileDialog, and workbookPath fixes its suffix. save then runs
 * exportToXlsx on a QThread while a local event loop keeps the UI painting. A 50 ms timer polls
 * the shared ExportState to move the progress dialog and to pass its cancel back to the worker.
 * The chooser and watcher are function-local statics shared by every call.
 */
#include "excelsaver.h"

#include "datagrid.h"
#include "hooks.h"
#include "savefiledialog.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <exception>
#include <memory>

namespace {

ExcelSaver::Chooser &chooser()
{
    // Empty until setChooser gets a function; an empty one makes chooseFile fall back to the file
    // dialog.
    static ExcelSaver::Chooser instance;
    return instance;
}

ExcelSaver::ProgressWatcher &watcher()
{
    static ExcelSaver::ProgressWatcher instance;
    return instance;
}

// What the worker and the UI thread share while an export runs.
struct ExportState
{
    // done, total and cancelled cross threads while the export runs, so they are atomic. written
    // and error are set only by the worker and read only after wait().
    std::atomic<qint64> done {0};
    std::atomic<qint64> total {0};
    std::atomic<bool> cancelled {false};
    bool written = false;
    QString error;
};

}  // namespace

void ExcelSaver::setChooser(Chooser c)
{
    chooser() = std::move(c);
}

QString ExcelSaver::dialogFilter()
{
    // "Excel|*.xls*" of the windows, in the notation QFileDialog takes.
    return QStringLiteral("Excel (*.xls*)");
}

QString ExcelSaver::workbookPath(const QString &chosen)
{
    const QFileInfo info(chosen);
    const QString suffix = info.suffix().toLower();
    // Examples: "list" becomes "list.xlsx"; "list.XLS" becomes "list.XLSx", since the suffix is
    // compared lowercased but kept as typed; "list.csv" is left as it is.
    if (suffix.isEmpty())
        return chosen + QStringLiteral(".xlsx");
    if (suffix == QLatin1String("xls"))
        return chosen + u'x';
    return chosen;
}

QString ExcelSaver::chooseFile(QWidget *parent, const QString &filter)
{
    return chooser() ? chooser()(parent, filter) : SaveFileDialog::ask(parent, filter);
}

void ExcelSaver::setProgressWatcher(ProgressWatcher w)
{
    watcher() = std::move(w);
}

QString ExcelSaver::progressText()
{
    return QStringLiteral("Excel dosyası yazılıyor…");
}

bool ExcelSaver::save(DataGrid &grid, QWidget *parent)
{
    const QString chosen = chooseFile(parent, dialogFilter());
    if (chosen.isEmpty())
        return false;
    const QString path = workbookPath(chosen);
    ExportState state;  // the worker is joined before it goes
    // The worker reads the grid's rows: the window takes no input until it has finished.
    std::unique_ptr<QThread> worker(QThread::create([&grid, &path, &state] {
        try {
            state.written = grid.exportToXlsx(path, [&state](qint64 done, qint64 total) {
                state.done = done;
                state.total = total;
                return !state.cancelled.load();
            });
        } catch (const std::exception &e) {
            state.error = QString::fromUtf8(e.what());
        }
    }));
    QProgressDialog dialog(progressText(), QStringLiteral("İptal"), 0, 100, parent);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    dialog.setMinimumDuration(300);  // a short list is written before the dialog would show
    dialog.setValue(0);
    const auto look = [&] {
        if (watcher())
            watcher()(dialog);
        if (dialog.wasCanceled()) {
            state.cancelled = true;
            return;
        }
        // Percent of records written: 250 of 1000 gives 25. While total is still 0 the bar keeps
        // its last value.
        const qint64 total = state.total;
        if (total > 0)
            dialog.setValue(int(state.done * 100 / total));
    };
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QTimer tick;
    tick.setInterval(50);
    QObject::connect(&tick, &QTimer::timeout, look);
    // The worker reads the grid's rows, so the grid takes no input until the thread has been
    // joined.
    grid.setEnabled(false);
    // Runs once before start, so the watcher sees the dialog before the export begins.
    look();
    worker->start();
    tick.start();
    if (!worker->isFinished())
        loop.exec();
    // Joins the thread before state, path and the QThread object are destroyed with this frame.
    worker->wait();
    tick.stop();
    grid.setEnabled(true);
    dialog.hide();
    if (!state.error.isEmpty()) {
        Platform::reportError(state.error);
        return false;
    }
    return state.written;
}
