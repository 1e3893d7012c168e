// The keys a caller types, from the bytes the door receives (code page 437,
// after the line's telnet and UTF-8 codecs): a cursor, function or editing
// key's escape sequence (ESC [ ..., ESC O ..., as the console's key decoder
// reads them) is one key, DEL is Backspace, every other byte is itself. A
// lone ESC is the Escape key once no byte has followed it for
// CALLER_KEY_WAIT_MS; a sequence left unfinished that long, or longer than
// CALLER_KEY_HELD bytes, is no key at all. ESC followed by any byte that
// starts no sequence is Escape, then that byte.
//
// A pure function of the bytes and the times they were taken: the reader
// pushes every byte it has, then takes keys, and when none comes while bytes
// are held waits at most caller_key_wait_ms before asking again.
#pragma once

#include <cstddef>
#include <cstdint>

// No key: nothing held, or the held bytes wait for the rest of a sequence.
inline constexpr int CALLER_KEY_NONE = -1;

// How long the bytes of one key may lie apart.
inline constexpr uint64_t CALLER_KEY_WAIT_MS = 100;

// The most bytes held: the longest sequence taken, and the reader's batch.
inline constexpr size_t CALLER_KEY_HELD = 32;

struct CallerKeys {
  uint8_t held[CALLER_KEY_HELD];
  uint8_t length;
  uint64_t last_ms;  // when the last held byte was pushed
};

// True while another byte fits.
bool caller_key_room(const CallerKeys *keys);

// Holds one received byte taken at `now_ms`; a byte beyond the room is lost
// (ask caller_key_room first).
void caller_key_push(CallerKeys *keys, uint8_t byte, uint64_t now_ms);

// The next key at `now_ms`: a character 0-255 (8 for DEL, 27 for Escape),
// 256 + scan code for a cursor, function or editing key (the KEY_ names of
// bios_key_names.h), or CALLER_KEY_NONE.
int caller_key_next(CallerKeys *keys, uint64_t now_ms);

// When caller_key_next gave no key: the milliseconds from `now_ms` until
// the held bytes count as they are (0: now); -1 when nothing is held.
int caller_key_wait_ms(const CallerKeys *keys, uint64_t now_ms);

// Forgets every held byte.
void caller_key_clear(CallerKeys *keys);
