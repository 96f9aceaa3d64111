/* jemalloc's settings, read when the program starts (see common/CMakeLists.txt).
   A large answer's columns, text and frame were fresh pages on every search, and mapping
   and clearing them was a large part of its time. So what an answer frees stays mapped for
   the next one:
   - oversize_threshold:0: blocks of 8 MiB and more would otherwise go to an arena that
     gives them back to the kernel at once;
   - narenas:1: with an arena per thread, the next search, served by another thread, could
     not reuse what the last one freed (small blocks still come from per-thread caches);
   - dirty_decay_ms:-1: freed pages are not handed back, even in part, after a while;
     KeepFreedMemoryForAnswers() gives them back once more than 512 MiB is kept. */
const char *malloc_conf = "oversize_threshold:0,narenas:1,dirty_decay_ms:-1";
