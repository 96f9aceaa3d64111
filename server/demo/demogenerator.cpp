/*
 * Fills a storage with a repeatable demo data set inside one transaction: settings, delivery and
 * cargo choices, shop-window pictures and banners, sales representatives, accounts and users bound
 * to machines, a stock list, and a history of orders, invoices, collections, statement entries and
 * baskets. run calls the steps in a fixed order because later steps read what earlier ones wrote.
 * people sets m_accounts and stock sets m_stockCount, and history relies on both. dealerOrders
 * reads back the order lines history stored for account 1. One seeded generator drives the main
 * data, while dealerOrders, dealerStatementYear and waitingBaskets each derive their own generator
 * from the seed and take no draws from it.
 */
#include "demogenerator.h"

#include "gifwriter.h"
#include "pdfdocuments.h"
#include "pricing.h"
#include "scram.h"
#include "storage.h"

#include <QBuffer>
#include <QDate>
#include <QImage>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <map>

namespace {

// Part names; a stock item picks one by index, and that index modulo 8 and modulo 10 also picks
// its group and special code, so the order of this list shapes the data.
const char *const kParts[] = {
    "FREN DİSKİ ÖN", "FREN DİSKİ ARKA", "FREN BALATASI ÖN", "FREN BALATASI ARKA",
    "YAĞ FİLTRESİ", "HAVA FİLTRESİ", "POLEN FİLTRESİ", "YAKIT FİLTRESİ", "AMORTİSÖR ÖN SAĞ",
    "AMORTİSÖR ÖN SOL", "AMORTİSÖR ARKA", "DEBRİYAJ SETİ", "TRİGER SETİ", "SU POMPASI",
    "RADYATÖR", "ROT BAŞI", "ROTİL", "SALINCAK ÖN SAĞ", "SALINCAK ÖN SOL", "BUJİ",
    "ATEŞLEME BOBİNİ", "MARŞ MOTORU", "ŞARJ DİNAMOSU", "V KAYIŞI", "TERMOSTAT",
    "EGZOZ SUSTURUCU", "SİLECEK SÜPÜRGESİ", "FAR AMPULÜ", "YAKIT POMPASI", "ENJEKTÖR",
    "KALORİFER MOTORU", "AKS KÖRÜĞÜ", "TEKER RULMANI", "MOTOR TAKOZU", "KAPI KİLİDİ",
    "DİKİZ AYNASI", "DİREKSİYON KUTUSU", "TURBO HORTUMU", "KRANK KEÇESİ", "SELENOİD"};
// stock draws make indexes with r.bounded(8), which matches these eight entries; entries added
// beyond eight would never be picked.
const char *const kMakes[] = {"TORVA", "KANDEMİR", "BRIXEN", "OTOMAX", "DURAPART", "VELTRA",
                              "NORDEN", "MARKOS"};
// Also indexed with r.bounded(8), so it relies on holding exactly eight models.
const char *const kModels[] = {"VEGA 1.4", "ORION 1.6", "LYRA 2.0", "NOVA 1.2",
                               "TERRA 1.5 DCI", "PULSAR 1.3", "ZENIT 1.9 D", "ASTRAL 1.6 16V"};
// Indexed with `% 8` by both the picture pool and the stock items.
const char *const kGroups[] = {"FREN", "FİLTRE", "SÜSPANSİYON", "MOTOR", "ELEKTRİK",
                               "ŞANZIMAN", "KAPORTA", "SOĞUTMA"};
// City and district pairs; accounts take index `i % 6`, and the district doubles as the tax
// office.
const char *const kCities[][2] = {{"İSTANBUL", "Ümraniye"}, {"ANKARA", "Ostim"},
                                  {"İZMİR", "Bornova"},     {"BURSA", "Nilüfer"},
                                  {"KONYA", "Karatay"},     {"ADANA", "Seyhan"}};
// Account names cycle through these ten with `(i - 2) % 10`.
const char *const kFirms[] = {"Yıldız Oto Yedek Parça", "Güneş Otomotiv", "Kuzey Oto",
                              "Deniz Otomotiv Ltd.", "Ege Yedek Parça", "Başak Oto Servis",
                              "Çınar Otomotiv", "Özgür Oto Elektrik", "Toros Yedek Parça",
                              "Akın Oto Ticaret"};

// Serialises the image in memory through a QBuffer that writes into the returned array; quality
// only matters for lossy formats. If saving fails, the array holds only what was written, which
// may be nothing.
QByteArray encode(const QImage &image, const char *format, int quality = 85)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// Draws a 320x240 placeholder picture of a part, with the group name written centred along the
// bottom. The seed picks the hue and one of three shapes (`seed % 3`).
QImage partPicture(int seed, const QString &group)
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor(245, 245, 245));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The hue steps by 47 degrees per seed, so neighbouring pictures differ clearly; seed 5 gives
    // 235.
    const QColor color = QColor::fromHsv((seed * 47) % 360, 120, 160);
    p.setBrush(color);
    p.setPen(QPen(color.darker(150), 4));
    switch (seed % 3) {
    case 0:
        p.drawEllipse(QPoint(160, 110), 80, 80);
        // Repainting the centre in the background colour leaves a ring, as on a disc.
        p.setBrush(QColor(245, 245, 245));
        p.drawEllipse(QPoint(160, 110), 25, 25);
        break;
    case 1:
        p.drawRoundedRect(70, 40, 180, 130, 18, 18);
        break;
    default:
        p.drawRect(130, 20, 60, 170);
        p.drawRect(90, 150, 140, 40);
        break;
    }
    p.setPen(Qt::darkGray);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(18);
    p.setFont(font);
    p.drawText(QRect(0, 200, 320, 36), Qt::AlignCenter, group);
    return image;
}

