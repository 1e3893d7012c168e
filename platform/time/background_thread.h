// Detached threads of the platform's own (the output ring's flusher, the
// BIOS ticker), started with every signal blocked: the BBS's signals go to
// the program's thread, whose waits see them.
#pragma once

void background_thread_start(void (*run)(void *), void *arg);
