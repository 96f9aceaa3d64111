#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>

// Writes a zip archive (minizip) whose entries are streamed in pieces and deflated at the
// given level. Deflating runs on a thread of the writer's own, so the caller makes the next
// piece meanwhile; a few pieces wait at most. The file appears complete on commit() or not
// at all (QSaveFile): destroyed before, the writer leaves neither the file nor a temporary
// one, and an old file of that name stays as it was.
class ZipWriter
{
public:
    ZipWriter(const QString &path, int level);
    ~ZipWriter();
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

    // False with errorString() when the file cannot be created.
    bool open();
    void beginEntry(const QByteArray &name);
    void write(std::string piece);
    void endEntry();
    // A failure so far; after one, what is queued is dropped and commit() reports it.
    bool failed() const;
    // Waits for the queued pieces, finishes the archive and puts the file in place.
    bool commit();
    QString errorString() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
