#pragma once

#include <QStringList>

class QWidget;

// Looks at a shown window as a user reads it and lists what cannot be read whole: grid
// cells of numbers and dates that do not fit their column, wrapping texts with a word wider
// than the column or more lines than the row, footers and header captions that are cut,
// labels, buttons, radio and check boxes, group titles and tab titles whose text does not
// fit (unless elided with the full text as tooltip), and tab badges over their titles.
namespace LayoutAudit {

// Each entry names the window, the control and the text. Grids are checked over their first
// `maxRows` rows.
QStringList problems(QWidget *root, int maxRows = 3000);

}  // namespace LayoutAudit
