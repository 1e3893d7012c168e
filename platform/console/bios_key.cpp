// The BIOS type-ahead buffer, filled from the console's key sequences.
#include "platform/console/bios_key.h"

#include <cstring>

#include "platform/console/console.h"
#include "platform/console/key_decoder.h"
#include "platform/host/host.h"
#include "platform/time/bios_tick.h"

namespace {

constexpr int BUFFER_KEYS = 16;  // one slot stays free, as in the BIOS: 15 keys

struct Keyboard {
  uint16_t keys[BUFFER_KEYS] = {};
  int head = 0;
  int tail = 0;
  uint8_t pending[64] = {};  // bytes read from the terminal, not yet keys
  size_t pending_length = 0;
  uint64_t pending_since = 0;  // when the last bytes arrived
};

Keyboard keyboard;

bool buffer_full() { return (keyboard.tail + 1) % BUFFER_KEYS == keyboard.head; }
bool buffer_empty() { return keyboard.head == keyboard.tail; }

void buffer_put(uint16_t key) {
  keyboard.keys[keyboard.tail] = key;
  keyboard.tail = (keyboard.tail + 1) % BUFFER_KEYS;
}

// Reads what the terminal has sent and turns it into keys while the buffer
// has room; bytes beyond that wait in the terminal, so nothing is lost.
void pump() {
  Keyboard &k = keyboard;
  if (k.pending_length < sizeof k.pending) {
    const size_t n =
        console_read(k.pending + k.pending_length, sizeof k.pending - k.pending_length);
    if (n > 0) {
      k.pending_length += n;
      k.pending_since = host_monotonic_ms();
    }
  }
  while (k.pending_length > 0 && !buffer_full()) {
    const bool at_end = k.pending_length == sizeof k.pending ||
                        host_monotonic_ms() - k.pending_since >= KEYBOARD_ESCAPE_WAIT_MS;
    uint16_t key = 0;
    size_t used = 0;
    const int result = key_decode(k.pending, k.pending_length, at_end, &key, &used);
    if (result == KEY_NEED_MORE) break;
    if (result == KEY_DECODED) buffer_put(key);
    std::memmove(k.pending, k.pending + used, k.pending_length - used);
    k.pending_length -= used;
  }
}

}  // namespace

bool bios_key_check(uint16_t *key) {
  pump();
  if (buffer_empty()) return false;
  if (key) *key = keyboard.keys[keyboard.head];
  return true;
}

uint16_t bios_key_read() {
  for (;;) {
    pump();
    if (!buffer_empty()) {
      const uint16_t key = keyboard.keys[keyboard.head];
      keyboard.head = (keyboard.head + 1) % BUFFER_KEYS;
      return key;
    }
    bios_before_wait();
    console_wait_input(bios_keyboard_timeout_ms(), true);
  }
}

bool bios_key_stuff(uint16_t key) {
  if (buffer_full()) return false;
  buffer_put(key);
  return true;
}

int bios_keyboard_timeout_ms() {
  if (keyboard.pending_length == 0) return -1;
  const uint64_t waited = host_monotonic_ms() - keyboard.pending_since;
  return waited >= KEYBOARD_ESCAPE_WAIT_MS ? 0 : static_cast<int>(KEYBOARD_ESCAPE_WAIT_MS - waited);
}

bool bios_keyboard_pump(bool *took) {
  const auto tail = keyboard.tail;
  pump();
  if (took) *took = keyboard.tail != tail;
  return !buffer_full() && keyboard.pending_length < sizeof keyboard.pending;
}
