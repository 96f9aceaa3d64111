/*
 * Copies a stream result into memory and, for saving, writes that copy to a file; saveStreamResult
 * goes through copyStreamResult, so both apply the same length check against the size the server
 * announced.
 */
#include "streamcopy.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>

std::optional<QByteArray> copyStreamResult(QIODevice *stream, qint64 announcedSize)
{
    constexpr qint64 kBlock = 1024;
    if (!stream || announcedSize == 0)
        return std::nullopt;
    if (!stream->isOpen() && !stream->open(QIODevice::ReadOnly))
        return std::nullopt;
    stream->seek(0);
    QByteArray copy;
    char block[kBlock];
    // Any read shorter than a block ends the loop, including 0 at the end and -1 on an error; e.g.
    // 2500 bytes arrive as 1024, 1024 and 452.
    for (;;) {
        const qint64 n = stream->read(block, kBlock);
        if (n > 0)
            copy.append(block, n);
        if (n < kBlock)
            break;
    }
    if (copy.size() != announcedSize)
        return std::nullopt;
    return copy;
}

bool saveStreamResult(QIODevice *stream, qint64 announcedSize, const QString &path)
{
    const std::optional<QByteArray> bytes = copyStreamResult(stream, announcedSize);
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
