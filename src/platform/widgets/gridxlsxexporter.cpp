/*
 * Streams a grid's shown columns into a one-sheet .xlsx zip. write first classifies each column by
 * its field's type and collects every cell format in Styles. It then writes the fixed package
 * parts together with the finished styles. Last it streams the sheet through SheetXml, which
 * builds XML in a reused buffer and hands it to the zip writer in pieces of about kPieceSize. The
 * sheet holds a bold caption row, the records in the model's order with a bold row before each
 * group, and a footer row of summaries. Failures throw std::runtime_error naming the path, and a
 * progress callback may stop the export, making write return false.
 */
#include "gridxlsxexporter.h"

#include "dataset.h"
#include "gridcolumn.h"
#include "gridproxymodel.h"
#include "zipwriter.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr int kMaxCellText = 32767;  // the format's limits: characters of one cell,
constexpr int kMaxRows = 1048576;    // rows and columns of a sheet
constexpr int kMaxColumns = 16384;
constexpr int kDeflateLevel = 1;     // a sheet of 100,000 rows is some 150 MB of XML
constexpr int kProgressEvery = 4096;  // records
constexpr size_t kPieceSize = 1 << 20;  // bytes of XML handed to the zip writer at a time

// Every failure goes through here, so callers get one message holding the path and, on its own
// line, the reason.
[[noreturn]] void fail(const QString &path, const QString &reason)
{
    throw std::runtime_error(
        QStringLiteral("Excel dosyası yazılamadı: %1\n%2").arg(path, reason).toStdString());
}

[[noreturn]] void failOutOfRange(const QString &path)
{
    fail(path, QStringLiteral("Worksheet row or column index out of range."));
}

QString excelDateFormat(bool withTime)
{
    // The locale's short date pattern is lower-cased into the sheet's letters, and a two-digit
    // year is widened: "M/d/yy" becomes "m/d/yyyy", with " hh:mm:ss" added when withTime is set.
    QString f = QLocale().dateFormat(QLocale::ShortFormat).toLower();
    if (!f.contains(QStringLiteral("yyyy")))
        f.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return withTime ? f + QStringLiteral(" hh:mm:ss") : f;
}

// A text cut to what one cell holds, never between the halves of a surrogate pair.
QStringView cellText(QStringView text)
{
    if (text.size() <= kMaxCellText)
        return text;
    // A 40,000-unit text whose unit at index 32,766 is a high surrogate is cut to 32,766 units,
    // which drops the whole pair rather than half of it.
    const int cut = text.at(kMaxCellText - 1).isHighSurrogate() ? kMaxCellText - 1
                                                                : kMaxCellText;
    return text.left(cut);
}

// Cell formats: one per number format and weight, as the sheet's styles (cellXfs) number
// them. Index 0 is the plain default.
class Styles
{
public:
    // Equal pairs return the same index, so a style is declared once however many columns share
    // it. The first new pair gets 1 and each later one the next number.
    int index(const QString &numberFormat, bool bold)
    {
        if (numberFormat.isEmpty() && !bold)
            return 0;
        for (size_t i = 0; i < m_xfs.size(); ++i)
            if (m_xfs[i].first == numberFormat && m_xfs[i].second == bold)
                return int(i) + 1;
        m_xfs.emplace_back(numberFormat, bold);
        // Formats are kept apart from pairs, so a bold cell and a plain cell with the same format
        // share one numFmt entry.
        if (!numberFormat.isEmpty() && !m_formats.contains(numberFormat))
            m_formats << numberFormat;
        return int(m_xfs.size());
    }

