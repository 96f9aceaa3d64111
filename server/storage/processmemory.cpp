#include "processmemory.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <cstdlib>  // defines __GLIBC__ where it applies
#include <cstdint>

#include <dlfcn.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

using Mallctl = int (*)(const char *, void *, size_t *, void *, size_t);

// jemalloc's control entry when the process allocates through it, else nullptr; looked up
// so that the storage library links the same with either allocator.
Mallctl mallctlEntry()
{
    static const Mallctl entry = reinterpret_cast<Mallctl>(::dlsym(RTLD_DEFAULT, "mallctl"));
    return entry;
}

} // namespace

void KeepFreedMemoryForAnswers()
{
#if defined(__GLIBC__)
    // Blocks up to 32 MiB come from the heap, and up to 256 MiB of free heap stays mapped.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
    // Guarded, so a process that makes a new application object (tests) starts it again.
    static QPointer<QTimer> check;
    if (check || !mallctlEntry() || !QCoreApplication::instance())
        return;
    check = new QTimer(QCoreApplication::instance());
    QObject::connect(check, &QTimer::timeout, [] { ReleaseFreedMemoryBeyond(kKeptFreeBytes); });
    check->start(60 * 1000);
}

qint64 ReleaseFreedMemoryBeyond(qint64 keepBytes)
{
    const Mallctl ctl = mallctlEntry();
    if (!ctl)
        return 0;
    // Statistics are a snapshot taken at each new epoch.
    uint64_t epoch = 1;
    size_t size = sizeof epoch;
    if (ctl("epoch", &epoch, &size, &epoch, size) != 0)
        return 0;
    // 4096 stands for every arena together (MALLCTL_ARENAS_ALL).
    size_t dirtyPages = 0, page = 0;
    size = sizeof dirtyPages;
    if (ctl("stats.arenas.4096.pdirty", &dirtyPages, &size, nullptr, 0) != 0)
        return 0;
    size = sizeof page;
    if (ctl("arenas.page", &page, &size, nullptr, 0) != 0)
        return 0;
    const qint64 dirty = qint64(dirtyPages) * qint64(page);
    if (dirty <= keepBytes || ctl("arena.4096.purge", nullptr, nullptr, nullptr, 0) != 0)
        return 0;
    return dirty;
}
