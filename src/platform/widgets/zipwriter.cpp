/*
 * Writes a zip archive through minizip into a QSaveFile, with a queue between the caller and a
 * deflating thread. open() creates the file, minizip's handle and the thread. beginEntry, write
 * and endEntry queue items that run() replays in order as minizip calls, and push() blocks while
 * kMaxQueued data pieces wait. The first failure, from either side, is kept under the mutex and
 * makes the thread skip the rest. commit() joins the thread and then closes and commits the file,
 * while the destructor discards everything.
 */
#include "zipwriter.h"

#include <QDateTime>
#include <QSaveFile>

#include <zip.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// Bounds memory: with 4 pieces waiting, the fifth write() blocks until run() takes one.
constexpr size_t kMaxQueued = 4;  // pieces waiting for the deflating thread

// minizip's file functions on the open QSaveFile (passed as the stream).
voidpf zipOpenFile(voidpf opaque, const void *, int)
{
    // minizip hands the stream returned here to the other callbacks, and it is the QSaveFile given
    // as opaque in open(). That file is already open, so the name and mode are ignored.
    return opaque;
}

uLong zipReadFile(voidpf, voidpf, void *, uLong)
{
    return 0;
}

uLong zipWriteFile(voidpf, voidpf stream, const void *buf, uLong size)
{
    const qint64 n = static_cast<QSaveFile *>(stream)->write(static_cast<const char *>(buf),
                                                              qint64(size));
    // A failed write becomes 0 bytes, which minizip takes as a short write and so as an error.
    return n < 0 ? 0 : uLong(n);
}

ZPOS64_T zipTellFile(voidpf, voidpf stream)
{
    return ZPOS64_T(static_cast<QSaveFile *>(stream)->pos());
}

long zipSeekFile(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto *f = static_cast<QSaveFile *>(stream);
    qint64 to = qint64(offset);
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        to += f->pos();
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        to += f->size();
    return f->seek(to) ? 0 : -1;
}

int zipCloseFile(voidpf, voidpf)
{
    return 0;  // the owner commits or discards the file
}

int zipFileError(voidpf, voidpf stream)
{
    return static_cast<QSaveFile *>(stream)->error() == QFileDevice::NoError ? 0 : -1;
}

}  // namespace

struct ZipWriter::Private
{
    struct Item
    {
        enum class Kind { Begin, Data, End, Stop } kind;
        std::string data;  // the entry's name for Begin
    };

    QSaveFile file;
    int level;
    zip_fileinfo info = {};
    zipFile zip = nullptr;
    std::thread thread;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Item> queue;  // guarded by mutex
    size_t pieces = 0;       // Data items in the queue
    bool failed = false;
    QString error;

    Private(const QString &path, int level) : file(path), level(level) {}

    void push(Item item)
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (item.kind == Item::Kind::Data) {
            // Only Data waits, either for room below kMaxQueued or for a failure; after a failure
            // the piece is dropped without being queued.
            changed.wait(lock, [this] { return pieces < kMaxQueued || failed; });
            if (failed)
                return;
            ++pieces;
        }
        queue.push_back(std::move(item));
        changed.notify_all();
    }

    void fail(const QString &reason)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (failed)
            return;
        failed = true;
        error = reason;
        changed.notify_all();
    }

    QString reason(const char *what) const
    {
        // When a minizip call fails after an I/O error, the file's error text is reported;
        // otherwise the bare word given is used.
        return file.error() != QFileDevice::NoError ? file.errorString()
                                                    : QString::fromLatin1(what);
    }

    // The deflating thread: takes the items in order until Stop.
    void run()
    {
        for (;;) {
            Item item;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [this] { return !queue.empty(); });
                item = std::move(queue.front());
                queue.pop_front();
                if (item.kind == Item::Kind::Data)
                    --pieces;
                // Wakes a writer blocked in push(), since a Data item has freed a place.
                changed.notify_all();
                // Stop ends the loop even after a failure, so stop() can always join.
                if (item.kind == Item::Kind::Stop)
                    return;
                // After a failure, items are still taken off so that the queue drains and push()
                // never waits on them, but minizip is not called.
                if (failed)
                    continue;
            }
            int rc = ZIP_OK;
            switch (item.kind) {
            case Item::Kind::Begin:
                // Deflates at the writer's level with negative window bits and memory level 8, no
                // password, zip64 off, and the time stamp set in open().
                rc = zipOpenNewFileInZip4_64(zip, item.data.c_str(), &info, nullptr, 0, nullptr,
                                             0, nullptr, Z_DEFLATED, level, 0, -MAX_WBITS, 8,
                                             Z_DEFAULT_STRATEGY, nullptr, 0, 0, 0, 0);
                break;
            case Item::Kind::Data:
                rc = zipWriteInFileInZip(zip, item.data.data(), unsigned(item.data.size()));
                break;
            case Item::Kind::End: rc = zipCloseFileInZip(zip); break;
            case Item::Kind::Stop: break;
            }
            if (rc != ZIP_OK)
                fail(reason("zip"));
        }
    }

    void stop()
    {
        // There is no thread to join when open() failed or never ran, or when stop() already
        // joined it.
        if (!thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back({Item::Kind::Stop, {}});
            changed.notify_all();
        }
        thread.join();
    }
};