    QByteArray xml() const
    {
        QByteArray x = QByteArrayLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">");
        if (!m_formats.isEmpty()) {
            x += "<numFmts count=\"" + QByteArray::number(m_formats.size()) + "\">";
            // Ids below 164 belong to the built-in number formats, so custom ones are numbered
            // from 164 in list order, and the cellXfs loop finds them again by that position.
            for (int i = 0; i < m_formats.size(); ++i)
                x += "<numFmt numFmtId=\"" + QByteArray::number(164 + i) + "\" formatCode=\""
                    + m_formats[i].toHtmlEscaped().toUtf8() + "\"/>";
            x += "</numFmts>";
        }
        // Font 1 is the bold one that the bold xfs point at; font 0 is the default.
        x += "<fonts count=\"2\">"
             "<font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
             "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
             "</fonts>"
             "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
             "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
             "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border>"
             "</borders><cellStyleXfs count=\"1\">"
             "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
        // The count adds one for the default xf at index 0, which keeps index()'s numbering from 1
        // valid.
        x += "<cellXfs count=\"" + QByteArray::number(qsizetype(m_xfs.size()) + 1) + "\">"
             "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
        for (const auto &[format, bold] : m_xfs) {
            // For example, the second listed format gets id 165. An empty format keeps built-in id
            // 0 (General) and sets no applyNumberFormat.
            const int id = format.isEmpty() ? 0 : 164 + int(m_formats.indexOf(format));
            x += "<xf numFmtId=\"" + QByteArray::number(id) + "\" fontId=\""
                + (bold ? "1" : "0") + "\" fillId=\"0\" borderId=\"0\" xfId=\"0\""
                + (id ? " applyNumberFormat=\"1\"" : "") + (bold ? " applyFont=\"1\"" : "")
                + "/>";
        }
        x += "</cellXfs><cellStyles count=\"1\">"
             "<cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
             "<dxfs count=\"0\"/><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\""
             " defaultPivotStyle=\"PivotStyleLight16\"/></styleSheet>";
        return x;
    }

private:
    std::vector<std::pair<QString, bool>> m_xfs;  // cellXfs 1..n
    QStringList m_formats;                        // numFmtId 164..
};

// The sheet's XML as it is made, handed to the zip writer a piece at a time. Cells are
// written by reference ("B7"); a row is opened by its first cell, so a row without one
// stays out, and cells leave out what they do not need (style 0, the number type).
class SheetXml
{
public:
    SheetXml(ZipWriter &zip, int columns) : m_zip(zip)
    {
        m_columnNames.reserve(size_t(columns));
        for (int c = 0; c < columns; ++c) {
            std::string name;
            // Column letters are built once so that each cell reference copies them. The numbering
            // is bijective base 26, where (n - 1) % 26 picks the last letter: index 0 gives "A",
            // 25 gives "Z" and 26 gives "AA".
            for (int n = c + 1; n > 0; n = (n - 1) / 26)
                name.insert(name.begin(), char('A' + (n - 1) % 26));
            m_columnNames.push_back(std::move(name));
        }
        // fresh sizes the buffer before the first raw call writes into it.
        fresh();
    }

    void raw(std::string_view s)
    {
        // room may first hand a full piece to the zip writer, so p is taken after it and no
        // pointer into m_piece is kept across calls.
        char *p = room(s.size());
        std::memcpy(p, s.data(), s.size());
        m_used += s.size();
    }

    int row() const { return m_row; }
    // Moves to the next row; false past the sheet's last.
    bool nextRow()
    {
        // A row opened by a cell is closed here. A row that got no cell was never opened, yet its
        // number is still used, so later rows keep their places.
        if (m_rowOpen)
            raw("</row>");
        m_rowOpen = false;
        // At row 1,048,576 no further row exists, and the caller must fail rather than write more.
        if (m_row == kMaxRows)
            return false;
        ++m_row;
        // The digits are kept once per row because every cell reference repeats them; 12 bytes
        // hold any int.
        m_rowDigits = size_t(std::to_chars(m_rowText, m_rowText + sizeof m_rowText, m_row).ptr
                             - m_rowText);
        return true;
    }
    void endRows()
    {
        if (m_rowOpen)
            raw("</row>");
        m_rowOpen = false;
    }

