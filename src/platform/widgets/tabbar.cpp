/*
 * Draws tabs whose raw text is a caption that TabCaption splits into a title and an optional
 * badge, and paints the badge as a rounded box at the tab's right end. tabSizeHint, paintEvent,
 * badgeRect and titleRect all size the badge's room the same way: the bold text's advance plus 4,
 * plus a gap of kBadgeGap. The geometry reported for layout checks therefore matches what is
 * painted. Captions are parsed again from tabText on each call, so the badge colour is the only
 * state kept.
 */
#include "tabbar.h"

#include "tabcaption.h"

#include <QStyleOptionTab>
#include <QStylePainter>

TabBar::TabBar(QWidget *parent) : QTabBar(parent)
{
    setObjectName(QStringLiteral("tabBar"));
}

QString TabBar::displayTitle(int index) const
{
    return TabCaption::parse(tabText(index)).title;
}

QString TabBar::badgeText(int index) const
{
    return TabCaption::parse(tabText(index)).badge();
}

QRect TabBar::badgeRect(int index) const
{
    const QString badge = badgeText(index);
    if (badge.isEmpty())
        return QRect();
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    const QRect tab = tabRect(index);
    const int w = fm.horizontalAdvance(badge) + 4;
    // This is the same box paintEvent draws: for a tab whose right edge is 200 and a badge 20 px
    // wide, w is 24 and the box spans x 172 to 195, 3 px below the tab's top.
    return QRect(tab.right() - w - kBadgeGap + 2, tab.top() + 3, w, fm.height());
}

QRect TabBar::titleRect(int index) const
{
    QStyleOptionTab opt;
    initStyleOption(&opt, index);
    const QString badge = badgeText(index);
    if (!badge.isEmpty()) {
        QFont bold = font();
        bold.setBold(true);
        opt.rect.setRight(opt.rect.right() - QFontMetrics(bold).horizontalAdvance(badge) - 4
                          - kBadgeGap);
    }
    opt.text = displayTitle(index);
    const QRect text = style()->subElementRect(QStyle::SE_TabBarTabText, &opt, this);
    // Uses the full title's width, not the elided text paintEvent may draw, centred on the style's
    // text rectangle.
    const int w = fontMetrics().horizontalAdvance(opt.text);
    // The style centres the title in its room, one line high.
    const int h = fontMetrics().height();
    return QRect(text.center().x() - w / 2, opt.rect.center().y() - h / 2, w, h);
}

void TabBar::setBadgeColor(const QColor &color)
{
    m_badgeColor = color;
    update();
}

QSize TabBar::tabSizeHint(int index) const
{
    QSize size = QTabBar::tabSizeHint(index);
    const TabCaption caption = TabCaption::parse(tabText(index));
    QFont bold = font();
    bold.setBold(true);
    const int shown = fontMetrics().horizontalAdvance(caption.title)
        + (caption.badge().isEmpty() ? 0
                                     : QFontMetrics(bold).horizontalAdvance(caption.badge()) + 4
                                           + kBadgeGap);
    // QTabBar sized the tab for the raw caption, so the difference to title plus badge room is
    // added along the tab's length, which is its height for west and east shapes. E.g. a 50 px raw
    // caption shown as a 35 px title plus 28 px of badge room grows the tab by 13.
    const int raw = fontMetrics().horizontalAdvance(tabText(index));
    if (shape() == QTabBar::RoundedWest || shape() == QTabBar::RoundedEast
        || shape() == QTabBar::TriangularWest || shape() == QTabBar::TriangularEast)
        size.rheight() += shown - raw;
    else
        size.rwidth() += shown - raw;
    return size;
}

void TabBar::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionTabBarBase base;
    base.initFrom(this);
    base.shape = shape();
    base.documentMode = documentMode();
    base.rect = rect();
    p.drawPrimitive(QStyle::PE_FrameTabBarBase, base);

    auto drawTab = [&](int i) {
        QStyleOptionTab opt;
        initStyleOption(&opt, i);
        const TabCaption caption = TabCaption::parse(tabText(i));
        opt.text = caption.title;
        const QString badge = caption.badge();
        if (badge.isEmpty()) {
            p.drawControl(QStyle::CE_TabBarTab, opt);
            return;
        }
        // The badge gets its own room after the title: the label is laid out in what is
        // left of the tab, so the two never overlap whatever the tab's width.
        QFont bold = font();
        bold.setBold(true);
        const QFontMetrics fm(bold);
        const int badgeWidth = fm.horizontalAdvance(badge) + 4;
        p.drawControl(QStyle::CE_TabBarTabShape, opt);
        QStyleOptionTab label = opt;
        label.rect.setRight(opt.rect.right() - badgeWidth - kBadgeGap);
        const QRect textRect = style()->subElementRect(QStyle::SE_TabBarTabText, &label, this);
        label.text = fontMetrics().elidedText(caption.title, Qt::ElideRight, textRect.width());
        p.drawControl(QStyle::CE_TabBarTabLabel, label);
        const QRect box(label.rect.right() + 2, opt.rect.top() + 3, badgeWidth, fm.height());
        // save/restore keeps the bold font, the brush and the pens from reaching the next tab
        // drawn.
        p.save();
        p.setFont(bold);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_badgeColor);
        p.drawRoundedRect(box, 4, 4);
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, badge);
        p.restore();
    };
    for (int i = 0; i < count(); ++i)
        if (isTabVisible(i) && i != currentIndex())
            drawTab(i);
    // The current tab is drawn after all the others, so its shape lies on top of its neighbours'.
    if (currentIndex() >= 0 && isTabVisible(currentIndex()))
        drawTab(currentIndex());
}
