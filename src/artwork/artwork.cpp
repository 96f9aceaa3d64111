/*
 * Draws all of the program's small pictures with QPainter. Most go through badge, a filled circle
 * with a darker rim and a white centred glyph, so the status, picture, new, campaign and tab
 * pictures differ only in colour and glyph. The logo and the application icon share a red rounded
 * square with a white T, and the logo adds two lines of lettering measured with the application
 * font. The toolbar and order-state icons are line drawings on fixed 24 and 32 pixel canvases, and
 * statusLegend lines up statusPicture marks with their captions.
 */
#include "artwork.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

// Draws a size by size badge on a transparent pixmap. The ellipse is inset half a pixel so the
// 1-pixel rim lands on whole pixels at the edges. The glyph is two thirds of the size but at least
// 6 pixels: a size of 16 gives 10, and 8 gives 6.
QPixmap badge(int size, const QColor &fill, const QString &mark)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // darker(140) divides the fill's brightness by 1.4 for the rim.
    p.setPen(QPen(fill.darker(140), 1));
    p.setBrush(fill);
    p.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(qMax(6, size * 2 / 3));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, mark);
    return pm;
}

}  // namespace

namespace Artwork {

QPixmap statusPicture(int durum, int size)
{
    // Codes 1 to 5 each have their own colour and glyph; 0, negative codes and anything above 5
    // get the red cross.
    switch (durum) {
    case 1: return badge(size, QColor(0x2e, 0x9d, 0x3a), QStringLiteral("✓"));
    case 2: return badge(size, QColor(0xf0, 0x8c, 0x00), QStringLiteral("T"));
    case 3: return badge(size, QColor(0x1e, 0x6f, 0xd0), QStringLiteral("→"));
    case 4: return badge(size, QColor(0x8e, 0x44, 0xad), QStringLiteral("Ö"));
    case 5: return badge(size, QColor(0x00, 0x96, 0x88), QStringLiteral("S"));
    default: return badge(size, QColor(0xd0, 0x2b, 0x2b), QStringLiteral("✕"));
    }
}

QPixmap picturePicture(int size)
{
    return badge(size, QColor(0x60, 0x7d, 0x8b), QStringLiteral("R"));
}

QPixmap newPicture(int size)
{
    return badge(size, QColor(0x1e, 0x88, 0xe5), QStringLiteral("Y"));
}

QPixmap campaignPicture(int size)
{
    return badge(size, QColor(0xe5, 0x39, 0x35), QStringLiteral("%"));
}

QIcon tabIcon(int index)
{
    static const QColor colors[] = {QColor(0x1e, 0x6f, 0xd0), QColor(0xf0, 0x8c, 0x00),
                                    QColor(0x2e, 0x9d, 0x3a), QColor(0x43, 0x4c, 0x58),
                                    QColor(0x8e, 0x44, 0xad), QColor(0xd0, 0x2b, 0x2b),
                                    QColor(0x00, 0x96, 0x88), QColor(0x79, 0x55, 0x48),
                                    QColor(0x60, 0x7d, 0x8b)};
    static const char *marks[] = {"S", "₺", "Ö", "E", "Y", "K", "D", "B", "P"};
    // The two arrays hold nine parallel entries. Out-of-range indexes are clamped, so -1 shows the
    // first tab's icon and 12 shows the last one's.
    const int i = qBound(0, index, 8);
    return QIcon(badge(24, colors[i], QString::fromUtf8(marks[i])));
}

QPixmap logo(int height)
{
    // Sized by the lettering as this machine's fonts draw it, at the screen's pixel ratio.
    const QString lettering = QStringLiteral("TELVİN\nOTOMOTİV");
    QFont f = QGuiApplication::font();
    f.setBold(true);
    // Each line of lettering gets a third of the height, so the two lines fit beside the mark.
    f.setPixelSize(height / 3);
    const QFontMetrics fm(f);
    int textWidth = 0;
    for (const QString &line : lettering.split(u'\n'))
        textWidth = qMax(textWidth, fm.horizontalAdvance(line));
    // Without an application object the ratio is 1. On a 2x screen the backing pixmap is twice the
    // logical size in each direction, and setDevicePixelRatio lets painters and widgets keep
    // working in logical sizes.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // The width is the square mark, a 6-pixel gap, the widest line and 4 pixels of slack: for
    // height 60 and a widest line of 110 pixels the result is 180 by 60.
    const QSize size(height + 6 + textWidth + 4, height);
    QPixmap pm(size * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0xc6, 0x28, 0x28));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, height, height), 8, 8);
    QFont mark = f;
    mark.setPixelSize(height * 2 / 3);
    p.setFont(mark);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, height, height), Qt::AlignCenter, QStringLiteral("T"));
    p.setPen(QColor(0x43, 0x4c, 0x58));
    p.setFont(f);
    p.drawText(QRect(height + 6, 0, textWidth + 4, height), Qt::AlignVCenter | Qt::AlignLeft,
               lettering);
    return pm;
}