    void number(int column, double value, int style)
    {
        if (!std::isfinite(value)) {
            // No number: the cell says so, as a formula's would.
            open(column, style, " t=\"e\"><v>#NUM!</v></c>");
            return;
        }
        open(column, style, "><v>");
        char *p = room(32);
        // to_chars without a format writes the shortest text that reads back to the same double,
        // e.g. 0.1 as "0.1"; 32 bytes exceed its longest output.
        m_used += size_t(std::to_chars(p, p + 32, value).ptr - p);
        raw("</v></c>");
    }

    void integer(int column, qint64 value, int style)
    {
        open(column, style, "><v>");
        // 24 bytes hold the 20 characters of the most negative qint64.
        char *p = room(24);
        m_used += size_t(std::to_chars(p, p + 24, value).ptr - p);
        raw("</v></c>");
    }

    void boolean(int column, bool value)
    {
        // A boolean cell never carries a style.
        open(column, 0, value ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>");
    }

    void text(int column, QStringView text, int style)
    {
        // The cut comes before the empty check, so an over-long text still fits one cell.
        text = cellText(text);
        if (text.isEmpty()) {
            // No text is no cell; with a style, a blank one.
            if (style)
                open(column, style, "/>");
            return;
        }
        // Leading or trailing white space is kept only when asked.
        const auto space = [](QChar c) {
            return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
        };
        open(column, style,
             space(text.front()) || space(text.back())
                 ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                 : " t=\"inlineStr\"><is><t>");
        escaped(text);
        raw("</t></is></c>");
    }

    // Hands the rest to the zip writer.
    void finish()
    {
        endRows();
        // endRows comes before hand so that the closing tag of the last row goes out with the
        // final piece.
        hand();
    }

private:
    void fresh()
    {
        // The 4096 bytes beyond kPieceSize let writes run a little past a full piece before the
        // buffer must grow or be handed on.
        m_piece.resize(kPieceSize + 4096);
        m_used = 0;
    }

    void hand()
    {
        // The piece is trimmed to its used bytes and moved out. Assigning a new string gives the
        // moved-from member a known state before fresh sizes it again.
        m_piece.resize(m_used);
        m_zip.write(std::move(m_piece));
        m_piece = std::string();
        fresh();
    }

    // Space for n more bytes at the end of the piece.
    char *room(size_t n)
    {
        // This runs only when the request does not fit. A piece of at least kPieceSize is handed
        // on first, and a request still too big grows the buffer. For example, with 1,052,000 used
        // and 1,000 asked, the 1,052,672-byte piece is handed and the bytes go into a new one.
        if (m_used + n > m_piece.size()) {
            if (m_used >= kPieceSize)
                hand();
            if (m_used + n > m_piece.size())
                m_piece.resize(m_used + n);
        }
        return m_piece.data() + m_used;
    }

    void open(int column, int style, std::string_view rest)
    {
        // The row element is written by the row's first cell, so rows without cells never appear
        // in the XML.
        if (!m_rowOpen) {
            raw("<row r=\"");
            raw({m_rowText, m_rowDigits});
            raw("\">");
            m_rowOpen = true;
        }
        raw("<c r=\"");
        // column must be less than the column count given to the constructor, since it indexes the
        // prebuilt names.
        raw(m_columnNames[size_t(column)]);
        raw({m_rowText, m_rowDigits});
        raw("\"");
        // Style 0 is the default and is left out.
        if (style) {
            raw(" s=\"");
            char *p = room(12);
            m_used += size_t(std::to_chars(p, p + 12, style).ptr - p);
            raw("\"");
        }
        raw(rest);
    }

    // UTF-16 to UTF-8 with XML's escapes. What XML 1.0 may not hold (control characters but
    // tab and line feed, U+FFFE, U+FFFF) and the carriage return, which a reader would turn
    // into a line feed, go in the sheet's own "_xHHHH_" form; a lone surrogate becomes U+FFFD.
    void escaped(QStringView text)
    {
        const char16_t *s = text.utf16();
        const char16_t *const end = s + text.size();
        while (s < end) {
            // At most 7 bytes per UTF-16 unit ("_x001F_"); a pair takes 4 for 2.
            const size_t chunk = std::min<size_t>(size_t(end - s), 4096);
            // The worst case is reserved before the inner loop writes through a raw pointer: 4096
            // units reserve 28,672 bytes. Because room may hand the previous piece, start is taken
            // anew for each chunk.
            char *const start = room(chunk * 7);
            char *p = start;
            const char16_t *const stop = s + chunk;
            while (s < stop) {
                const char16_t c = *s++;
                if (c < 0x80) {
                    // Printable ASCII other than the markup characters is copied unchanged.
                    if (c >= 0x20 && c != u'&' && c != u'<' && c != u'>' && c != u'"') {
                        *p++ = char(c);
                        continue;
                    }
                    switch (c) {
                    case u'&': p = put(p, "&amp;"); break;
                    case u'<': p = put(p, "&lt;"); break;
                    case u'>': p = put(p, "&gt;"); break;
                    case u'"': p = put(p, "&quot;"); break;
                    case u'\t':
                    case u'\n': *p++ = char(c); break;
                    // Other control characters, carriage return included, take the hex form, e.g.
                    // '\r' becomes "_x000D_".
                    default: p = hexEscape(p, c); break;
                    }
                } else if (c < 0x800) {
                    *p++ = char(0xC0 | (c >> 6));
                    *p++ = char(0x80 | (c & 0x3F));
                } else if (QChar::isHighSurrogate(c) && s < end && QChar::isLowSurrogate(*s)) {
                    const char32_t u = QChar::surrogateToUcs4(c, *s++);
                    *p++ = char(0xF0 | (u >> 18));
                    *p++ = char(0x80 | ((u >> 12) & 0x3F));
                    *p++ = char(0x80 | ((u >> 6) & 0x3F));
                    *p++ = char(0x80 | (u & 0x3F));
                } else if (QChar::isSurrogate(c)) {
                    p = put(p, "\xEF\xBF\xBD");
                } else if (c >= 0xFFFE) {
                    p = hexEscape(p, c);
                } else {
                    *p++ = char(0xE0 | (c >> 12));
                    *p++ = char(0x80 | ((c >> 6) & 0x3F));
                    *p++ = char(0x80 | (c & 0x3F));
                }
            }
            m_used += size_t(p - start);
        }
    }

    template <size_t N>
    static char *put(char *p, const char (&s)[N])
    {
        // N - 1 leaves out the terminating NUL of the literal.
        std::memcpy(p, s, N - 1);
        return p + N - 1;
    }

    static char *hexEscape(char *p, char16_t c)
    {
        static const char hex[] = "0123456789ABCDEF";
        *p++ = '_';
        *p++ = 'x';
        // The output always has four upper-case hex digits, high nibble first: 0x1F gives
        // "_x001F_".
        for (int shift = 12; shift >= 0; shift -= 4)
            *p++ = hex[(c >> shift) & 0xF];
        *p++ = '_';
        return p;
    }

    ZipWriter &m_zip;
    std::vector<std::string> m_columnNames;
    std::string m_piece;
    size_t m_used = 0;
    int m_row = 0;  // 1-based; 0 before the first
    char m_rowText[12] = {};
    size_t m_rowDigits = 0;
    bool m_rowOpen = false;
};

QByteArray xmlPart(const char *body)
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n")
        + body;
}

