/*
 * Decodes picture bytes and hex text into images, under a process-wide allocation cap that is set
 * once before any read.
 */
#include "pictures.h"

#include "hextostream.h"

#include <QBuffer>
#include <QImageReader>

namespace Pictures {

void LimitAllocation()
{
    // Once, before the first read: readers on workers must not see the limit change.
    static const bool applied = [] {
        QImageReader::setAllocationLimit(kAllocationLimitMb);
        return true;
    }();
    (void)applied;
}

QImage decode(const QByteArray &bytes)
{
    LimitAllocation();
    // Empty input returns a null image before any buffer or reader is made.
    if (bytes.isEmpty())
        return QImage();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QImage image;
    if (!reader.read(&image))
        return QImage();
    return image;
}

QByteArray fromHex(const QString &text)
{
    try {
        // Any std::exception from the hex conversion becomes an empty array.
        return HexToStream(text)->data();
    } catch (const std::exception &) {
        return QByteArray();
    }
}

}  // namespace Pictures
