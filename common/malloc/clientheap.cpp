#include "clientheap.h"

#include <malloc.h>

void ConfigureClientHeap()
{
#ifdef M_MMAP_MAX
    // glibc maps every block over 32 MiB on its own and unmaps it when freed, and each
    // thread's arena lets go of an emptied heap: a large list's frame, text and columns
    // were fresh pages on every search, the kernel clearing them took a third of the
    // decode. One arena with no separate mappings keeps freed blocks for the next answer;
    // up to 256 MiB free at the top of the heap stays, more goes back to the system.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}
