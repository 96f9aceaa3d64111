#pragma once

#include <QFileDialog>

class QTreeView;

// The program's save dialog: Qt's own dialog rather than the desktop's, so it speaks the
// program's Turkish whatever the desktop's language. Sizes and dates follow the program's
// locale (Qt's file model would take the machine's), and the detail view's size, type and
// date columns are as wide as what they show.
class SaveFileDialog final : public QFileDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SaveFileDialog)

public:
    SaveFileDialog(QWidget *parent, const QString &filter);

    QTreeView *detailView() const;

    // Runs the dialog modally: the chosen path, or an empty text when the user cancels.
    static QString ask(QWidget *parent, const QString &filter);
};
