/*
 * Allocates blocks aligned to 2 MiB and asks the kernel to back their whole 2 MiB pages with huge
 * pages.
 */
#include "largebuffer.h"

#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace LargeBuffer {

namespace {

constexpr quintptr kHuge = 2 * 1024 * 1024;

} // namespace

void adviseHugePages(char *data, qsizetype size)
{
#ifdef MADV_HUGEPAGE
    if (size < qsizetype(2 * kHuge))
        return;
    // begin rounds up and end rounds down to 2 MiB: data at 0x1000 with size 5 MiB gives 0x200000
    // to 0x400000, a single huge page.
    const quintptr begin = (quintptr(data) + kHuge - 1) & ~(kHuge - 1);
    const quintptr end = (quintptr(data) + quintptr(size)) & ~(kHuge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

void *allocateAligned(size_t bytes)
{
    void *block = nullptr;
    if (::posix_memalign(&block, kHuge, bytes) != 0)
        throw std::bad_alloc();
    adviseHugePages(static_cast<char *>(block), qsizetype(bytes));
    return block;
}

void releaseAligned(void *block)
{
    std::free(block);
}

} // namespace LargeBuffer
