#pragma once

#include "searchtext.h"
#include "storagerecords.h"

// The folded search keys an account and a stock item are found by, the same on every
// storage.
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
