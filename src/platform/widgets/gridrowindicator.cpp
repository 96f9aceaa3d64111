/*
 * Draws a fixed-size, unclickable vertical header. Each section is filled with the button colour
 * and edged on its right and bottom, and the section whose logical index equals the stored row
 * also gets a filled arrow. setFocusedRow repaints only when the row changes. setIndicatorWidth
 * sets the width that sizeHint reports while keeping the header's own height.
 */
#include "gridrowindicator.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

GridRowIndicator::GridRowIndicator(QWidget *parent) : QHeaderView(Qt::Vertical, parent)
{
    setObjectName(QStringLiteral("rowIndicator"));
    setSectionResizeMode(QHeaderView::Fixed);
    setSectionsClickable(false);
    setHighlightSections(false);
    setMinimumSectionSize(1);
}

void GridRowIndicator::setFocusedRow(int row)
{
    if (row == m_row)
        return;
    m_row = row;
    viewport()->update();
}

void GridRowIndicator::setIndicatorWidth(int width)
{
    m_width = width;
    // updateGeometry makes the layout ask sizeHint again, which then returns the new width.
    updateGeometry();
}

QSize GridRowIndicator::sizeHint() const
{
    return QSize(m_width, QHeaderView::sizeHint().height());
}

void GridRowIndicator::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    painter->fillRect(rect, palette().color(QPalette::Button));
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    // The starting m_row of -1 matches no section, so no arrow shows until a row is set.
    if (logicalIndex != m_row)
        return;
    // save and restore keep the antialiasing hint from reaching the next sections' fills and
    // lines.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The arrow takes at most 5 pixels, so a narrow indicator still shows it whole.
    const QPointF c = QRectF(rect).center();
    // In a 4-pixel section, half is 1.5 instead of 2.5, so the arrow is 3 pixels wide while its
    // height stays 9.
    const double half = std::min(2.5, (rect.width() - 1) / 2.0);
    QPainterPath arrow;
    arrow.moveTo(c.x() - half, c.y() - 4.5);
    arrow.lineTo(c.x() + half, c.y());
    arrow.lineTo(c.x() - half, c.y() + 4.5);
    arrow.closeSubpath();
    painter->fillPath(arrow, palette().color(QPalette::ButtonText));
    painter->restore();
}
