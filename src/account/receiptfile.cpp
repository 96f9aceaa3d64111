/*
 * Builds the card receipt's file path from a payment number and saves the server's stream there
 * through the shared copier.
 */
#include "receiptfile.h"

#include "streamcopy.h"
#include "utils.h"

#include <QDir>

namespace ReceiptFile {

QString pathFor(int sirano)
{
    return QDir(GetDocumentsFolder()).filePath(QStringLiteral("sanalposodeme%1.pdf").arg(sirano));
}

bool save(QIODevice *stream, qint64 boy, const QString &path)
{
    return saveStreamResult(stream, boy, path);
}

}  // namespace ReceiptFile
