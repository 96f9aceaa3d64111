#pragma once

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

// The amounts of a list of lines as the basket adds them: each running sum is rounded after
// every addition, and the tax is the sum of the lines' own tax amounts, so an order with
// lines at several rates totals as its lines, its list row and its invoice do.
struct LineTotals
{
    double gross = 0, discount = 0, tax = 0;

    void add(double tutar, double indirim, double vergi);
    double net() const;
    double grand() const;
};

// Writes the five amounts; the grand total in its own picture where a window asks for one.
void ShowTotals(const TotalLabels &labels, const LineTotals &totals,
                const QString &grandFormat = QStringLiteral("#,###,##0.00"));
