/*
 * Computes money amounts rounded to cents for one priced line and for a stock record. line()
 * multiplies quantity by price, applies up to four percentage discounts in turn, and rounds gross,
 * net, discount, per-unit net and tax. priceStock() picks the campaign or the list price and
 * prices one unit through line(). discountText() gives the rates for display.
 */
#include "pricing.h"

#include <QLocale>

#include <charconv>
#include <cmath>

double Pricing::round2(double value)
{
    // Through 15 significant digits, so 1.005 * 100 = 100.49999... counts as 100.5; the
    // conversions ignore the process locale (a comma under tr_TR).
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value * 100.0,
                                       std::chars_format::general, 15);
    double cents = 0;
    std::from_chars(buffer, written.ptr, cents);
    return std::round(cents) / 100.0 + 0.0;  // + 0.0 turns -0 into 0
}

LineAmounts Pricing::line(double quantity, double unitPrice, double vat,
                          const std::array<double, 4> &discounts)
{
    LineAmounts a;
    a.quantity = quantity;
    a.unitPrice = unitPrice;
    a.vat = vat;
    a.discounts = discounts;
    const double gross = quantity * unitPrice;
    double x = gross;
    // Discounts compound: 100 with 10 and 5 becomes 90, then 85.5, not 85. Rates of zero or below
    // are skipped.
    for (double r : discounts)
        if (r > 0)
            x -= x * r / 100.0;
    a.gross = round2(gross);
    a.net = round2(x);
    // Taken from the two rounded amounts, so the discount is the gap between the gross and net
    // that are shown.
    a.discount = round2(a.gross - a.net);
    // A zero quantity gives 0 instead of a division by zero.
    a.netUnit = quantity != 0 ? round2(a.net / quantity) : 0.0;
    a.tax = round2(a.net * vat / 100.0);
    a.discountText = discountText(discounts);
    return a;
}

QString Pricing::discountText(const std::array<double, 4> &discounts)
{
    // Turkish formatting writes 12.5 as "12,5", and rates are joined as "10+5".
    static const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    QStringList parts;
    for (double r : discounts)
        if (r > 0)
            parts << turkish.toString(r, 'g', 6);
    return parts.join(QLatin1Char('+'));
}

void Pricing::priceStock(StockRecord &s)
{
    // A campaign counts only when both its flag and its price are positive; otherwise the campaign
    // price is cleared.
    s.campaign = s.campaign > 0 && s.campaignPrice > 0 ? 1 : 0;
    if (!s.campaign)
        s.campaignPrice = 0;
    s.price = s.campaign ? s.campaignPrice : s.listPrice;
    const LineAmounts one = line(1, s.price, s.vat, s.discounts);
    s.netPrice = one.net;
    // The unit net with VAT added, e.g. a net of 85.5 at 20 gives 102.6.
    s.grossPrice = round2(one.net * (1 + s.vat / 100.0));
    s.discountText = one.discountText;
}
