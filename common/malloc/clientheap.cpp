#include "clientheap.h"

#include <malloc.h>

void ConfigureClientHeap()
{
#ifdef M_MMAP_MAX
    // A large list's frame, text and columns were fresh pages on every search, and the
    // kernel clearing them cost a third of the decode: glibc maps every block over 32 MiB
    // on its own and unmaps it when freed, and a worker thread's arena gives an emptied
    // heap back at once. One arena, with no separate mappings, keeps what a search freed
    // for the next; up to 256 MiB free at the top of the heap stays, more goes back to
    // the system. (A server in the same process, as in the demo, shares that arena.)
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}
