#pragma once

#include <QString>

class QIODevice;

// The card-payment receipt on disk: "sanalposodeme" + number + ".pdf" in the documents
// folder.
namespace ReceiptFile {

QString pathFor(int sirano);

// Copies the server's stream in 1024-byte blocks and writes it to `path` only when the copy
// has exactly `boy` bytes. The file is replaced atomically: a short, long or failed transfer
// and a failed write leave whatever was there before. True when a new file was written.
bool save(QIODevice *stream, qint64 boy, const QString &path);

}  // namespace ReceiptFile
