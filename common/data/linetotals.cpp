/*
 * Rounds amounts to cents and keeps the running sums of a list of lines and of an account balance.
 */
#include "linetotals.h"

#include "numberformat.h"

#include <QLocale>

#include <cmath>

double Round2(double amount)
{
    const QLocale locale;
    // Going through FormatFloat's 15 significant digits turns 1.005, which is stored slightly
    // below, into 1.01. Group separators are removed so the locale can parse the text, and text
    // that does not parse gives 0.
    QString text = FormatFloat(QStringLiteral("#,###,##.00"), amount, locale);
    text.remove(locale.groupSeparator());
    bool ok = false;
    const double value = locale.toDouble(text, &ok);
    return ok ? value : 0.0;
}

void LineTotals::add(double tutar, double indirim, double vergi)
{
    gross = Round2(gross + tutar);
    discount = Round2(discount + indirim);
    tax = Round2(tax + vergi);
}

double LineTotals::net() const
{
    return Round2(gross - discount);
}

double LineTotals::grand() const
{
    return Round2(tax + net());
}

double NextBalance(double balance, double debit, double credit)
{
    return std::round((balance + (debit - credit)) * 100.0) / 100.0;
}

QChar BalanceSide(double balance)
{
    return balance > 0 ? u'B' : balance < 0 ? u'A' : u' ';
}