// Unlike logo, it returns a QImage of exactly size pixels with no pixel ratio. A 64-pixel icon
// keeps 4 pixels clear around a 56-pixel square with corners of about 10.7 pixels.
QImage appIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal margin = size / 16.0;
    const QRectF box(margin, margin, size - 2 * margin, size - 2 * margin);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xc6, 0x28, 0x28));
    p.drawRoundedRect(box, size / 6.0, size / 6.0);
    QFont mark = QGuiApplication::font();
    mark.setBold(true);
    // The T is 68% of the full size, not of the inset box, and at least 6 pixels.
    mark.setPixelSize(qMax(6, int(size * 0.68)));
    p.setFont(mark);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, QStringLiteral("T"));
    return image;
}

// Three 16-pixel bars at y 6, 12 and 18; the round caps add half of the 3-pixel pen at each end.
QIcon menuIcon()
{
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(QColor(0x43, 0x4c, 0x58), 3, Qt::SolidLine, Qt::RoundCap));
    for (int y : {6, 12, 18})
        p.drawLine(4, y, 20, y);
    return QIcon(pm);
}

// The handle starts at 13.5, 13.5, about 6.4 pixels from the lens centre. That lies within the
// 2.5-pixel rim of the radius-6 lens, so the two strokes join.
QIcon searchIcon()
{
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x43, 0x4c, 0x58), 2.5));
    p.drawEllipse(QRectF(3, 3, 12, 12));
    p.drawLine(QPointF(13.5, 13.5), QPointF(21, 21));
    return QIcon(pm);
}

QIcon clearIcon()
{
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xd0, 0x2b, 0x2b), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(6, 6, 18, 18);
    p.drawLine(18, 6, 6, 18);
    return QIcon(pm);
}