void writePart(ZipWriter &zip, const QByteArray &name, const QByteArray &xml)
{
    // Each small part is one whole zip entry written in one go.
    zip.beginEntry(name);
    zip.write(xml.toStdString());
    zip.endEntry();
}

// The workbook's parts around its one sheet.
void writePackageParts(ZipWriter &zip, const QByteArray &styles)
{
    // The part names and relationship targets here must match the entry names written later, such
    // as "xl/worksheets/sheet1.xml" and "xl/styles.xml".
    writePart(zip, "[Content_Types].xml", xmlPart(
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
        "</Types>"));
    writePart(zip, "_rels/.rels", xmlPart(
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
        "2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"));
    writePart(zip, "xl/workbook.xml", xmlPart(
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<bookViews><workbookView xWindow=\"240\" yWindow=\"15\" windowWidth=\"16095\" "
        "windowHeight=\"9660\"/></bookViews>"
        "<sheets><sheet name=\"Sayfa1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
        "<calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>"));
    writePart(zip, "xl/_rels/workbook.xml.rels", xmlPart(
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
        "2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
        "2006/relationships/styles\" Target=\"styles.xml\"/></Relationships>"));
    writePart(zip, "xl/styles.xml", styles);
}

// A column's width in pixels as the sheet states it: characters of the default font's
// digit (7 pixels) plus its padding, in 1/256ths.
double sheetColumnWidth(int pixels)
{
    // For 100 pixels: 14.29 characters, 105 pixels with padding, and 15 characters after
    // truncation to 1/256ths. Widths are held between 2 and 120 characters.
    const double chars = std::clamp(pixels / 7.0, 2.0, 120.0);
    const int digits = int(chars * 7 + 0.5) + 5;
    return int(digits / 7.0 * 256.0) / 256.0;
}

}  // namespace

