#pragma once

#include "searchtext.h"
#include "storagerecords.h"

// What every storage does alike: the folded search keys an account and a stock item are
// found by, and how a basket line of a stock already in the basket is stored.

// One line per stock: adding it again (two windows, two servers, two workers at once)
// replaces the line as an update does, keeping its selection and date, and the insert
// answers the line's id. Both storages' SQL accepts this clause as it stands.
#define BASKET_LINE_REPLACES                                                                  \
    "ON CONFLICT (account_id, stock_id) DO UPDATE SET user_id = excluded.user_id, "        \
    "code = excluded.code, name = excluded.name, campaign = excluded.campaign, "            \
    "quantity = excluded.quantity, unit_price = excluded.unit_price, vat = excluded.vat, " \
    "disc1 = excluded.disc1, disc2 = excluded.disc2, disc3 = excluded.disc3, "             \
    "disc4 = excluded.disc4, gross = excluded.gross, discount = excluded.discount, "        \
    "net_unit = excluded.net_unit, net = excluded.net, tax = excluded.tax, "                \
    "discount_text = excluded.discount_text"
inline QString accountKeys(const AccountRecord &a)
{
    return SearchText::keyOf({a.code, a.name, a.city, a.district, a.contact, a.taxNumber,
                              a.tel1, a.gsm, a.specialCode});
}

inline QString stockKeys(const StockRecord &s)
{
    return SearchText::keyOf({s.code, s.name, s.otherName, s.oem[0], s.oem[1], s.oem[2],
                              s.oem[3], s.oemNo, s.finishCode, s.makerCode, s.make, s.model,
                              s.barcodeNo ? QString::number(s.barcodeNo) : QString()});
}