// Builds a random code such as 12345-7K456: five digits, a digit, a capital letter and three
// digits. bounded excludes its upper limit, so the first group runs 10000 to 99998 and the last
// 100 to 998.
QString code(QRandomGenerator &r)
{
    return QStringLiteral("%1-%2%3%4")
        .arg(r.bounded(10000, 99999))
        .arg(r.bounded(10))
        .arg(QChar(char16_t(u'A' + r.bounded(26))))
        .arg(r.bounded(100, 999));
}

// Day number of today moved by `days`, so -365 is one year ago. Dates follow the run date, while
// the random draws stay fixed by the seed.
double dayOffset(int days)
{
    return dateToDayNumber(QDate::currentDate().addDays(days));
}

// The receipt of a card payment as the virtual POS issues it.
QByteArray cardReceipt(const AccountRecord &acc, const CollectionRecord &col)
{
    // Built once and reused; it formats amounts with Turkish separators, so 1234.5 becomes
    // "1.234,50".
    static const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    // The receipt is a titled PDF of label and value rows, built from fields that the caller must
    // set before calling.
    return PdfDocuments::write(
        QStringLiteral("Sanal POS Ödeme Makbuzu"),
        {{QStringLiteral("Cari:"), acc.code + QLatin1Char(' ') + acc.name},
         {QStringLiteral("Tarih:"),
          dayNumberToDate(col.date).toString(QStringLiteral("dd.MM.yyyy"))},
         {QStringLiteral("Kart Sahibi:"), col.cardHolder},
         {QStringLiteral("Kart No:"), col.cardNumber},
         {QStringLiteral("Tutar:"), turkish.toString(col.amount, 'f', 2) + QStringLiteral(" TL")},
         {QStringLiteral("Referans:"), col.ref},
         {QStringLiteral("Açıklama:"), QStringLiteral("Ödemeniz için teşekkür ederiz.")}});
}

}  // namespace

// m_random is seeded from options.seed, so equal options reproduce the same sequence of draws.
DemoGenerator::DemoGenerator(Storage &storage, Options options)
    : m_storage(storage), m_options(options), m_random(options.seed)
{
}

// The order matters. content runs first so orders can refer to delivery and cargo ids by number,
// people must precede stock and history because history loops over m_accounts, and stock sets
// m_stockCount, which history needs.
void DemoGenerator::run()
{
    // Every step writes inside this single storage transaction.
    m_storage.transaction([&] {
        content();
        shopWindow();
        people();
        stock();
        history();
    });
}

void DemoGenerator::content()
{
    // A large search limit lets searches over the generated stock return many rows.
    m_storage.setSetting(QStringLiteral("search_limit"), QStringLiteral("10000"));
    m_storage.setSetting(QStringLiteral("mail_to"), QStringLiteral("siparis@telvin.example"));

    // The second delivery mode is the one the confirmation preselects.
    m_storage.insertDeliveryMode(QStringLiteral("Depodan Teslim"));
    // history and dealerOrders later refer to delivery id 2 and to cargo type and company id 1 by
    // number, not through the ids returned here.
    m_storage.insertDeliveryMode(QStringLiteral("Kargo ile Gönderim"));
    m_storage.insertDeliveryMode(QStringLiteral("Servis Aracı"));
    // The ids returned by insertCargoType attach each cargo company to its type.
    const int contracted = m_storage.insertCargoType(QStringLiteral("Anlaşmalı Kargo"));
    const int collect = m_storage.insertCargoType(QStringLiteral("Alıcı Ödemeli"));
    const int freight = m_storage.insertCargoType(QStringLiteral("Ambar"));
    m_storage.insertCargoCompany(contracted, QStringLiteral("Hızır Kargo"),
                                 QStringLiteral("Saat 16:00'dan sonraki siparişler ertesi gün "
                                                "gönderilir."));
    m_storage.insertCargoCompany(contracted, QStringLiteral("Atlas Kargo"),
                                 QStringLiteral("Ağır koliler için ek ücret alınır."));
    m_storage.insertCargoCompany(collect, QStringLiteral("Mavi Nakliyat"),
                                 QStringLiteral("Ödeme teslimatta nakit yapılır."));
    m_storage.insertCargoCompany(freight, QStringLiteral("Doğu Ambarı"),
                                 QStringLiteral("Yalnızca Salı ve Perşembe yükleme yapılır."));
}

namespace {

// A font of at most `pixels` that fits `text` into `width` on one line.
QFont fitted(QFont font, int pixels, const QString &text, int width)
{
    // Shrinks one pixel at a time until the text fits. It never goes below 9 pixels: if the text
    // is still too wide at 9, the font comes back at 9 and the text overflows. A starting size of
    // 8 or less leaves the font's own size untouched. For a 48-high strip the search starts at 26.
    for (; pixels > 8; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(text) <= width)
            break;
    }
    return font;
}