QString GridXlsxExporter::excelNumberFormat(const QString &displayFormat)
{
    if (displayFormat.isEmpty())
        return QString();
    QStringList sections;
    // Each ';'-separated section is converted on its own, keeping any text before and after its
    // picture.
    for (const QString &section : displayFormat.split(u';')) {
        // Grouping anywhere in the integer part means thousands separators; keep the count
        // of mandatory digits and the decimals as written.
        const int first = section.indexOf(QRegularExpression(QStringLiteral("[#0,.]")));
        // A section with no picture character passes through unchanged.
        if (first < 0) {
            sections << section;
            continue;
        }
        int last = first;
        // The picture ends at the first character outside the set: in "0.00 x" the picture is
        // "0.00" and " x" is kept after it.
        while (last < section.size() && QStringLiteral("#0,.").contains(section.at(last)))
            ++last;
        const QString picture = section.mid(first, last - first);
        const int point = picture.indexOf(u'.');
        const QString intPart = point < 0 ? picture : picture.left(point);
        const QString decPart = point < 0 ? QString() : picture.mid(point);
        QString out;
        // The count of zeros picks the result: intPart "#,###,000" has 3 zeros and becomes
        // "#,000", 4 or more zeros give "0,000", and none still keeps one, giving "#,##0".
        if (intPart.contains(u',')) {
            const int zeros = std::min<int>(4, std::max<int>(1, intPart.count(u'0')));
            out = QStringLiteral("#,###").left(5 - zeros) + QString(zeros, u'0');
            if (zeros == 4)
                out = QStringLiteral("0,000");
        } else {
            // A picture that starts at the point, e.g. ".00", gets a leading "0" and becomes
            // "0.00".
            out = intPart.isEmpty() ? QStringLiteral("0") : intPart;
        }
        sections << section.left(first) + out + decPart + section.mid(last);
    }
    return sections.join(u';');
}

