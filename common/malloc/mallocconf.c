/* jemalloc's settings, read when the program starts (see common/CMakeLists.txt). Blocks of
   8 MiB and more would otherwise go to an arena that gives them back to the kernel at once,
   so every large frame and list would again be fresh pages. */
const char *malloc_conf = "oversize_threshold:0";