// The distributor's publicity: a gradient, a title on one line that always fits and, when
// there is room, a text under it. Strips (banners) get the title alone, centred.
QImage publicity(int width, int height, QColor color, const QString &title,
                 const QString &text = QString())
{
    // The image is not filled first, because the gradient fill below covers every pixel.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, color.lighter(150));
    gradient.setColorAt(1, color.darker(160));
    p.fillRect(image.rect(), gradient);
    p.setPen(Qt::white);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    // The margin scales with small heights: 8 pixels for a 48-high strip, capped at 24 for tall
    // pictures.
    const int margin = qMin(24, height / 6);
    const QRect inner = image.rect().adjusted(margin, margin, -margin, -margin);
    if (text.isEmpty()) {
        // A strip's title starts at 11/20 of the height, 55 pixels for a 100-high frame, and is
        // vertically centred.
        p.setFont(fitted(font, height * 11 / 20, title, inner.width()));
        p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, title);
        return image;
    }
    // With body text, the title starts at a ninth of the height (53 pixels for 480) and sits at
    // the top.
    p.setFont(fitted(font, height / 9, title, inner.width()));
    p.drawText(inner, Qt::AlignLeft | Qt::AlignTop, title);
    font.setBold(false);
    // The body is at least 12 pixels: 30 for a 480-high picture and 25 for 405.
    font.setPixelSize(qMax(12, height / 16));
    p.setFont(font);
    // The body fills the lower half of the inner area and wraps at word boundaries.
    p.drawText(inner.adjusted(0, inner.height() / 2, 0, 0),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    return image;
}

}  // namespace

// What the main window shows besides its lists: the scrolling text, opening screens,
// announcements and the three banners.
void DemoGenerator::shopWindow()
{
    // Stored as markup. The "%10" is never passed through arg, so it stays literal text; calling
    // arg on it would replace it.
    m_storage.setSetting(QStringLiteral("kayan_yazi"),
                         QStringLiteral("<b>Telvin Otomotiv</b> B2B: Fren ve filtre grubunda "
                                        "<font color=\"#c00000\">%10'a varan</font> "
                                        "kampanya devam ediyor!"));

    // Each opening screen carries a title, a search text and the colour of its picture.
    const struct
    {
        const char *title, *search;
        QColor color;
    } openings[] = {{"Kampanyalı Ürünler", "#KAMPANYA#", QColor(200, 40, 40)},
                    {"Yeni Gelen Ürünler", "#YENİ#", QColor(30, 110, 190)},
                    {"Fren Diskleri", "FREN DISKI", QColor(60, 140, 70)}};
    int order = 0;
    for (const auto &o : openings) {
        ScreenRecord s;
        s.kind = ScreenRecord::Opening;
        // Screens are numbered from 1 within their kind; the counter restarts for announcements.
        s.order = ++order;
        s.title = QString::fromUtf8(o.title);
        s.search = QString::fromUtf8(o.search);
        // Opening pictures are 606x480 JPEGs with a fixed body line.
        s.picture = encode(publicity(606, 480, o.color, s.title,
                                     QStringLiteral("Telvin Otomotiv bayilerine özel.")),
                           "JPEG");
        m_storage.insertScreen(s);
    }
    const struct
    {
        const char *title, *search, *text;
    } news[] = {{"Bayram Tatili", "", "Depomuz bayram boyunca kapalı olacaktır."},
                {"Filtre Kampanyası", "#KAMPANYA#", "Tüm filtrelerde ek %5 indirim."},
                {"Yeni Ürün Grubu", "#YENİ#", "Elektrik grubunda 300 yeni ürün."},
                {"Yağ Filtreleri", " YAG FILTRESI ", "Stoklarımız yenilendi."}};
    order = 0;
    for (const auto &n : news) {
        ScreenRecord s;
        s.kind = ScreenRecord::Announcement;
        s.order = ++order;
        s.title = QString::fromUtf8(n.title);
        s.search = QString::fromUtf8(n.search);
        // The hue moves by 70 per announcement (70, 140, 210, 280). Odd positions are encoded as
        // PNG and even ones as JPEG, so both formats appear.
        s.picture = encode(publicity(605, 405, QColor::fromHsv(order * 70, 150, 170), s.title,
                                     QString::fromUtf8(n.text)),
                           order % 2 ? "PNG" : "JPEG");
        m_storage.insertScreen(s);
    }

    // Four 409x100 strips with hues 90 degrees apart; frame i takes the i-th slogan from the list.
    QVector<QImage> frames;
    for (int i = 0; i < 4; ++i)
        frames.append(publicity(409, 100, QColor::fromHsv(i * 90, 160, 180),
                                QStringList{QStringLiteral("Hızlı teslimat"),
                                            QStringLiteral("Geniş stok"),
                                            QStringLiteral("Uygun fiyat"),
                                            QStringLiteral("7/24 sipariş")}[i]));
    // The four frames go into one GIF for banner 1.
    m_storage.setBanner(1, GifWriter::write(frames, 80));
    // Banner 2 is a single-frame GIF, 1200x60.
    m_storage.setBanner(2, GifWriter::write({publicity(
                               1200, 60, QColor(20, 60, 120),
                               QStringLiteral("Fren ve filtre grubunda %10'a varan kampanya"))}));
    // Banner 3 is a 900x48 BMP, so each of the three banners uses a different encoding.
    m_storage.setBanner(3, encode(publicity(900, 48, QColor(90, 90, 90),
                                            QStringLiteral("Telvin Otomotiv • Güvenilir parça, "
                                                           "hızlı teslimat")),
                                  "BMP"));
}

