#pragma once

#include <QByteArray>

#include <memory>
#include <mutex>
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
// frame's bytes) and decodes it straight into a Dataset's columns: an answer as the frame
// is read (decode()), a request when it is loaded.
class WireTable
{
public:
    using Layout = WireTableLayout;

    explicit WireTable(std::shared_ptr<const Dataset> rows);
    WireTable(const QByteArray &frame, qsizetype offset, qsizetype length, Layout layout = {});
    WireTable(const WireTable &) = delete;
    WireTable &operator=(const WireTable &) = delete;

    // Reads the body map at the reader's position, which runs over `frame` from its start,
    // and decodes its cells at once: a large table by two threads, the second skipping to
    // the middle while the first decodes, so no pass over the cells only finds where they
    // lie. A body whose cells are wrong is kept encoded, to fail where it is loaded, as one
    // decoded on loading does; one that cannot even be skipped throws here.
    static std::shared_ptr<WireTable> decode(CborReader &reader, const QByteArray &frame);

    bool isEncoded() const { return !m_rows; }
    std::shared_ptr<const Dataset> rows() const { return m_rows; }

    // Writes the body map; an encoded table is decoded once and written again.
    void writeBody(CborWriter &writer) const;
    // Replaces target's fields and rows; throws ProtocolError on a malformed body. The
    // first load of a table decoded with its frame takes its rows; later ones decode again.
    void loadInto(Dataset &target) const;

    static void writeDataset(CborWriter &writer, const Dataset &rows);
    // Reads one body map at the reader's position into target (BeginLoad ... EndLoad).
    // `bytesLeft` bounds what the announced counts may reserve. With the body's layout, a
    // large table is read by two threads, each taking a share of the columns. With `found`,
    // the layout is noted there as the cells are read (offsets from the reader's start).
    static void readDataset(CborReader &reader, Dataset &target, qsizetype bytesLeft,
        const Layout &layout = {}, Layout *found = nullptr);
    // Skips the body map at the reader's position exactly as CborReader::skip does (the
    // same checks, the same errors) and notes its layout.
    static Layout skipBody(CborReader &reader);

private:
    std::shared_ptr<const Dataset> m_rows;
    QByteArray m_frame;
    qsizetype m_offset = 0;
    qsizetype m_length = 0;
    Layout m_layout;
    mutable std::mutex m_decodedMutex;
    mutable std::shared_ptr<Dataset> m_decoded; // decoded with the frame, not yet loaded
};
