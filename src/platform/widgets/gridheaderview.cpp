/*
 * Draws the grid's horizontal header with its own captions and a filter button per section, and
 * sends presses on that button to filterButtonClicked instead of sorting. Whether a button is
 * offered comes from the on/off switch and the offered callback. Whether it is drawn also depends
 * on hover, on the filtered callback and on whether the caption still fits beside it.
 * captionRectIn and captionFlags decide the caption's area and whether it shows on one line,
 * wrapped or elided. paintSection, shownCaption and the tooltip all use them, so the three agree.
 */
#include "gridheaderview.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionHeader>
#include <QToolTip>

#include <climits>

GridHeaderView::GridHeaderView(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setObjectName(QStringLiteral("header"));
    // Captions may wrap, and elision is done by captionFlags, so the header's own eliding is
    // turned off. Mouse tracking on the viewport delivers move events without a pressed button,
    // which drive the hover state.
    setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    setSectionsClickable(true);
    setHighlightSections(false);
    setTextElideMode(Qt::ElideNone);
    setMinimumSectionSize(8);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
}

void GridHeaderView::setFilterButtonsVisible(bool visible)
{
    m_buttons = visible;
    viewport()->update();
}

void GridHeaderView::setFilterState(std::function<bool(int)> offered,
                                    std::function<bool(int)> filtered)
{
    m_offered = std::move(offered);
    m_filtered = std::move(filtered);
    viewport()->update();
}

QRect GridHeaderView::buttonRectIn(const QRect &section) const
{
    // Right edge 3 pixels inside the section, centred vertically.
    return QRect(section.right() - kButtonSize - 3, section.center().y() - kButtonSize / 2,
                 kButtonSize, kButtonSize);
}

bool GridHeaderView::buttonOffered(int logicalIndex) const
{
    // A null offered callback offers the button on every section.
    return m_buttons && (!m_offered || m_offered(logicalIndex));
}

bool GridHeaderView::buttonShown(int logicalIndex, const QRect &section) const
{
    // A section that is too narrow never shows it. The hovered or filtered section always does;
    // any other shows it only when the caption, measured with the button's space taken out, is not
    // elided.
    if (!buttonOffered(logicalIndex) || section.width() < kButtonSize + 6)
        return false;
    if (logicalIndex == m_hovered || (m_filtered && m_filtered(logicalIndex)))
        return true;
    const QString caption = model() ? model()->headerData(logicalIndex, orientation()).toString()
                                    : QString();
    bool elided = false;
    QString shown;
    captionFlags(caption, captionRectIn(section, logicalIndex, true), &elided, &shown);
    return !elided;
}

QRect GridHeaderView::filterButtonRect(int logicalIndex) const
{
    // The place answers clicks even while the button is hidden: a click there means it.
    if (isSectionHidden(logicalIndex) || !buttonOffered(logicalIndex))
        return QRect();
    // In viewport coordinates, the same ones mouse events give.
    const QRect section(sectionViewportPosition(logicalIndex), 0, sectionSize(logicalIndex),
                        viewport()->height());
    return buttonRectIn(section);
}

QRect GridHeaderView::captionRectIn(const QRect &section, int logicalIndex) const
{
    return captionRectIn(section, logicalIndex, buttonShown(logicalIndex, section));
}

QRect GridHeaderView::captionRectIn(const QRect &section, int logicalIndex, bool withButton) const
{
    // 4 pixels of padding left and right and 2 top and bottom; a shown sort indicator takes 12
    // more pixels from the right.
    QRect area = section.adjusted(4, 2, -4, -2);
    if (withButton)
        area.setRight(buttonRectIn(section).left() - 2);
    if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex)
        area.setRight(area.right() - 12);
    return area;
}

int GridHeaderView::captionFlags(const QString &caption, const QRect &area, bool *elided,
                                 QString *shown) const
{
    const QFontMetrics fm = fontMetrics();
    *elided = false;
    *shown = caption;
    // Tries one line when the whole caption fits. Next it tries wrapping, only when every word
    // fits the width, the area holds at least two lines and the wrapped block's height fits.
    // Otherwise it elides on one line. E.g. in a 60-pixel area, a 90-pixel two-word caption whose
    // words are each under 60 pixels wraps if the height allows, and is elided otherwise.
    if (fm.horizontalAdvance(caption) <= area.width())
        return Qt::AlignCenter;
    // Over several lines when the height allows and no word has to break.
    bool wordsFit = true;
    for (const QString &word : caption.split(u' ', Qt::SkipEmptyParts))
        wordsFit = wordsFit && fm.horizontalAdvance(word) <= area.width();
    if (wordsFit && area.height() >= 2 * fm.height()) {
        const QRect needed = fm.boundingRect(QRect(0, 0, area.width(), INT_MAX / 2),
                                             Qt::AlignCenter | Qt::TextWordWrap, caption);
        if (needed.height() <= area.height())
            return Qt::AlignCenter | Qt::TextWordWrap;
    }
    *elided = true;
    *shown = fm.elidedText(caption, Qt::ElideRight, qMax(0, area.width()));
    return Qt::AlignCenter;
}