void DemoGenerator::people()
{
    // The ids returned here become the accounts' repId and the users' repId.
    const int rep1 = m_storage.insertSalesRep({0, QStringLiteral("Ahmet Yıldırım"),
                                               QStringLiteral("0532 111 22 33"),
                                               QStringLiteral("ahmet@telvin.example")});
    const int rep2 = m_storage.insertSalesRep({0, QStringLiteral("Selin Kaya"),
                                               QStringLiteral("0533 444 55 66"),
                                               QStringLiteral("selin@telvin.example")});
    // Enough accounts that each representative has some thirty in every state the customer
    // selection filters by.
    m_accounts = m_options.small ? 6 : 150;
    // Account ids are assigned explicitly from 1, and history and the demo user rely on account 1
    // existing.
    for (int i = 1; i <= m_accounts; ++i) {
        AccountRecord a;
        a.id = i;
        a.code = QStringLiteral("120.01.%1").arg(i, 3, 10, QLatin1Char('0'));
        // Account 1 has a fixed name. Accounts 2 to 11 take the ten firms in order, and from 12 on
        // the names repeat with the number appended, so account 12 is the first firm plus " 12".
        a.name = i == 1 ? QStringLiteral("Demo Oto Yedek Parça")
                        : QString::fromUtf8(kFirms[(i - 2) % 10])
                              + (i > 11 ? QStringLiteral(" %1").arg(i) : QString());
        // Every third account goes to the second representative; with 150 accounts that gives 50
        // to one and 100 to the other.
        a.repId = i % 3 == 0 ? rep2 : rep1;
        const auto &city = kCities[i % 6];
        a.city = QString::fromUtf8(city[0]);
        a.district = QString::fromUtf8(city[1]);
        a.country = QStringLiteral("TÜRKİYE");
        a.address1 = QStringLiteral("Sanayi Sitesi %1. Blok No:%2").arg(i % 9 + 1).arg(i);
        a.tel1 = QStringLiteral("0212 555 %1").arg(1000 + i);
        a.gsm = QStringLiteral("0530 555 %1").arg(2000 + i);
        a.fax1 = QStringLiteral("0212 555 %1").arg(3000 + i);
        a.email = QStringLiteral("cari%1@bayi.example").arg(i);
        a.taxOffice = QString::fromUtf8(city[1]);
        // The long long literal keeps the sum in 64 bits; account 2 gets 1000015838.
        a.taxNumber = QStringLiteral("%1").arg(1000000000LL + i * 7919);
        a.contact = QStringLiteral("Yetkili %1").arg(i);
        a.mainGroup = QStringLiteral("BAYİ");
        a.subGroup = i % 2 ? QStringLiteral("A") : QStringLiteral("B");
        // The discount cycles through 0, 2.5, 5 and 7.5 with the account number.
        a.discount = (i % 4) * 2.5;
        a.dueDays = i % 2 ? 30 : 60;
        m_storage.insertAccount(a);
    }
    UserRecord dealer;
    dealer.name = QStringLiteral("DEMO");
    // The database keeps verifiers, never passwords.
    dealer.password = Scram::Verifier::make(QStringLiteral("1234")).toText();
    // The dealer user belongs to account 1, the account whose orders history marks with user id 1.
    dealer.accountId = 1;
    dealer.mail = QStringLiteral("demo@bayi.example");
    // The id returned by insertUser is bound to the machine given by dealerMachine().
    m_storage.bindMachine(dealerMachine(), m_storage.insertUser(dealer));
    UserRecord rep;
    rep.name = QStringLiteral("SATICI1");
    rep.password = Scram::Verifier::make(QStringLiteral("1234")).toText();
    // The role and repId distinguish representative users from the dealer, who has neither set.
    rep.role = 1;
    rep.repId = rep1;
    rep.mail = QStringLiteral("ahmet@telvin.example");
    m_storage.bindMachine(repMachine(), m_storage.insertUser(rep));
    // The second representative reuses the same record, so the name, role, repId and mail must all
    // be overwritten; the verifier text carries over unchanged.
    rep.name = QStringLiteral("SATICI2");
    rep.role = 2;
    rep.repId = rep2;
    rep.mail = QStringLiteral("selin@telvin.example");
    m_storage.bindMachine(rep2Machine(), m_storage.insertUser(rep));
}

