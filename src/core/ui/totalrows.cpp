/*
 * Builds the five caption and value rows of a totals block into a grid and later fills the values
 * from a LineTotals. AddTotalRows must run first, because the TotalLabels it returns are what
 * ShowTotals writes into.
 */
#include "totalrows.h"

#include "numberformat.h"
#include "utils.h"

#include <QGridLayout>
#include <QLabel>

TotalLabels AddTotalRows(QGridLayout *grid, QWidget *parent, bool boldValues)
{
    int row = 0;
    // Each call puts the caption in column 0 and the value label in column 1 of the current row,
    // then moves to the next row, so the five calls below fill rows 0 to 4 in order.
    const auto total = [&](const QString &caption, const char *name) {
        grid->addWidget(new QLabel(caption, parent), row, 0);
        auto *value = new QLabel(parent);
        value->setObjectName(QLatin1String(name));
        value->setTextFormat(Qt::PlainText);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (boldValues) {
            QFont f = value->font();
            f.setBold(true);
            value->setFont(f);
        }
        grid->addWidget(value, row++, 1);
        return value;
    };
    TotalLabels labels;
    labels.aratoplaml = total(QStringLiteral("Toplam:"), "aratoplaml");
    labels.indiriml = total(QStringLiteral("İndirim Toplam:"), "indiriml");
    labels.nettutarl = total(QStringLiteral("Ara Toplam:"), "nettutarl");
    labels.vergil = total(QStringLiteral("Vergi:"), "vergil");
    labels.geneltoplaml = total(QStringLiteral("Genel Toplam:"), "geneltoplaml");
    return labels;
}

void ShowTotals(const TotalLabels &labels, const LineTotals &totals, const QString &grandFormat)
{
    // Net and grand come from LineTotals' own methods; only the grand total uses the caller's
    // picture.
    labels.aratoplaml->setText(FormatFloat(kAmountFormat, totals.gross));
    labels.indiriml->setText(FormatFloat(kAmountFormat, totals.discount));
    labels.nettutarl->setText(FormatFloat(kAmountFormat, totals.net()));
    labels.vergil->setText(FormatFloat(kAmountFormat, totals.tax));
    labels.geneltoplaml->setText(FormatFloat(grandFormat, totals.grand()));
}
