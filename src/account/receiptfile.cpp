#include "receiptfile.h"

#include "streamcopy.h"
#include "utils.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace ReceiptFile {

QString pathFor(int sirano)
{
    return QDir(GetDocumentsFolder()).filePath(QStringLiteral("sanalposodeme%1.pdf").arg(sirano));
}

bool save(QIODevice *stream, qint64 boy, const QString &path)
{
    const std::optional<QByteArray> bytes = copyStreamResult(stream, boy);
    if (!bytes)
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(*bytes) != bytes->size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace ReceiptFile
