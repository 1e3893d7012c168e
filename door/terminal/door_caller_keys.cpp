// The caller's keys: the bytes of the line through the caller key decoder,
// one key looked ahead so that a wait can ask whether a whole one is there.
#include "door/comm/comm.h"
#include "door/startup/door_info.h"
#include "door/terminal/door_input.h"
#include "platform/idle/multitasker.h"
#include "platform/serial/caller_keys.h"
#include "platform/time/bios_tick.h"

namespace {

struct CallerInput {
  CallerKeys keys;
  int ready = CALLER_KEY_NONE;  // the next key, taken from the decoder
};

CallerInput input;

}  // namespace

int door_caller_key_ready() {
  if (door_info.baud_rate == 0) return 0;
  uint64_t now = 0;
  while (input.ready == CALLER_KEY_NONE) {
    now = bios_clock_ms();
    // Everything the line holds goes in before a key is taken, so a sequence
    // that came whole is never cut by the clock, however late it is read.
    bool took = false;
    while (caller_key_room(&input.keys) && comm_char_ready() != 0) {
      caller_key_push(&input.keys, static_cast<uint8_t>(comm_getc()), now);
      took = true;
    }
    input.ready = caller_key_next(&input.keys, now);
    if (input.ready == CALLER_KEY_NONE && !took) break;
  }
  if (input.ready != CALLER_KEY_NONE) return 1;
  // A lone ESC or part of a sequence: the wait wakes when it counts as it is.
  const int wait = caller_key_wait_ms(&input.keys, now);
  if (wait >= 0) host_idle_wake_within(wait);
  return 0;
}

int door_caller_key() {
  if (door_caller_key_ready() == 0) return CALLER_KEY_NONE;
  const int key = input.ready;
  input.ready = CALLER_KEY_NONE;
  return key;
}

void door_caller_purge() {
  comm_purge();
  caller_key_clear(&input.keys);
  input.ready = CALLER_KEY_NONE;
}