void DemoGenerator::stock()
{
    // A pool of pictures shared by the items: encoding one JPEG per item would dominate
    // the seeding time for the larger data sets.
    const int pictureCount = qMin(m_options.stockItems, m_options.small ? 12 : 120);
    QVector<int> pictures;
    for (int i = 0; i < pictureCount; ++i)
        pictures.append(m_storage.insertPicture(
            encode(partPicture(i, QString::fromUtf8(kGroups[i % 8])), "JPEG", 80)));

    // The count comes from the array, so the list of parts can grow without a further change here.
    const int parts = int(sizeof kParts / sizeof kParts[0]);
    std::vector<StockRecord> batch;
    // Items are saved in batches of 5000, so memory stays bounded for large stock lists.
    batch.reserve(5000);
    for (int i = 1; i <= m_options.stockItems; ++i) {
        // Every draw below advances the shared generator, so adding, removing or reordering a draw
        // changes every later item and all of history.
        auto &r = m_random;
        StockRecord s;
        s.id = i;
        const int part = int(r.bounded(parts));
        const int make = int(r.bounded(8));
        // The name pairs the part with a model drawn separately from the model field below, so the
        // two may differ.
        s.code = code(r);
        s.name = QString::fromUtf8(kParts[part]) + QLatin1Char(' ')
                 + QString::fromUtf8(kModels[r.bounded(8)]);
        s.otherName = QString::fromUtf8(kParts[part]).toLower();
        // Each OEM slot is left empty with a chance of one in three.
        for (auto &oem : s.oem)
            oem = r.bounded(3) == 0 ? QString() : code(r);
        // When the first OEM slot is empty, a fresh code is drawn for oemNo.
        s.oemNo = s.oem[0].isEmpty() ? code(r) : s.oem[0];
        s.finishCode = QStringLiteral("FK%1").arg(100000 + i);
        // The first three letters of the make, then four digits.
        s.makerCode = QStringLiteral("%1.%2").arg(QString::fromUtf8(kMakes[make]).left(3))
                          .arg(r.bounded(1000, 9999));
        s.barcodeNo = int(r.bounded(100000, 999999));
        s.make = QString::fromUtf8(kMakes[make]);
        s.model = QString::fromUtf8(kModels[r.bounded(8)]);
        s.mainGroup = QString::fromUtf8(kGroups[part % 8]);
        s.specialCode = QStringLiteral("OZ%1").arg(part % 10);
        const int availability = int(r.bounded(100));
        // Draws 0 to 69 give 1, 70 to 79 give 0, and 80 to 99 give 2 to 5 by `% 4`; a draw of 87
        // gives 5.
        s.availability = availability < 70 ? 1 : availability < 80 ? 0 : 2 + availability % 4;
        // Eight items in ten point at a pooled picture; the rest have id 0.
        s.pictureId = r.bounded(10) < 8 ? pictures[int(r.bounded(pictureCount))] : 0;
        s.isNew = r.bounded(100) < 3 ? 1 : 0;
        s.vat = r.bounded(10) == 0 ? 10 : 20;
        // List prices run from 50 to 5049.99 in steps of one cent.
        s.listPrice = Pricing::round2(50 + r.bounded(500000) / 100.0);
        s.campaign = r.bounded(100) < 4 ? 1 : 0;
        // Campaign items, about one in 25, sell at 85 percent of the list price.
        s.campaignPrice = s.campaign ? Pricing::round2(s.listPrice * 0.85) : 0;
        // The first rate is 0, 5, 10 or 15, the second 5 one time in three, the third 2.5 one time
        // in ten, and the fourth is always 0.
        s.discounts = {double(r.bounded(4) * 5), r.bounded(3) == 0 ? 5.0 : 0.0,
                       r.bounded(10) == 0 ? 2.5 : 0.0, 0.0};
        s.onHand = double(r.bounded(200));
        s.orderedFromSuppliers = double(r.bounded(4) * 10);
        // Pricing::priceStock runs on the finished record before it is queued; history later reads
        // price from the stored items.
        Pricing::priceStock(s);
        batch.push_back(s);
        if (batch.size() == 5000) {
            m_storage.saveStock(batch);
            batch.clear();
        }
    }
    // Saves the remainder, which is empty when the count is a multiple of 5000.
    m_storage.saveStock(batch);
    // Item ids run from 1 to this count, which is what history's `1 + bounded(m_stockCount)` draws
    // assume.
    m_stockCount = m_options.stockItems;
}