ZipWriter::ZipWriter(const QString &path, int level) : d(std::make_unique<Private>(path, level))
{
}

ZipWriter::~ZipWriter()
{
    {
        // Drop what waits: nothing of it is kept.
        std::lock_guard<std::mutex> lock(d->mutex);
        // Marking the failure wakes any push() waiting for room and makes run() skip whatever
        // arrives before Stop.
        d->failed = true;
        d->queue.clear();
        d->pieces = 0;
        d->changed.notify_all();
    }
    d->stop();
    if (d->zip)
        zipClose(d->zip, nullptr);  // frees minizip's state; the file is discarded below
    d->file.cancelWriting();
}

bool ZipWriter::open()
{
    if (!d->file.open(QIODevice::WriteOnly)) {
        d->error = d->file.errorString();
        d->failed = true;
        return false;
    }
    const QDateTime now = QDateTime::currentDateTime();
    // minizip counts months from 0, so Qt's 1 to 12 become 0 to 11; the year is kept whole.
    d->info.tmz_date = {uInt(now.time().second()), uInt(now.time().minute()),
                        uInt(now.time().hour()),   uInt(now.date().day()),
                        uInt(now.date().month() - 1), uInt(now.date().year())};
    zlib_filefunc64_def io = {zipOpenFile,  zipReadFile,  zipWriteFile, zipTellFile,
                              zipSeekFile, zipCloseFile, zipFileError, &d->file};
    d->zip = zipOpen2_64(nullptr, APPEND_STATUS_CREATE, nullptr, &io);
    if (!d->zip) {
        d->error = d->reason("zip");
        d->failed = true;
        return false;
    }
    // The thread gets the raw Private pointer, which stays valid until the destructor's stop()
    // joins it.
    d->thread = std::thread([p = d.get()] { p->run(); });
    return true;
}

void ZipWriter::beginEntry(const QByteArray &name)
{
    d->push({Private::Item::Kind::Begin, name.toStdString()});
}

void ZipWriter::write(std::string piece)
{
    if (!piece.empty())
        d->push({Private::Item::Kind::Data, std::move(piece)});
}

void ZipWriter::endEntry()
{
    d->push({Private::Item::Kind::End, {}});
}

bool ZipWriter::failed() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->failed;
}

bool ZipWriter::commit()
{
    d->stop();
    // Checked after the join, so failures from the last items are seen.
    if (failed())
        return false;
    const int closed = zipClose(d->zip, nullptr);
    // Cleared so that the destructor does not close the handle a second time.
    d->zip = nullptr;
    if (closed != ZIP_OK) {
        d->error = d->reason("zip");
        d->failed = true;
        return false;
    }
    if (!d->file.commit()) {
        d->error = d->file.errorString();
        d->failed = true;
        return false;
    }
    return true;
}

QString ZipWriter::errorString() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->error;
}