bool GridXlsxExporter::write(const GridProxyModel &model, const QVector<GridColumn *> &columns,
                             const std::vector<ColumnOut> &shown, const QString &path,
                             const std::function<bool(qint64, qint64)> &progress)
{
    if (path.isEmpty())
        fail(path, QStringLiteral("Dosya adı boş."));
    // More shown columns than a sheet holds fail before any file is opened.
    if (shown.size() > size_t(kMaxColumns))
        failOutOfRange(path);
    const Dataset *ds = model.dataset();

    // Every style is known before the first cell: the styles go into the file first.
    Styles styles;
    // The bold plain style is asked for first, so it is always index 1; captions and group rows
    // use it.
    const int bold = styles.index(QString(), true);
    struct Out
    {
        const GridColumn *column;
        const Field *field;
        int style;
        // Empty marks a column without a field. It gives no cells, though its caption and width
        // are still written.
        enum class As { Empty, Integer, Number, Boolean, Text, Displayed } as;
    };
    std::vector<Out> outs;
    for (size_t i = 0; i < shown.size(); ++i) {
        const GridColumn *col = columns.at(shown[i].column);
        const Field *f = model.fieldOf(shown[i].column);
        Out o{col, f, 0, Out::As::Empty};
        if (f) {
            switch (f->DataType()) {
            case FieldType::Integer:
                o.as = Out::As::Integer;
                o.style = styles.index(excelNumberFormat(f->DisplayFormat()), false);
                break;
            case FieldType::LargeInt:
            // LargeInt goes through floatAt and is written as a double, the same way as Float and
            // Currency.
            case FieldType::Float:
            case FieldType::Currency:
                o.as = Out::As::Number;
                o.style = styles.index(excelNumberFormat(f->DisplayFormat()), false);
                break;
            case FieldType::Date:
            case FieldType::DateTime:
                o.as = Out::As::Number;
                // Date fields are written as numbers with a date style built from the locale's
                // pattern.
                o.style = styles.index(excelDateFormat(f->DataType() == FieldType::DateTime),
                                       false);
                break;
            case FieldType::Boolean: o.as = Out::As::Boolean; break;
            // A text column shows the field's text as it is (GridColumn::textAt): read it
            // in place; other texts as the column gives them.
            case FieldType::String:
            case FieldType::Memo: o.as = Out::As::Text; break;
            case FieldType::Blob: o.as = Out::As::Displayed; break;
            }
            // A picture column exports what its picture stands for.
            if (col->kind() == ColumnKind::ImageByValue)
                o.as = Out::As::Displayed;
        }
        outs.push_back(o);
    }

    // Footer summaries under their columns, when any column shows one.
    struct FooterCell
    {
        int column;
        double value;
        int style;
    };
    std::vector<FooterCell> footerCells;
    bool footer = false;
    // Summaries are looked up only when some shown column displays footer text; the loop stops at
    // the first such column.
    for (size_t i = 0; i < outs.size() && !footer; ++i)
        footer = !model.footerText(shown[i].column).isEmpty();
    if (footer) {
        const QVector<GridSummary> &summaries = model.summaries();
        for (size_t i = 0; i < outs.size(); ++i) {
            for (int s = 0; s < summaries.size(); ++s) {
                // The first summary whose column name matches the column's field name, ignoring
                // case, is taken, and the break skips any later match.
                if (summaries[s].columnName().compare(outs[i].column->fieldName(),
                                                      Qt::CaseInsensitive) != 0)
                    continue;
                const Field *f = ds ? ds->FindField(summaries[s].fieldName()) : nullptr;
                // A count is styled "0" so that it shows whole. Other kinds use the summary's own
                // picture, else the field's display picture, converted. An empty result leaves the
                // number General but still bold.
                QString format = summaries[s].kind() == SummaryKind::Count ? QStringLiteral("0")
                    : excelNumberFormat(!summaries[s].format().isEmpty() ? summaries[s].format()
                                        : f ? f->DisplayFormat() : QString());
                footerCells.push_back(
                    {int(i), model.summaryValue(s), styles.index(format, true)});
                break;
            }
        }
    }

    ZipWriter zip(path, kDeflateLevel);
    if (!zip.open())
        fail(path, zip.errorString());
    // The styles go into the file here, before the sheet, so every style index must already exist:
    // a style asked for after this point would name an xf the file lacks.
    writePackageParts(zip, styles.xml());

    zip.beginEntry("xl/worksheets/sheet1.xml");
    // SheetXml writes into this open entry until finish; endEntry must wait until then.
    SheetXml sheet(zip, int(outs.size()));
    sheet.raw("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
              "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
              "<sheetFormatPr defaultRowHeight=\"15\"/>");
    // Widths follow the order of shown, so sheet column i + 1 is shown[i].
    if (!outs.empty()) {
        sheet.raw("<cols>");
        for (size_t i = 0; i < shown.size(); ++i) {
            char width[32];
            // The width is written in its shortest form, such as "15" or "2.7109375".
            const char *end = std::to_chars(width, width + sizeof width,
                                            sheetColumnWidth(shown[i].pixelWidth)).ptr;
            const std::string n = std::to_string(i + 1);
            sheet.raw("<col min=\"" + n + "\" max=\"" + n + "\" width=\"");
            sheet.raw({width, size_t(end - width)});
            sheet.raw("\" customWidth=\"1\"/>");
        }
        sheet.raw("</cols>");
    }
    sheet.raw("<sheetData>");

    // Every new row goes through this lambda, so passing the sheet's last row throws instead of
    // quietly dropping data.
    const auto nextRow = [&] {
        if (!sheet.nextRow())
            failOutOfRange(path);
    };
    // Row 1 holds the column captions in bold.
    nextRow();
    for (size_t i = 0; i < outs.size(); ++i)
        sheet.text(int(i), outs[i].column->displayCaption(), bold);

    const auto writeRecord = [&](int record) {
        nextRow();
        for (size_t i = 0; i < outs.size(); ++i) {
            const Out &o = outs[i];
            // Null values and columns without a field write no cell, which leaves the cell empty
            // rather than 0 or blank text.
            if (o.as == Out::As::Empty || o.field->isNullAt(record))
                continue;
            const int c = int(i);
            switch (o.as) {
            case Out::As::Integer: sheet.integer(c, o.field->intAt(record), o.style); break;
            case Out::As::Number: sheet.number(c, o.field->floatAt(record), o.style); break;
            case Out::As::Boolean: sheet.boolean(c, o.field->intAt(record) != 0); break;
            case Out::As::Text: sheet.text(c, o.field->stringViewAt(record), 0); break;
            case Out::As::Displayed:
                sheet.text(c, o.column->textAt(*o.field, record), 0);
                break;
            case Out::As::Empty: break;
            }
        }
    };

    // With no dataset there are no records, and the sheet holds only the caption row and any
    // footer row.
    const int n = ds ? model.recordCount() : 0;
    // Every group expanded, whatever the grid shows collapsed.
    const bool grouped = ds && model.groupColumn() >= 0;
    const GridColumn *gc = grouped ? columns.at(model.groupColumn()) : nullptr;
    const Field *gf = grouped ? model.fieldOf(model.groupColumn()) : nullptr;
    QString lastGroup;
    for (int i = 0; i < n; ++i) {
        // Every 4096 records, never at record 0, the zip writer's state is checked and progress is
        // told the count done. With 10,000 records it hears 4096 and 8192, then 10,000 at the end.
        if (i % kProgressEvery == 0 && i > 0) {
            if (zip.failed())
                fail(path, zip.errorString());
            if (progress && !progress(i, n))
                return false;
        }
        // i is the position in the model's order, and recordAtIndex turns it into the dataset
        // record that the fields read.
        const int record = model.recordAtIndex(i);
        if (grouped) {
            // Without a field the group text is always empty, so only one group row is written,
            // before the first record.
            QString group = gf ? gc->textAt(*gf, record) : QString();
            // Consecutive records with equal group text share one group row: records A, A, B give
            // a row for A, two records, a row for B, then one record.
            if (i == 0 || group != lastGroup) {
                nextRow();
                sheet.text(0, gc->displayCaption() + QStringLiteral(" : ") + group, bold);
                lastGroup = std::move(group);
            }
        }
        writeRecord(record);
    }
    // This last call reports total of total even when nothing was written, and a false answer here
    // still makes write return false.
    if (progress && !progress(n, n))
        return false;

    if (footer) {
        // The footer row gets cells only under columns that have a matching summary.
        nextRow();
        for (const FooterCell &f : footerCells)
            sheet.number(f.column, f.value, f.style);
    }
    // The last record's row is closed before sheetData ends.
    sheet.endRows();
    sheet.raw("</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
              "header=\"0.3\" footer=\"0.3\"/></worksheet>");
    // finish hands the buffered remainder to the zip writer, which must happen before endEntry
    // closes the sheet's entry.
    sheet.finish();
    zip.endEntry();
    // commit is the last step that can fail, and write returns true only after it succeeds.
    if (!zip.commit())
        fail(path, zip.errorString());
    return true;
}