void DemoGenerator::history()
{
    // Without stock there is nothing to put on order lines, so no history is written at all,
    // including the dealer's.
    if (m_stockCount == 0)
        return;
    auto &r = m_random;
    // Basket line ids of the dealer orders start at 950000000, above this range.
    int historicLine = 900000000;  // far above the basket's own line numbers
    const int ordersPerAccount = m_options.small ? 3 : 5;
    for (int account = 1; account <= m_accounts; ++account) {
        const auto acc = m_storage.account(account);
        // Only account 1's orders carry user id 1; the others carry 0.
        const int user = account == 1 ? 1 : 0;
        // Opening balance, then orders, invoices and collections.
        StatementEntryRecord opening;
        // The opening balance is a year back and lies between 1000 and 5999.99.
        opening.date = dayOffset(-365);
        opening.kind = QStringLiteral("Devir");
        opening.document = QStringLiteral("DEVIR");
        opening.debit = Pricing::round2(1000 + r.bounded(500000) / 100.0);
        opening.note = QStringLiteral("Açılış bakiyesi");
        m_storage.insertStatementEntry(account, opening);

        for (int o = 0; o < ordersPerAccount; ++o) {
            OrderRecord order;
            order.accountId = account;
            order.userId = user;
            // The first order falls within the last 89 days, and each later order is moved one
            // more day back.
            order.date = dayOffset(-int(r.bounded(90)) - (o == 0 ? 0 : 1));
            // Hours run from 9 to 16 and minutes from 10 to 58, so the minutes always have two
            // digits.
            order.time = QStringLiteral("%1:%2").arg(9 + r.bounded(8)).arg(r.bounded(10, 59));
            order.deliveryId = 2;
            order.cargoTypeId = 1;
            order.cargoCompanyId = 1;
            order.customerNote = QStringLiteral("Acil gönderim rica ederiz.");
            order.distributorNote = o % 2 ? QStringLiteral("Eksikler tamamlanınca gönderilecek.")
                                          : QString();
            order.repNote = o == 1 ? QStringLiteral("Fiyat teyit edildi.") : QString();
            // Drawn in both modes, so the full demo consumes the same draws as the small one.
            const int drawn = 2 + int(r.bounded(6));
            // The full demo spreads the states so that every account has five of the six.
            order.status = m_options.small ? drawn : 2 + (account / 3 + account % 3 + o) % 6;
            std::vector<OrderLineRecord> lines;
            const int lineCount = 1 + int(r.bounded(5));
            for (int l = 0; l < lineCount; ++l) {
                // Assumes stock ids are 1 to m_stockCount, as stock assigns them.
                const auto stock = m_storage.stock(1 + int(r.bounded(m_stockCount)));
                OrderLineRecord line;
                line.basketLineId = ++historicLine;
                line.stockId = stock->id;
                line.code = stock->code;
                line.name = stock->name;
                // Quantities run from 1 to 10.
                const double quantity = 1 + r.bounded(10);
                line.amounts = Pricing::line(quantity, stock->price, stock->vat,
                                             stock->discounts);
                line.firstPrice = stock->price;
                // Status 7 is delivered in full. Otherwise a random share under 100 percent is
                // delivered, so 7 units at 50 percent gives 3. Only that branch draws, so the
                // number of draws depends on the status.
                line.delivered = order.status == 7 ? quantity
                                                   : std::floor(quantity * r.bounded(100) / 100);
                line.open = quantity - line.delivered;
                lines.push_back(line);
            }
            m_storage.insertOrder(order, lines);
        }

        // Invoices fall about a month apart from half a year back. Each gets the number TLV
        // followed by account*1000+i in six digits, so account 12's fourth invoice is TLV012003.
        const int invoices = m_options.small ? 3 : 6;
        for (int i = 0; i < invoices; ++i) {
            InvoiceRecord inv;
            inv.accountId = account;
            inv.repId = acc->repId;
            inv.date = dayOffset(-180 + i * 30 + int(r.bounded(10)));
            inv.time = QStringLiteral("14:%1").arg(10 + i);
            inv.number = QStringLiteral("TLV%1").arg(account * 1000 + i, 6, 10, QLatin1Char('0'));
            inv.dueDays = acc->dueDays;
            const int lineCount = 1 + int(r.bounded(5));
            for (int l = 0; l < lineCount; ++l) {
                const auto stock = m_storage.stock(1 + int(r.bounded(m_stockCount)));
                InvoiceLineRecord line;
                line.stockId = stock->id;
                line.amounts = Pricing::line(1 + r.bounded(8), stock->price, stock->vat,
                                             stock->discounts);
                inv.lines.push_back(line);
            }
            m_storage.insertInvoice(inv);
        }

        const int collections = m_options.small ? 2 : 4;
        for (int c = 0; c < collections; ++c) {
            CollectionRecord col;
            col.accountId = account;
            // Collections are 40 days apart and each falls due 30 days later.
            col.date = dayOffset(-160 + c * 40 + int(r.bounded(10)));
            col.due = col.date + 30;
            col.amount = Pricing::round2(500 + r.bounded(300000) / 100.0);
            col.number = QStringLiteral("THS%1").arg(account * 100 + c, 6, 10, QLatin1Char('0'));
            col.time = QStringLiteral("10:%1").arg(10 + c);
            col.ref = QStringLiteral("REF%1").arg(r.bounded(100000, 999999));
            // Even-numbered collections are card payments with a PDF receipt; the others are
            // transfers.
            const bool card = c % 2 == 0;
            col.method = card ? QStringLiteral("Kredi Kartı") : QStringLiteral("Havale");
            col.note = card ? QStringLiteral("Sanal POS tahsilatı") : QStringLiteral("Banka havalesi");
            if (card) {
                col.cardHolder = acc->contact.toUpper();
                col.cardNumber = QStringLiteral("4543 **** **** %1").arg(r.bounded(1000, 9999));
                // The receipt is built last, because cardReceipt reads the date, holder, card
                // number, amount and ref set above.
                col.receiptPdf = cardReceipt(*acc, col);
            }
            m_storage.insertCollection(col);
        }
    }

    // These must follow the account loop, because dealerOrders invoices the delivered lines of
    // account 1's orders stored above.
    dealerOrders();
    dealerStatementYear();
    waitingBaskets();

    // The demo dealer starts with a small basket.
    const auto dealer = m_storage.userByName(QStringLiteral("DEMO"));
    for (int i = 0; i < 2; ++i) {
        // Picks item 1, then item 1 + 7 % m_stockCount, which is item 8 when there are more than 7
        // items and wraps for fewer.
        const auto stock = m_storage.stock(1 + i * 7 % m_stockCount);
        BasketLineRecord line;
        line.accountId = 1;
        line.stockId = stock->id;
        // If the DEMO user is missing, the line carries user id 0.
        line.userId = dealer ? dealer->id : 0;
        line.code = stock->code;
        line.name = stock->name;
        line.campaign = stock->campaign;
        line.amounts = Pricing::line(2 + i, stock->price, stock->vat, stock->discounts);
        line.date = dayOffset(0);
        line.time = QStringLiteral("09:30");
        m_storage.insertBasketLine(line);
    }
}

void DemoGenerator::waitingBaskets()
{
    // Four accounts in five have stock waiting in their basket, so a representative's
    // "basket" filter lists a good number. Their own generator leaves the rest as it was.
    if (m_options.small)
        return;
    // A generator of its own, derived from the seed, so the main sequence is unaffected.
    QRandomGenerator r(m_options.seed ^ 0xBA5Cu);
    for (int account = 2; account <= m_accounts; ++account) {
        // Every fifth account (5, 10, ...) keeps an empty basket, and account 1 is left to
        // history.
        if (account % 5 == 0)
            continue;
        // One to three lines, never more than there are items, so the ids below stay distinct.
        const int lines = std::min(1 + int(r.bounded(3)), m_stockCount);
        const int first = int(r.bounded(m_stockCount));
        for (int i = 0; i < lines; ++i) {  // one line per item, as the basket holds them
            // Consecutive items that wrap at the end: with 100 items, first 99 and two lines give
            // items 100 and 1.
            const auto stock = m_storage.stock(1 + (first + i) % m_stockCount);
            BasketLineRecord line;
            line.accountId = account;
            line.stockId = stock->id;
            line.code = stock->code;
            line.name = stock->name;
            line.campaign = stock->campaign;
            line.amounts = Pricing::line(1 + r.bounded(5), stock->price, stock->vat,
                                         stock->discounts);
            line.date = dayOffset(-int(r.bounded(5)));
            line.time = QStringLiteral("11:%1").arg(10 + i);
            m_storage.insertBasketLine(line);
        }
    }
}

