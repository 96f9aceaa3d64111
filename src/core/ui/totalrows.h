#pragma once

#include "linetotals.h"

#include <QString>

class QGridLayout;
class QLabel;
class QWidget;

// The five amount rows of the basket, order and document windows ("Toplam:", "İndirim
// Toplam:", "Ara Toplam:", "Vergi:", "Genel Toplam:"), values right-aligned under the names
// the windows read them by.
struct TotalLabels
{
    QLabel *aratoplaml;
    QLabel *indiriml;
    QLabel *nettutarl;
    QLabel *vergil;
    QLabel *geneltoplaml;
};

TotalLabels AddTotalRows(QGridLayout *grid, QWidget *parent, bool boldValues = false);

// Writes the five amounts; the grand total in its own picture where a window asks for one.
void ShowTotals(const TotalLabels &labels, const LineTotals &totals,
                const QString &grandFormat = QStringLiteral("#,###,##0.00"));
