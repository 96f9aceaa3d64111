#pragma once

#include <QtGlobal>

#include <cstddef>

namespace LargeBuffer {

// Asks the kernel to back the whole 2 MiB pages inside [data, data + size) with huge pages.
// Filling a fresh 50 MiB frame otherwise costs one page fault per 4 KiB, which costs more
// than encoding the data. No effect on small buffers or where unsupported.
void adviseHugePages(char *data, qsizetype size);

// Blocks of at least this size start on a huge page boundary and are advised as above.
inline constexpr size_t kAlignedBytes = 4 * 1024 * 1024;
// `bytes` (at least kAlignedBytes) on a huge page boundary; throws std::bad_alloc.
void *allocateAligned(size_t bytes);
void releaseAligned(void *block);

} // namespace LargeBuffer