void DemoGenerator::dealerOrders()
{
    // The demo dealer gets one order in every status, the middle ones partly delivered, and
    // the invoices of what was delivered, so every order window has something to show. A
    // generator of its own keeps the rest of the data as it always was.
    QRandomGenerator r(m_options.seed ^ 0x5A17u);
    // Everything here is for account 1; without it there is nothing to do.
    const auto acc = m_storage.account(1);
    if (!acc)
        return;
    // Starts above history's line numbers so the two ranges of basket line ids stay apart.
    int line = 950000000;
    int invoice = 0;
    // What the earlier orders delivered was invoiced, one invoice per order.
    const auto earlier = m_storage.orderLinesOfStock(1, 0);
    // Groups the delivered lines by order id. The map iterates in ascending id order, so invoice
    // numbers follow the orders.
    std::map<int, InvoiceRecord> byOrder;
    for (int row = 0; row < earlier->RecordCount(); ++row) {
        const auto value = [&](const char *name) {
            return earlier->FieldByName(QLatin1String(name)).floatAt(row);
        };
        // Lines with nothing delivered produce no invoice line, and an order with none produces no
        // invoice.
        if (value("TESLIMEDILEN") <= 0)
            continue;
        const int orderId = int(value("IDNO"));
        InvoiceRecord &inv = byOrder[orderId];
        inv.accountId = 1;
        inv.orderId = orderId;
        inv.repId = acc->repId;
        inv.dueDays = acc->dueDays;
        // Each invoice is dated the day after its order.
        inv.date = value("TARIH") + 1;
        inv.time = QStringLiteral("16:30");
        InvoiceLineRecord out;
        out.stockId = int(value("STOK_STOKNO"));
        // Priced on the delivered quantity, with the line's own unit price, VAT and four discount
        // rates.
        out.amounts = Pricing::line(value("TESLIMEDILEN"), value("BIRIMFIYAT"), value("KDV"),
                                    {value("INDIRIMORANI1"), value("INDIRIMORANI2"),
                                     value("INDIRIMORANI3"), value("INDIRIMORANI4")});
        inv.lines.push_back(out);
    }
    for (auto &entry : byOrder) {
        // Numbers start at TLS000001, and the same counter goes on through the new orders below.
        entry.second.number = QStringLiteral("TLS%1").arg(++invoice, 6, 10, QLatin1Char('0'));
        m_storage.insertInvoice(entry.second);
    }
    // One order for each status from 2 to 7.
    for (int status = 2; status <= 7; ++status) {
        OrderRecord order;
        order.accountId = 1;
        order.userId = 1;
        // Earlier statuses are older: status 2 is 24 days back and status 7 is 4 days back.
        order.date = dayOffset(-(8 - status) * 4);
        // The hour is the digit 1 followed by the status, so status 2 gives "12:24" and status 7
        // gives "17:59".
        order.time = QStringLiteral("1%1:%2").arg(status).arg(10 + status * 7);
        order.deliveryId = 2;
        order.cargoTypeId = 1;
        order.cargoCompanyId = 1;
        order.customerNote = QStringLiteral("Demo sipariş %1: eksikleri ayrıca gönderin.")
                                 .arg(status);
        order.distributorNote = status >= 5 ? QStringLiteral("Kısmi sevkiyat yapıldı.")
                                            : QStringLiteral("Sipariş işleme alındı.");
        order.status = status;
        std::vector<OrderLineRecord> lines;
        InvoiceRecord delivered;
        delivered.accountId = 1;
        delivered.repId = acc->repId;
        delivered.date = order.date + 1;
        delivered.time = QStringLiteral("15:%1").arg(10 + status);
        delivered.number = QStringLiteral("TLS%1").arg(++invoice, 6, 10, QLatin1Char('0'));
        delivered.dueDays = acc->dueDays;
        // Two to four lines, with quantities from 4 to 12.
        const int lineCount = 2 + int(r.bounded(3));
        for (int l = 0; l < lineCount; ++l) {
            const auto stock = m_storage.stock(1 + int(r.bounded(m_stockCount)));
            OrderLineRecord item;
            item.basketLineId = ++line;
            item.stockId = stock->id;
            item.code = stock->code;
            item.name = stock->name;
            const double quantity = 4 + r.bounded(9);
            item.amounts = Pricing::line(quantity, stock->price, stock->vat, stock->discounts);
            item.firstPrice = stock->price;
            // Sent in full; prepared in part (not every line); nothing delivered before.
            item.delivered = status == 7 ? quantity
                : status >= 5 && l % 2 == 0 ? std::floor(quantity / 2) : 0;
            item.open = quantity - item.delivered;
            // Only delivered quantities are invoiced, at the same price, VAT and discounts as the
            // order line.
            if (item.delivered > 0) {
                InvoiceLineRecord out;
                out.stockId = stock->id;
                out.amounts = Pricing::line(item.delivered, stock->price, stock->vat,
                                            stock->discounts);
                delivered.lines.push_back(out);
            }
            lines.push_back(item);
        }
        // The order is inserted first because the invoice refers to the id insertOrder returns.
        delivered.orderId = m_storage.insertOrder(order, lines);
        // Statuses 2 to 4 deliver nothing, so they get no invoice.
        if (!delivered.lines.empty())
            m_storage.insertInvoice(delivered);
    }
}

