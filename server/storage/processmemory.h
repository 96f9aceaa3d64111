#pragma once

#include <QtGlobal>

// Answers are built in fresh buffers of a few megabytes each. By default the C library
// hands such memory back to the system after every answer and the next answer pays a page
// fault per page to get it again; a serving process keeps it instead. Under jemalloc
// (telvin_malloc) nothing freed goes back by itself, so this also starts a check, once a
// minute on the application's event loop, that gives back what exceeds kKeptFreeBytes;
// call it from the main thread.
void KeepFreedMemoryForAnswers();

// What a serving process keeps of freed memory: a few of the largest answers at once.
constexpr qint64 kKeptFreeBytes = qint64(512) * 1024 * 1024;

// When jemalloc holds more than `keepBytes` of freed pages, hands all of them back to the
// system and returns how many bytes that was; 0 when under the bound or not on jemalloc.
qint64 ReleaseFreedMemoryBeyond(qint64 keepBytes);
