#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Pictures that come from the distributor: banners, announcements and opening screens.
namespace Pictures {

// Largest decoded picture we accept, in megabytes. A picture that announces more (a hostile
// or broken header) is refused before anything is allocated.
inline constexpr int kAllocationLimitMb = 64;

// Applies the limit to every picture reader of the process (QImage, QMovie). Idempotent.
void LimitAllocation();

// Any format Qt reads (PNG, JPEG, GIF, BMP ...), detected from the bytes; a null image when
// the bytes are no readable picture or too large. Safe on a worker thread.
QImage decode(const QByteArray &bytes);

// Picture bytes carried as hexadecimal text; empty when the text is not hexadecimal.
QByteArray fromHex(const QString &text);

}  // namespace Pictures
