/*
 * Shows Qt's widget save dialog with a proxy over its file model that rewrites the size and date
 * cells through QLocale(). The constructor picks the widget dialog before it installs the proxy
 * and fits the detail columns, and ask() runs the dialog once, modally.
 */
#include "savefiledialog.h"

#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTreeView>

namespace {

// The columns of Qt's file model.
enum Column { Name, Size, Type, Modified };

class LocalisedFileModel final : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Everything passes through unchanged unless the source is a QFileSystemModel, the role is
        // display and the column is size or date.
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (!files || role != Qt::DisplayRole
            || (index.column() != Size && index.column() != Modified))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == Size) {
            if (files->isDir(source))
                return QString();
            // One decimal in 1024-based units, e.g. 1536 bytes gives 1.5 KB, written with the
            // locale's decimal sign.
            return QLocale().formattedDataSize(files->size(source), 1,
                                               QLocale::DataSizeTraditionalFormat);
        }
        return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
    }
};

}  // namespace

SaveFileDialog::SaveFileDialog(QWidget *parent, const QString &filter)
    : QFileDialog(parent, QString(), QString(), filter)
{
    // Must come before the proxy and the column setup, because both work only on Qt's own dialog
    // widgets.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setProxyModel(new LocalisedFileModel(this));
    if (QTreeView *view = detailView()) {
        for (int column : {Size, Type, Modified})
            view->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

QTreeView *SaveFileDialog::detailView() const
{
    return findChild<QTreeView *>(QStringLiteral("treeView"));
}

QString SaveFileDialog::ask(QWidget *parent, const QString &filter)
{
    SaveFileDialog dialog(parent, filter);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}
