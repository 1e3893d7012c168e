// The caller's line codec (telnet, then the UTF-8 charset) on any received
// stream, in every setting: one call never gives more than its bytes and
// one, and the data and the telnet answers are the same whether the stream
// comes in one piece or in two cut at every byte.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/serial/line_codec.h"

namespace {

// Longer streams are cut to this: every cut of a longer one adds time, not
// cases.
constexpr size_t LONGEST = 512;

struct Setting {
  LineTelnet telnet;
  bool utf8;
  bool binary;
};

struct Received {
  std::string data;
  std::string replies;
};

// One part's bytes through the codec, its answers taken as the line sends them.
void receive(LineCodec *codec, const uint8_t *bytes, size_t n, Received *out) {
  std::vector<uint8_t> buffer(bytes, bytes + n);
  buffer.push_back(0);  // the room for one more
  const size_t got = line_codec_receive(codec, buffer.data(), n);
  if (got > n + 1) std::abort();
  out->data.append(reinterpret_cast<const char *>(buffer.data()), got);
  out->replies.append(reinterpret_cast<const char *>(codec->pending), codec->pending_len);
  codec->pending_len = 0;
}

Received decode(const Setting &s, const uint8_t *bytes, size_t n, size_t cut) {
  LineCodec *codec = line_codec_new(s.telnet, s.utf8);
  if (s.binary) line_codec_set_binary(codec, true);
  Received out;
  out.replies.append(reinterpret_cast<const char *>(codec->pending), codec->pending_len);
  codec->pending_len = 0;
  receive(codec, bytes, cut, &out);
  receive(codec, bytes + cut, n - cut, &out);
  line_codec_free(codec);
  return out;
}

constexpr Setting SETTINGS[] = {
    {LineTelnet::off, true, false},       {LineTelnet::inherited, false, false},
    {LineTelnet::inherited, true, false}, {LineTelnet::server, false, false},
    {LineTelnet::server, true, false},    {LineTelnet::inherited, true, true},
    {LineTelnet::server, true, true},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const size_t n = size < LONGEST ? size : LONGEST;
  for (const Setting &s : SETTINGS) {
    const Received whole = decode(s, data, n, n);
    // A flood of requests in one piece may lose answers that two pieces keep
    // (the line sends them between): the answers are compared only when
    // none can have been dropped.
    const bool all_answers = whole.replies.size() <= TELNET_REPLY_SIZE / 2;
    for (size_t cut = 0; cut < n; ++cut) {
      const Received parts = decode(s, data, n, cut);
      if (parts.data != whole.data) std::abort();
      if (all_answers && parts.replies != whole.replies) std::abort();
    }
  }
  return 0;
}
