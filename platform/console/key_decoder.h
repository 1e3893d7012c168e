// The decoder from the bytes a terminal sends for its keys (xterm, VT220,
// rxvt and the Linux console; Alt+key as ESC key; UTF-8 text, strictly: what
// is malformed is no key) to BIOS keys: scan code in the high byte, ASCII
// code (0 for extended keys) in the low.
#pragma once

#include <cstddef>
#include <cstdint>

enum : int {
  KEY_NEED_MORE = 0,  // the bytes so far begin a longer sequence
  KEY_DECODED = 1,    // *key holds a key made of the first *used bytes
  KEY_SKIPPED = 2,    // the first *used bytes are no key (unknown sequence)
};

// Decodes the first key in bytes[0, n). `at_end` says no more bytes follow
// soon: a lone ESC is then the Escape key, and an unfinished sequence gives
// up its ESC as Escape.
int key_decode(const uint8_t *bytes, size_t n, bool at_end, uint16_t *key, size_t *used);
