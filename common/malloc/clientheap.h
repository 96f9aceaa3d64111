#pragma once

// Allocator settings of the desktop client; call first thing in main(), before any thread
// starts.
void ConfigureClientHeap();
