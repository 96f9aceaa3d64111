#pragma once

// The amounts the desktop's windows and the web shop show for a list of lines: one copy of
// the arithmetic for both.

#include <QChar>

// Rounded to cents by way of the displayed text, so sums agree with what the user sees.
double Round2(double amount);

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

// The account statement's running balance after a row, rounded to cents after every
// addition so a paid-off account reads exactly zero (the amounts already are in cents: this
// only drops binary noise, which the text-based Round2 would too, at a fraction of its cost).
double NextBalance(double balance, double debit, double credit);
// The side a balance is on: 'B' owed by the dealer, 'A' owed to him, ' ' settled.
QChar BalanceSide(double balance);