// The state is clamped before both the ink and the shape are chosen, so states below 0 draw the
// list and states above 7 draw the lorry.
QIcon orderStateIcon(int state)
{
    static const QColor colors[] = {QColor(0x43, 0x4c, 0x58), QColor(0xf0, 0x8c, 0x00),
                                    QColor(0x1e, 0x6f, 0xd0), QColor(0x2e, 0x9d, 0x3a),
                                    QColor(0x8e, 0x44, 0xad), QColor(0xd0, 0x2b, 0x2b),
                                    QColor(0x00, 0x96, 0x88), QColor(0x79, 0x55, 0x48)};
    const int s = qBound(0, state, 7);
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = colors[s];
    p.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (s) {
    case 0:  // a list
        for (int y : {8, 16, 24}) {
            p.drawPoint(QPointF(5, y));
            p.drawLine(QPointF(10, y), QPointF(28, y));
        }
        break;
    case 1: {  // a basket
        QPainterPath basket;
        basket.moveTo(3, 9);
        basket.lineTo(8, 9);
        basket.lineTo(11, 22);
        basket.lineTo(25, 22);
        basket.lineTo(28, 12);
        basket.lineTo(9.5, 12);
        p.drawPath(basket);
        p.setBrush(ink);
        p.drawEllipse(QPointF(13, 27), 2, 2);
        p.drawEllipse(QPointF(23, 27), 2, 2);
        break;
    }
    case 2:  // a new sheet with a star
        p.drawRect(QRectF(6, 4, 17, 24));
        p.setBrush(ink);
        p.drawEllipse(QPointF(24, 24), 5, 5);
        break;
    case 3:  // approved
        p.drawEllipse(QRectF(3, 3, 26, 26));
        p.drawPolyline(QPolygonF({QPointF(9, 16), QPointF(14, 21), QPointF(23, 11)}));
        break;
    case 4:  // seen: an eye
        p.drawEllipse(QRectF(3, 9, 26, 14));
        p.setBrush(ink);
        p.drawEllipse(QPointF(16, 16), 4, 4);
        break;
    case 5:  // partly prepared: a half-filled box
        p.drawRect(QRectF(4, 8, 24, 18));
        p.setBrush(ink);
        p.drawRect(QRectF(4, 17, 12, 9));
        break;
    case 6:  // prepared: a closed box
        // The prepared box is filled with its ink lightened 1.6 times, so the outline in the full
        // ink stays visible.
        p.setBrush(ink.lighter(160));
        p.drawRect(QRectF(4, 10, 24, 16));
        p.drawLine(QPointF(4, 10), QPointF(8, 5));
        p.drawLine(QPointF(8, 5), QPointF(24, 5));
        p.drawLine(QPointF(24, 5), QPointF(28, 10));
        p.drawLine(QPointF(16, 10), QPointF(16, 26));
        break;
    default:  // shipped: a lorry
        p.drawRect(QRectF(2, 9, 17, 13));
        p.drawPolyline(QPolygonF({QPointF(19, 12), QPointF(25, 12), QPointF(29, 17),
                                  QPointF(29, 22), QPointF(19, 22)}));
        p.setBrush(ink);
        p.drawEllipse(QPointF(8, 25), 2.5, 2.5);
        p.drawEllipse(QPointF(24, 25), 2.5, 2.5);
        break;
    }
    return QIcon(pm);
}

// Builds one row: the caption, then an icon and a label for each code, and a final stretch that
// keeps them at the left. Every label is a child of the legend, which in turn belongs to parent.
QWidget *statusLegend(QWidget *parent, const char *name)
{
    auto *legend = new QWidget(parent);
    legend->setObjectName(QLatin1String(name));
    auto *row = new QHBoxLayout(legend);
    row->setContentsMargins(4, 0, 4, 0);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    f.setBold(true);
    const QString style = QStringLiteral("color: #434C58;");
    auto *caption = new QLabel(QStringLiteral("Durum Açıklaması:    "), legend);
    caption->setFont(f);
    caption->setStyleSheet(style);
    row->addWidget(caption);
    // This list, not the code values, sets the order on screen: 5 comes before 4, and 0 comes
    // last.
    const QList<QPair<int, QString>> entries = {
        {1, QStringLiteral(" Stok mevcut  ")},    {2, QStringLiteral(" Telefon Açınız  ")},
        {3, QStringLiteral(" Yolda  ")},          {5, QStringLiteral(" Tedarik Sürecinde ")},
        {4, QStringLiteral(" Özel Sipariş  ")},   {0, QStringLiteral(" Yok  ")},
    };
    for (const auto &e : entries) {
        auto *icon = new QLabel(legend);
        icon->setPixmap(statusPicture(e.first));
        auto *text = new QLabel(e.second, legend);
        text->setFont(f);
        text->setStyleSheet(style);
        row->addWidget(icon);
        row->addWidget(text);
    }
    row->addStretch(1);
    return legend;
}

}  // namespace Artwork
