// The key decoder on any byte stream, whole and in pieces: every decode
// consumes at least one byte and no more than it was given, and the keys are
// the same however the stream is cut (the pieces come from the input).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/console/key_decoder.h"

namespace {

struct Decoded {
  int result;
  uint16_t key;
  bool operator==(const Decoded &) const = default;
};

// Decodes what `buffer` holds, keeping an unfinished sequence unless `at_end`.
void drain(std::vector<uint8_t> *buffer, bool at_end, std::vector<Decoded> *keys) {
  while (!buffer->empty()) {
    uint16_t key = 0;
    size_t used = 0;
    int r = key_decode(buffer->data(), buffer->size(), at_end, &key, &used);
    if (r == KEY_NEED_MORE) {
      if (at_end) std::abort();  // at the end every byte must go
      return;
    }
    if (used == 0 || used > buffer->size()) std::abort();
    keys->push_back({r, r == KEY_DECODED ? key : uint16_t{0}});
    buffer->erase(buffer->begin(), buffer->begin() + static_cast<long>(used));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  // The first byte seeds the cuts; the rest is the stream.
  unsigned seed = data[0];
  const uint8_t *stream = data + 1;
  size_t n = size - 1;

  std::vector<Decoded> whole;
  std::vector<uint8_t> all(stream, stream + n);
  drain(&all, true, &whole);

  std::vector<Decoded> pieces;
  std::vector<uint8_t> buffer;
  size_t at = 0;
  while (at < n) {
    seed = seed * 1103515245u + 12345u;
    size_t take = 1 + (seed >> 16) % 4;
    if (take > n - at) take = n - at;
    buffer.insert(buffer.end(), stream + at, stream + at + take);
    at += take;
    drain(&buffer, false, &pieces);
  }
  drain(&buffer, true, &pieces);
  if (!(pieces == whole)) std::abort();
  return 0;
}
