// The caller's keys: escape sequences read by the console's key decoder,
// with a line's own rules for a lone, an unfinished and an unknown one.
#include "platform/serial/caller_keys.h"

#include <cstring>

#include "platform/console/bios_key_names.h"
#include "platform/console/key_decoder.h"

namespace {

constexpr uint8_t ESC = 0x1B;
constexpr uint8_t DEL = 0x7F;

void drop(CallerKeys *keys, size_t n) {
  std::memmove(keys->held, keys->held + n, keys->length - n);
  keys->length = static_cast<uint8_t>(keys->length - n);
}

// The held bytes count as they are: nothing followed them in time, or a
// sequence has grown as long as any is taken.
bool given_up(const CallerKeys *keys, uint64_t now_ms) {
  return keys->length == CALLER_KEY_HELD || now_ms - keys->last_ms >= CALLER_KEY_WAIT_MS;
}

// Only CSI and SS3 are keys. Alt+key terminals send ESC and the key, which
// stay Escape and the key, as a caller's ESC has always been.
bool starts_sequence(uint8_t second) { return second == '[' || second == 'O'; }

}  // namespace

bool caller_key_room(const CallerKeys *keys) { return keys->length < CALLER_KEY_HELD; }

void caller_key_push(CallerKeys *keys, uint8_t byte, uint64_t now_ms) {
  if (!caller_key_room(keys)) return;
  keys->held[keys->length++] = byte;
  keys->last_ms = now_ms;
}

int caller_key_next(CallerKeys *keys, uint64_t now_ms) {
  while (keys->length > 0) {
    const uint8_t first = keys->held[0];
    if (first != ESC) {
      drop(keys, 1);
      if (first == DEL) return KEY_BACKSPACE;  // xterm's, PuTTY's, telnet's Backspace
      return first;
    }
    const bool late = given_up(keys, now_ms);
    if (keys->length == 1 || !starts_sequence(keys->held[1])) {
      if (keys->length == 1 && !late) return CALLER_KEY_NONE;
      drop(keys, 1);
      return KEY_ESCAPE;
    }
    uint16_t word = 0;
    size_t used = 0;
    const int result = key_decode(keys->held, keys->length, false, &word, &used);
    if (result == KEY_NEED_MORE) {
      if (!late) return CALLER_KEY_NONE;
      keys->length = 0;  // never finished: neither a key nor text
      continue;
    }
    drop(keys, used);  // an unknown sequence is dropped whole
    if (result == KEY_DECODED) return bios_key_code(word);
  }
  return CALLER_KEY_NONE;
}

int caller_key_wait_ms(const CallerKeys *keys, uint64_t now_ms) {
  if (keys->length == 0) return -1;
  if (given_up(keys, now_ms)) return 0;
  return static_cast<int>(CALLER_KEY_WAIT_MS - (now_ms - keys->last_ms));
}

void caller_key_clear(CallerKeys *keys) { keys->length = 0; }
