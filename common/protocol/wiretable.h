#pragma once

#include <QByteArray>

#include <memory>
#include <vector>

class Dataset;
class CborReader;
class CborWriter;

// Where the column arrays of an encoded table body lie, relative to the body's start:
// `data` is the "data" array's head, `starts` each column array's start and then the end
// of the last one. Empty when the body has no such array.
struct WireTableLayout
{
    qsizetype data = -1;
    std::vector<qsizetype> starts;
};

// A table or data packet on the wire: column definitions plus column-major arrays.
// The sending side wraps a Dataset; the receiving side keeps the encoded body (sharing the
// frame's bytes) and decodes it straight into a Dataset's columns when it is loaded.
class WireTable
{
public:
    using Layout = WireTableLayout;

    explicit WireTable(std::shared_ptr<const Dataset> rows);
    WireTable(const QByteArray &frame, qsizetype offset, qsizetype length, Layout layout = {});

    bool isEncoded() const { return !m_rows; }
    std::shared_ptr<const Dataset> rows() const { return m_rows; }

    // Writes the body map; an encoded table is decoded once and written again.
    void writeBody(CborWriter &writer) const;
    // Replaces target's fields and rows; throws ProtocolError on a malformed body.
    void loadInto(Dataset &target) const;

    static void writeDataset(CborWriter &writer, const Dataset &rows);
    // Reads one body map at the reader's position into target (BeginLoad ... EndLoad).
    // `bytesLeft` bounds what the announced counts may reserve. With the body's layout, a
    // large table is read by two threads, each taking a share of the columns.
    static void readDataset(
        CborReader &reader, Dataset &target, qsizetype bytesLeft, const Layout &layout = {});
    // Skips the body map at the reader's position exactly as CborReader::skip does (the
    // same checks, the same errors) and notes its layout.
    static Layout skipBody(CborReader &reader);

private:
    std::shared_ptr<const Dataset> m_rows;
    QByteArray m_frame;
    qsizetype m_offset = 0;
    qsizetype m_length = 0;
    Layout m_layout;
};
