// The caller key decoder on any bytes at any times, read as the door reads
// it (every byte pushed, then the keys taken, a wake when the held bytes'
// wait is over): every key is a character but DEL, or an extended key;
// nothing is held past its wait; and the keys of one moment's bytes are the
// same whole and in two parts cut at every byte. The first input byte seeds
// the times; the rest is the stream.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/serial/caller_keys.h"

namespace {

using Keys = std::vector<int>;

// Streams past this are cut at seeded places only: every cut of a longer
// one adds time, not cases.
constexpr size_t EVERY_CUT = 512;

void check_key(int key) {
  const bool character = key >= 0 && key <= 255 && key != 0x7F;
  const bool extended = key >= 256 && key <= 511;
  if (!character && !extended) std::abort();
}

void check_held(const CallerKeys &k, uint64_t now) {
  if (k.length > CALLER_KEY_HELD) std::abort();
  const int wait = caller_key_wait_ms(&k, now);
  if (wait < -1 || wait > static_cast<int>(CALLER_KEY_WAIT_MS)) std::abort();
  if ((wait == -1) != (k.length == 0)) std::abort();
}

// Pushes what fits and takes keys until `n` bytes are all in and no key comes.
void feed(CallerKeys *k, const uint8_t *bytes, size_t n, uint64_t now, Keys *out) {
  size_t at = 0;
  for (int rounds = 0;; ++rounds) {
    if (rounds > 4 * static_cast<int>(n) + 64) std::abort();  // no progress
    while (at < n && caller_key_room(k)) caller_key_push(k, bytes[at++], now);
    const int key = caller_key_next(k, now);
    check_held(*k, now);
    if (key != CALLER_KEY_NONE) {
      check_key(key);
      out->push_back(key);
    } else if (at == n) {
      return;
    }
  }
}

// The held bytes' wait runs out: afterwards nothing may be held.
void wake(CallerKeys *k, uint64_t *now, Keys *out) {
  const int wait = caller_key_wait_ms(k, *now);
  if (wait < 0) return;
  *now += static_cast<uint64_t>(wait);
  feed(k, nullptr, 0, *now, out);
  if (k->length != 0) std::abort();
}

Keys at_one_moment(const uint8_t *bytes, size_t n, size_t cut) {
  CallerKeys k{};
  Keys out;
  uint64_t now = 1000;
  feed(&k, bytes, cut, now, &out);
  feed(&k, bytes + cut, n - cut, now, &out);
  wake(&k, &now, &out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  uint32_t seed = data[0];
  const uint8_t *stream = data + 1;
  const size_t n = size - 1;

  // Bytes at random gaps, some within a key's wait and some past it.
  CallerKeys k{};
  Keys timed;
  uint64_t now = 0;
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    const uint64_t gap = (seed >> 16) % (2 * CALLER_KEY_WAIT_MS + 1);
    const int wait = caller_key_wait_ms(&k, now);
    if (wait >= 0 && static_cast<uint64_t>(wait) < gap) {
      uint64_t woke = now;
      wake(&k, &woke, &timed);
    }
    now += gap;
    feed(&k, stream + i, 1, now, &timed);
  }
  wake(&k, &now, &timed);

  // One moment: whole and cut.
  const Keys whole = at_one_moment(stream, n, n);
  if (n <= EVERY_CUT) {
    for (size_t cut = 0; cut < n; ++cut) {
      if (at_one_moment(stream, n, cut) != whole) std::abort();
    }
  } else {
    for (int i = 0; i < 64; ++i) {
      seed = seed * 1103515245u + 12345u;
      if (at_one_moment(stream, n, (seed >> 8) % n) != whole) std::abort();
    }
  }
  return 0;
}
