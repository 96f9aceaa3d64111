#pragma once

#include <QHeaderView>

#include <functional>

// The column header of a DataGrid: captions wrapped over the header's height, never inside
// a word, and elided with "…" (the full caption as tooltip) when they still do not fit; when
// enabled, a filter button at the right of each filterable section, drawn filled while a
// filter on that column is active. Captions keep clear of the button; in a section too narrow
// for both, the button shows only while the mouse is over it or its filter is active.
class GridHeaderView final : public QHeaderView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GridHeaderView)

public:
    explicit GridHeaderView(QWidget *parent = nullptr);

    void setFilterButtonsVisible(bool visible);
    bool filterButtonsVisible() const { return m_buttons; }
    // Asked per section while painting: does it offer a button, is it filtered.
    void setFilterState(std::function<bool(int)> offered, std::function<bool(int)> filtered);
    QRect filterButtonRect(int logicalIndex) const;  // in viewport coordinates
    // The caption as drawn in the section's current size, and whether it had to be cut.
    QString shownCaption(int logicalIndex, bool *elided = nullptr) const;
    bool isCaptionElided(int logicalIndex) const;

    static constexpr int kButtonSize = 13;

signals:
    void filterButtonClicked(int logicalIndex);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const override;
    bool viewportEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QRect buttonRectIn(const QRect &section) const;
    bool buttonOffered(int logicalIndex) const;
    bool buttonShown(int logicalIndex, const QRect &section) const;
    QRect captionRectIn(const QRect &section, int logicalIndex, bool withButton) const;
    QRect captionRectIn(const QRect &section, int logicalIndex) const;
    int captionFlags(const QString &caption, const QRect &area, bool *elided,
                     QString *shown) const;

    bool m_buttons = false;
    bool m_pressedOnButton = false;
    int m_hovered = -1;
    std::function<bool(int)> m_offered;
    std::function<bool(int)> m_filtered;
};
