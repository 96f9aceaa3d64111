#pragma once

#include <QString>

#include <functional>

class DataGrid;
class QProgressDialog;
class QWidget;

// The "Excel Kaydet" flow of the list windows: a save dialog with the filter
// "Excel|*.xls*", then the grid's export. Tests answer the dialog through setChooser, so no
// modal file dialog opens.
class ExcelSaver
{
public:
    // Returns the chosen path, or an empty text when the user cancels.
    using Chooser = std::function<QString(QWidget *parent, const QString &filter)>;

    static void setChooser(Chooser chooser);  // an empty chooser restores the file dialog
    static QString dialogFilter();            // the filter in the file dialog's notation

    // The save dialog alone, for other files a window writes (e.g. a chart's picture): the
    // chosen path, or an empty text when the user cancels.
    static QString chooseFile(QWidget *parent, const QString &filter);

    // Asks for a file and exports the grid to it. The export runs on a worker while a
    // progress dialog ("Excel dosyası yazılıyor…") keeps the window painting; its "İptal"
    // stops it and leaves no file. Cancelling does nothing; a failed export goes to the
    // application's error report. True when a file was written.
    static bool save(DataGrid &grid, QWidget *parent);

    // Sees the progress dialog before the export starts and every 50 ms while it runs (tests
    // cancel through it); an empty watcher removes it.
    using ProgressWatcher = std::function<void(QProgressDialog &)>;
    static void setProgressWatcher(ProgressWatcher watcher);
    static QString progressText();  // "Excel dosyası yazılıyor…"

    // The file actually written: a name without suffix gets ".xlsx", and ".xls" becomes
    // ".xlsx", since the content is an .xlsx workbook.
    static QString workbookPath(const QString &chosen);
};
