#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

class QWidget;

// The program's small pictures, drawn in code: the availability marks shared by the status
// legend and the stock lists, and the tab icons.
namespace Artwork {

// Availability code of the DURUM columns: 0 Yok, 1 Var, 2 Telefon Açınız, 3 Yolda,
// 4 Özel Sipariş, 5 Tedarik Sürecinde.
QPixmap statusPicture(int durum, int size = 16);
QIcon tabIcon(int index);
QPixmap picturePicture(int size = 16);   // the stock has a picture
QPixmap newPicture(int size = 16);       // new item
QPixmap campaignPicture(int size = 16);  // campaign item
QPixmap logo(int height);
// The program's icon: the logo's mark alone, as a square picture of `size` pixels.
QImage appIcon(int size);
QIcon menuIcon();
QIcon searchIcon();
QIcon clearIcon();
// The customer selection's filter buttons: 0 every account, 1 basket waiting, 2 received,
// 3 approved, 4 seen, 5 partly prepared, 6 prepared, 7 shipped.
QIcon orderStateIcon(int state);
// The strip that explains the availability marks ("Durum Açıklaması:").
QWidget *statusLegend(QWidget *parent, const char *name);

}  // namespace Artwork
