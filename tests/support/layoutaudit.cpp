/*
 * Walks a shown widget tree and collects readable descriptions of text that does not fit its
 * space. problems first checks the window's size and its buttons' positions against its screen. It
 * then visits every visible widget and dispatches by type: grids go to auditGrid, tab bars go to
 * auditTabs, and labels, buttons and group boxes are measured inline. Every message starts with
 * where's window title and object-name path. The code only measures; it changes nothing in the
 * widgets.
 */
#include "layoutaudit.h"

#include "datagrid.h"
#include "dataset.h"
#include "griddelegate.h"
#include "gridheaderview.h"
#include "gridproxymodel.h"
#include "tabbar.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QTabBar>
#include <QTableView>

#include <climits>

namespace {

// Builds the object-name path from w up to its window, skipping unnamed widgets. A window titled
// Orders with widgets named main and grid gives "Orders [main/grid]".
QString where(const QWidget *w)
{
    QStringList path;
    for (const QWidget *p = w; p; p = p->parentWidget()) {
        if (!p->objectName().isEmpty())
            path.prepend(p->objectName());
        if (p->isWindow())
            break;
    }
    return QStringLiteral("%1 [%2]").arg(w->window()->windowTitle(), path.join(u'/'));
}

// A null field counts as text, so columns with no bound field are treated as wrappable text.
bool isTextField(const Field *f)
{
    return !f || f->DataType() == FieldType::String || f->DataType() == FieldType::Memo
        || f->DataType() == FieldType::Blob;
}

// Checks each visible column's header caption, number placement and footer. Cells are checked only
// for Text and Memo columns, only in Data rows, and only within the first maxRows proxy rows.
void auditGrid(const DataGrid &grid, int maxRows, QStringList &out)
{
    const QTableView *view = grid.view();
    const auto *header = qobject_cast<const GridHeaderView *>(view->horizontalHeader());
    const GridProxyModel &model = *grid.proxyModel();
    const QFontMetrics cell(view->font());
    // Footer sums are measured with the font of the child named footer when there is one, else
    // with the grid's font.
    const QFontMetrics footer(grid.findChild<QWidget *>(QStringLiteral("footer"))
                                  ? grid.findChild<QWidget *>(QStringLiteral("footer"))->font()
                                  : grid.font());
    // The delegate's text margin on both sides is taken off the column width to give the room a
    // cell's text has.
    const int margins = 2 * GridDelegate::kTextMargin;
    const int rows = qMin(model.rowCount(), maxRows);
    for (int c = 0; c < grid.columns().size(); ++c) {
        if (view->isColumnHidden(c))
            continue;
        const GridColumn &col = *grid.columns()[c];
        const int width = view->columnWidth(c);
        const QString name = QStringLiteral("%1 column %2").arg(where(&grid), col.fieldName());
        // Elided captions are detected only when the header is a GridHeaderView; with any other
        // header this check is skipped.
        if (header && header->isCaptionElided(c))
            out << QStringLiteral("%1: header \"%2\" cut to \"%3\" in %4 px")
                       .arg(name, col.displayCaption(), header->shownCaption(c))
                       .arg(width);
        // A caption left blank shows the field name: readable only when it is a word
        // ("Tarih", "Türü"), not a raw name such as "ALINANSIPARIS".
        if (col.caption().trimmed().isEmpty() && col.fieldName().size() > 3
            && col.fieldName() == col.fieldName().toUpper())
            out << QStringLiteral("%1: header shows the raw field name").arg(name);
        // A numeric field shown in a Text column is reported when its right edge lies past the
        // viewport. Position 700 and width 120 against a 780 px viewport ends at 820 and is
        // reported.
        const Field *bound = model.fieldOf(c);
        // Amounts are read without scrolling: a number column lies inside the view.
        if (bound && bound->isNumeric() && col.kind() == ColumnKind::Text
            && view->horizontalHeader()->sectionPosition(c) + width
                > view->viewport()->width())
            out << QStringLiteral("%1: amount column ends at %2 px, the view shows %3")
                       .arg(name)
                       .arg(view->horizontalHeader()->sectionPosition(c) + width)
                       .arg(view->viewport()->width());
        // A footer needs its text advance plus 6 px. A 94 px sum fits a 100 px column (94+6 = 100,
        // not over), but a 95 px sum does not.
        const QString sum = model.footerText(c);
        if (!sum.isEmpty() && footer.horizontalAdvance(sum) + 6 > width)
            out << QStringLiteral("%1: footer \"%2\" needs %3 px, has %4")
                       .arg(name, sum)
                       .arg(footer.horizontalAdvance(sum) + 6)
                       .arg(width);
        // From here on, only Text and Memo columns are checked cell by cell.
        if (col.kind() != ColumnKind::Text && col.kind() != ColumnKind::Memo)
            continue;
        // Non-text fields such as numbers never take the wrapping path, so they are checked on one
        // line even if the column word-wraps.
        const bool text = isTextField(bound);
        for (int r = 0; r < rows; ++r) {
            // Non-data rows are skipped, but they still count toward rows, which is taken from the
            // proxy's row count.
            if (model.kindAt(r) != GridProxyModel::RowKind::Data)
                continue;
            const QString shown = model.index(r, c).data(Qt::DisplayRole).toString();
            if (shown.isEmpty())
                continue;
            const int room = width - margins;
            if (!text || !col.wordWrap()) {
                if (cell.horizontalAdvance(shown) > room)
                    out << QStringLiteral("%1 row %2: \"%3\" needs %4 px, has %5")
                               .arg(name)
                               .arg(r)
                               .arg(shown)
                               .arg(cell.horizontalAdvance(shown))
                               .arg(room);
                continue;
            }
            // A wrapping cell fails when any single word is wider than room, since text cannot
            // wrap inside a word. It also fails when the wrapped height exceeds the row height
            // less 2 px.
            bool wordCut = false;
            for (const QString &word : shown.split(QRegularExpression(QStringLiteral("\\s+")),
                                                   Qt::SkipEmptyParts))
                wordCut = wordCut || cell.horizontalAdvance(word) > room;
            // The box has room's width and an unbounded-in-practice height, so the result is the
            // full wrapped height in pixels, not a line count.
            const int lines = cell.boundingRect(QRect(0, 0, room, INT_MAX / 2),
                                                Qt::TextWordWrap, shown)
                                  .height();
            if (wordCut || lines > view->rowHeight(r) - 2)
                out << QStringLiteral("%1 row %2: \"%3\" does not fit %4x%5")
                           .arg(name)
                           .arg(r)
                           .arg(shown)
                           .arg(room)
                           .arg(view->rowHeight(r) - 2);
        }
    }
}

// Tab bars of type TabBar are checked by their title and badge rectangles. Any other tab bar is
// checked by whether the tab text's width exceeds the tab's width.
void auditTabs(const QTabBar &bar, QStringList &out)
{
    const auto *badges = qobject_cast<const TabBar *>(&bar);
    for (int i = 0; i < bar.count(); ++i) {
        if (!bar.isTabVisible(i))
            continue;
        const QRect tab = bar.tabRect(i);
        if (badges) {
            const QRect title = badges->titleRect(i);
            const QRect badge = badges->badgeRect(i);
            // A title rectangle not wholly inside its tab is reported. A valid badge is reported
            // when it overlaps the title or reaches outside the tab.
            if (!tab.contains(title))
                out << QStringLiteral("%1: tab title \"%2\" (%3,%4 %5x%6) leaves its tab (%7,%8 %9x%10)")
                           .arg(where(&bar), badges->displayTitle(i))
                           .arg(title.x()).arg(title.y()).arg(title.width()).arg(title.height())
                           .arg(tab.x()).arg(tab.y()).arg(tab.width()).arg(tab.height());
            if (badge.isValid() && (badge.intersects(title) || !tab.contains(badge)))
                out << QStringLiteral("%1: badge %2 over the title \"%3\"")
                           .arg(where(&bar), badges->badgeText(i), badges->displayTitle(i));
        } else if (bar.fontMetrics().horizontalAdvance(bar.tabText(i)) > tab.width()) {
            out << QStringLiteral("%1: tab title \"%2\" cut").arg(where(&bar), bar.tabText(i));
        }
    }
}

}  // namespace

