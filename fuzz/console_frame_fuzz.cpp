// The console socket's frame parser on any byte stream, as either side
// reads it: the frames are the same however the stream is cut (the pieces
// come from the input), a taken frame framed again gives back the bytes it
// came from, nothing is taken from an unfinished or refused frame, a long
// payload framed comes back whole, and every payload codec takes any bytes
// and is stable once through.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console/console_frame.h"

namespace {

struct Frame {
  uint8_t type;
  std::string payload;
  bool operator==(const Frame &) const = default;
};

void check(bool ok) {
  if (!ok) std::abort();
}

// Takes the frames `in` holds; true once a frame is refused (nothing after
// it is read, as both sides hang up there).
bool drain(std::string &in, const char *types, std::vector<Frame> *frames) {
  for (;;) {
    const std::string before = in;
    uint8_t type = 0;
    std::string payload;
    const int got = console_frame_take(in, types, &type, &payload);
    if (got != CONSOLE_FRAME_READY) {
      check(in == before);
      if (got == CONSOLE_FRAME_PARTIAL && !in.empty()) {
        // Only the start of a frame of the set within the limit is waited for.
        check(std::strchr(types, in[0]) != nullptr);
        if (in.size() >= CONSOLE_FRAME_HEADER) {
          const size_t length = static_cast<uint8_t>(in[1]) | static_cast<uint8_t>(in[2]) << 8;
          check(length <= CONSOLE_FRAME_MAX && in.size() < CONSOLE_FRAME_HEADER + length);
        }
      }
      return got == CONSOLE_FRAME_BAD;
    }
    check(payload.size() <= CONSOLE_FRAME_MAX);
    check(before.size() == in.size() + CONSOLE_FRAME_HEADER + payload.size());
    std::string again;
    console_frame_append(again, type, payload);
    check(before.compare(0, again.size(), again) == 0);
    frames->push_back({type, payload});
  }
}

void check_codecs(const std::string &payload) {
  uint8_t mode = 0;
  if (console_frame_hello_decode(payload, &mode)) {
    check(console_frame_hello_encode(mode) == payload);
  } else {
    check(payload.size() != 1);
  }

  ConsoleSize size;
  if (console_frame_size_decode(payload, &size)) {
    check(console_frame_size_encode(size) == payload);
  } else {
    check(payload.size() != console_frame_size_layout::bytes);
  }

  ConsoleInfo info;
  if (console_frame_info_decode(payload, &info)) {
    const std::string once = console_frame_info_encode(info);
    ConsoleInfo again;
    check(console_frame_info_decode(once, &again));
    check(console_frame_info_encode(again) == once);
  }

  const std::string page = console_frame_page_encode(console_frame_page_decode(payload));
  check(console_frame_page_encode(console_frame_page_decode(page)) == page);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  // The first byte: which side reads (its low bit) and the seed of the cuts.
  const char *types = (data[0] & 1) != 0 ? CONSOLE_FRAMES_FROM_DOOR : CONSOLE_FRAMES_FROM_CLIENT;
  unsigned seed = data[0];
  const std::string stream(reinterpret_cast<const char *>(data) + 1, size - 1);

  std::vector<Frame> whole;
  std::string all = stream;
  const bool whole_bad = drain(all, types, &whole);

  std::vector<Frame> pieces;
  std::string buffer;
  bool pieces_bad = false;
  for (size_t at = 0; at < stream.size() && !pieces_bad;) {
    seed = seed * 1103515245u + 12345u;
    size_t take = 1 + (seed >> 16) % 64;
    if (take > stream.size() - at) take = stream.size() - at;
    buffer.append(stream, at, take);
    at += take;
    pieces_bad = drain(buffer, types, &pieces);
  }
  check(pieces == whole);
  check(pieces_bad == whole_bad);
  // What is left starts where the whole stream's rest does; a refused
  // frame's rest came in only so far.
  check(whole_bad ? all.compare(0, buffer.size(), buffer) == 0 : buffer == all);

  for (const Frame &frame : whole) check_codecs(frame.payload);
  check_codecs(stream);

  // The whole stream as one payload: framed in parts, it comes back whole.
  std::string framed;
  console_frame_append(framed, CONSOLE_FRAME_OUTPUT, stream);
  std::vector<Frame> parts;
  check(!drain(framed, CONSOLE_FRAMES_FROM_DOOR, &parts));
  check(framed.empty());
  std::string joined;
  for (const Frame &part : parts) joined += part.payload;
  check(joined == stream);
  return 0;
}