void DemoGenerator::dealerStatementYear()
{
    // The demo dealer's year on the statement: purchases in the first half year too, a
    // collection every month of part of what is owed (every other one by card, with its
    // receipt), a return, a payment back to the dealer and a transfer that has no document
    // of its own. A generator of its own, like the orders'.
    QRandomGenerator r(m_options.seed ^ 0xE857u);
    const auto acc = m_storage.account(1);
    // Needs account 1 and some stock, since the invoices draw items.
    if (!acc || m_stockCount == 0)
        return;
    const int months = m_options.small ? 3 : 12;
    // Re-reads account 1's statement entries on every call, so each collection sees whatever the
    // inserts so far have added up to its date.
    const auto balanceOn = [this](double day) {
        double balance = 0;
        for (const StatementEntryRecord &e : m_storage.statementEntries(1))
            if (e.date <= day)
                balance += e.debit - e.credit;
        return balance;
    };
    for (int m = 0; m < months; ++m) {
        // The first half of the year had its purchases too.
        if (m < 6) {
            InvoiceRecord inv;
            inv.accountId = 1;
            inv.repId = acc->repId;
            inv.date = dayOffset(-352 + m * 28);
            inv.time = QStringLiteral("10:%1").arg(20 + m);
            inv.number = QStringLiteral("TLV%1").arg(900 + m, 6, 10, QLatin1Char('0'));
            inv.dueDays = acc->dueDays;
            const int lineCount = 1 + int(r.bounded(3));
            for (int l = 0; l < lineCount; ++l) {
                const auto stock = m_storage.stock(1 + int(r.bounded(m_stockCount)));
                InvoiceLineRecord line;
                line.stockId = stock->id;
                line.amounts = Pricing::line(1 + r.bounded(3), stock->price, stock->vat,
                                             stock->discounts);
                inv.lines.push_back(line);
            }
            m_storage.insertInvoice(inv);
        }
        // Each month the dealer pays off part of what he owes.
        CollectionRecord col;
        col.accountId = 1;
        // Each collection falls 17 to 21 days after that month's invoice, on the same 28-day
        // rhythm, and is due the same day.
        col.date = dayOffset(-335 + m * 28 + int(r.bounded(5)));
        col.due = col.date;
        const double owed = balanceOn(col.date);
        // Pays 30 to 59 percent of the balance but at least 500; with 4000 owed and a draw of 15,
        // that is 45 percent, or 1800.
        col.amount = Pricing::round2(std::max(500.0, owed * (30 + r.bounded(30)) / 100.0));
        col.number = QStringLiteral("THS%1").arg(500 + m, 6, 10, QLatin1Char('0'));
        col.time = QStringLiteral("11:%1").arg(10 + m);
        col.ref = QStringLiteral("REF%1").arg(r.bounded(100000, 999999));
        // Even months are card payments with a receipt built once the fields are set.
        const bool card = m % 2 == 0;
        col.method = card ? QStringLiteral("Kredi Kartı") : QStringLiteral("Havale/EFT");
        col.note = card ? QStringLiteral("Sanal POS ile ödeme") : QStringLiteral("Aylık ödeme");
        if (card) {
            col.cardHolder = acc->contact.toUpper();
            col.cardNumber = QStringLiteral("5571 **** **** %1").arg(r.bounded(1000, 9999));
            col.receiptPdf = cardReceipt(*acc, col);
        }
        m_storage.insertCollection(col);
    }

    // A return invoice of two items, with quantities 1 and 2.
    InvoiceRecord back;
    back.accountId = 1;
    back.repId = acc->repId;
    back.kind = QStringLiteral("Satış İade Faturası");
    back.date = dayOffset(-96);
    back.time = QStringLiteral("13:40");
    back.number = QStringLiteral("TLI%1").arg(1, 6, 10, QLatin1Char('0'));
    back.dueDays = acc->dueDays;
    for (int l = 0; l < 2; ++l) {
        const auto stock = m_storage.stock(1 + int(r.bounded(m_stockCount)));
        InvoiceLineRecord line;
        line.stockId = stock->id;
        line.amounts = Pricing::line(1 + l, stock->price, stock->vat, stock->discounts);
        back.lines.push_back(line);
    }
    m_storage.insertInvoice(back);

    // A payment back to the dealer of a fixed 750, stored as a collection of a different kind.
    CollectionRecord refund;
    refund.accountId = 1;
    refund.kind = QStringLiteral("Tediye");
    refund.date = dayOffset(-61);
    refund.due = refund.date;
    refund.amount = 750;
    refund.number = QStringLiteral("TDY%1").arg(1, 6, 10, QLatin1Char('0'));
    refund.method = QStringLiteral("Havale/EFT");
    refund.note = QStringLiteral("Fazla ödemenin iadesi");
    refund.time = QStringLiteral("15:05");
    refund.ref = QStringLiteral("REF%1").arg(r.bounded(100000, 999999));
    m_storage.insertCollection(refund);

    // Written straight to the statement as a credit of 250, because the transfer has no invoice or
    // collection behind it.
    StatementEntryRecord transfer;
    transfer.date = dayOffset(-44);
    transfer.kind = QStringLiteral("Virman");
    transfer.document = QStringLiteral("VRM000001");
    transfer.credit = 250;
    transfer.note = QStringLiteral("Kampanya primi mahsubu");
    m_storage.insertStatementEntry(1, transfer);
}