namespace LayoutAudit {

QStringList problems(QWidget *root, int maxRows)
{
    QStringList out;
    // The window and its buttons on the screen it opens on; tool windows without the
    // minimise and maximise buttons.
    if (root->isWindow() && root->screen()) {
        const QRect screen = root->screen()->availableGeometry();
        const QRect frame = root->frameGeometry();
        // A frame wider or taller than the screen's available area is reported.
        if (frame.width() > screen.width() || frame.height() > screen.height())
            out << QStringLiteral("%1: window %2x%3 on a screen of %4x%5")
                       .arg(where(root))
                       .arg(frame.width())
                       .arg(frame.height())
                       .arg(screen.width())
                       .arg(screen.height());
        // Each visible button with text must lie wholly inside the available screen area, using
        // its rectangle in global coordinates.
        for (const QAbstractButton *b : root->findChildren<QAbstractButton *>()) {
            if (!b->isVisible() || b->text().isEmpty())
                continue;
            const QRect at(b->mapToGlobal(QPoint(0, 0)), b->size());
            if (!screen.contains(at))
                out << QStringLiteral("%1: button \"%2\" off the screen at %3,%4")
                           .arg(where(b), b->text())
                           .arg(at.x())
                           .arg(at.y());
        }
        // A Tool window is reported unless it has CustomizeWindowHint and neither the minimise nor
        // the maximise hint.
        const Qt::WindowFlags flags = root->windowFlags();
        if ((flags & Qt::WindowType_Mask) == Qt::Tool
            && (!(flags & Qt::CustomizeWindowHint)
                || (flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint))))
            out << QStringLiteral("%1: tool window with minimise and maximise buttons")
                       .arg(where(root));
    }
    // Covers root first, then all descendants at any depth. Each widget takes only the first
    // branch it matches, but a grid's inner widgets are still in the list and get checked on their
    // own.
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *w : widgets) {
        if (!w->isVisible())
            continue;
        // A label or button with a tooltip is taken to show its full text there, and is skipped.
        const bool tooltip = !w->toolTip().isEmpty();
        if (auto *grid = qobject_cast<DataGrid *>(w)) {
            auditGrid(*grid, maxRows, out);
        } else if (auto *bar = qobject_cast<QTabBar *>(w)) {
            auditTabs(*bar, out);
        } else if (auto *label = qobject_cast<QLabel *>(w)) {
            if (label->text().isEmpty() || tooltip)
                continue;
            // A wrapping label compares the height it needs at its current width; any other label
            // compares its size hint's width.
            if (label->wordWrap() ? label->heightForWidth(label->width()) > label->height()
                                  : label->sizeHint().width() > label->width())
                out << QStringLiteral("%1: label \"%2\" needs %3x%4, has %5x%6")
                           .arg(where(label), label->text())
                           .arg(label->sizeHint().width())
                           .arg(label->wordWrap() ? label->heightForWidth(label->width())
                                                  : label->sizeHint().height())
                           .arg(label->width())
                           .arg(label->height());
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            if (button->text().isEmpty() || tooltip)
                continue;
            if (button->sizeHint().width() > button->width())
                out << QStringLiteral("%1: button \"%2\" needs %3 px, has %4")
                           .arg(where(button), button->text())
                           .arg(button->sizeHint().width())
                           .arg(button->width());
        } else if (auto *box = qobject_cast<QGroupBox *>(w)) {
            // A group title gets 16 px beyond its text advance. A 90 px title fits a 106 px box
            // but not a 105 px one.
            if (!box->title().isEmpty()
                && box->fontMetrics().horizontalAdvance(box->title()) + 16 > box->width())
                out << QStringLiteral("%1: group title \"%2\" cut").arg(where(box), box->title());
        }
    }
    return out;
}

}  // namespace LayoutAudit