QString GridHeaderView::shownCaption(int logicalIndex, bool *elided) const
{
    const QString caption = model()
        ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString()
        : QString();
    // Measured at the section's size alone, since only its width and height matter here.
    const QRect section(0, 0, sectionSize(logicalIndex), viewport()->height());
    bool cut = false;
    QString shown;
    // As a user reads it with the mouse elsewhere.
    const bool filtered = m_filtered && m_filtered(logicalIndex);
    bool withButton = buttonOffered(logicalIndex) && section.width() >= kButtonSize + 6;
    // With no hover, an unfiltered section keeps its button only if the caption still fits, as
    // buttonShown decides; a filtered one keeps it regardless.
    if (withButton && !filtered) {
        captionFlags(caption, captionRectIn(section, logicalIndex, true), &cut, &shown);
        withButton = !cut;
    }
    captionFlags(caption, captionRectIn(section, logicalIndex, withButton), &cut, &shown);
    if (elided)
        *elided = cut;
    return shown;
}

bool GridHeaderView::isCaptionElided(int logicalIndex) const
{
    bool elided = false;
    shownCaption(logicalIndex, &elided);
    return elided;
}

void GridHeaderView::initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const
{
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    option->text.clear();  // drawn by paintSection, clear of the filter button
}

bool GridHeaderView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Leave && m_hovered >= 0) {
        m_hovered = -1;
        viewport()->update();
    }
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // A tooltip with the full caption appears only over an elided caption; otherwise any shown
        // tooltip is hidden. Returning true either way keeps the base header from showing its own
        // tooltip.
        const int logical = logicalIndexAt(help->pos());
        if (logical >= 0 && isCaptionElided(logical)) {
            QToolTip::showText(help->globalPos(),
                               model()->headerData(logical, orientation()).toString(), this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QHeaderView::viewportEvent(event);
}

void GridHeaderView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // Decided before the base class paints, with the same rules the caption area uses, so caption
    // and button do not overlap.
    const bool button = buttonShown(logicalIndex, rect);
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (model()) {
        const QString caption = model()->headerData(logicalIndex, orientation()).toString();
        const QRect area = captionRectIn(rect, logicalIndex);
        bool elided = false;
        QString shown;
        const int flags = captionFlags(caption, area, &elided, &shown);
        // Through the style, so a style sheet's colour and font apply to the caption too.
        QStyleOptionHeader label;
        // Calls the base initializer directly so the caption keeps its text; the text, area,
        // alignment and icon are then set here.
        QHeaderView::initStyleOptionForIndex(&label, logicalIndex);
        label.rect = area;
        label.text = shown;
        label.textAlignment = Qt::Alignment(flags);
        label.icon = QIcon();
        painter->save();
        style()->drawControl(QStyle::CE_HeaderLabel, &label, painter, this);
        painter->restore();
    }
    if (!button || rect.width() < kButtonSize + 6)
        return;
    const QRect b = buttonRectIn(rect);
    const bool filtered = m_filtered && m_filtered(logicalIndex);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // A filtered section's button gets a fixed fill and a white arrow; otherwise it uses the
    // palette's button colours.
    painter->fillRect(b, filtered ? QColor(0x3D, 0x7E, 0xC9) : palette().color(QPalette::Button));
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawRect(b.adjusted(0, 0, -1, -1));
    QPainterPath arrow;
    const QPointF c = QRectF(b).center();
    arrow.moveTo(c.x() - 3.5, c.y() - 1.5);
    arrow.lineTo(c.x() + 3.5, c.y() - 1.5);
    arrow.lineTo(c.x(), c.y() + 2.5);
    arrow.closeSubpath();
    painter->fillPath(arrow, filtered ? QColor(Qt::white) : palette().color(QPalette::ButtonText));
    painter->restore();
}

void GridHeaderView::mouseMoveEvent(QMouseEvent *event)
{
    const int logical = logicalIndexAt(event->position().toPoint());
    // Repaints only when the hovered section changes, since the button's visibility depends on it.
    if (logical != m_hovered) {
        m_hovered = logical;
        viewport()->update();
    }
    QHeaderView::mouseMoveEvent(event);
}

void GridHeaderView::leaveEvent(QEvent *event)
{
    if (m_hovered >= 0) {
        m_hovered = -1;
        viewport()->update();
    }
    QHeaderView::leaveEvent(event);
}

void GridHeaderView::mousePressEvent(QMouseEvent *event)
{
    const int logical = logicalIndexAt(event->position().toPoint());
    m_pressedOnButton = false;
    if (logical >= 0 && event->button() == Qt::LeftButton) {
        const QRect b = filterButtonRect(logical);
        // The press is consumed here, so the base class neither selects, moves nor resizes the
        // section. mouseReleaseEvent then swallows the matching release.
        if (b.isValid() && b.contains(event->position().toPoint())) {
            m_pressedOnButton = true;
            event->accept();
            emit filterButtonClicked(logical);
            return;
        }
    }
    QHeaderView::mousePressEvent(event);
}

void GridHeaderView::mouseReleaseEvent(QMouseEvent *event)
{
    // The press opened the filter popup; the release must not sort the column.
    if (m_pressedOnButton) {
        m_pressedOnButton = false;
        event->accept();
        return;
    }
    QHeaderView::mouseReleaseEvent(event);
}
