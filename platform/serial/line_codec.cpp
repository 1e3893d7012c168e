// The caller's line codec: telnet and the UTF-8 charset, one after the other.
#include "platform/serial/line_codec.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns the environment's settings into a codec that rewrites a line's bytes in both directions.
// Received bytes pass telnet first and the charset second; sent bytes pass them in the reverse
// order, so telnet is always the layer next to the wire. Telnet's answers collect in pending, from
// where the codec's user has to send them. Binary mode bypasses the charset but keeps telnet in
// the path.
LineTelnet line_codec_telnet_setting(const char *label) {
  const char *value = std::getenv("DOOR_TELNET");
  if (value == nullptr || *value == '\0' || std::strcmp(value, "0") == 0) return LineTelnet::off;
  if (std::strcmp(value, "1") == 0) return LineTelnet::inherited;
  if (strcasecmp(value, "server") == 0) return LineTelnet::server;
  std::fprintf(stderr, "%s: DOOR_TELNET=%s is not 0, 1 or server; telnet stays off\n", label,
               value);
  return LineTelnet::off;
}

bool line_codec_utf8_setting(const char *label) {
  const char *value = std::getenv("DOOR_CHARSET");
  if (value == nullptr || *value == '\0' || strcasecmp(value, "cp437") == 0) return false;
  if (strcasecmp(value, "utf8") == 0 || strcasecmp(value, "utf-8") == 0) return true;
  if (label != nullptr) {
    std::fprintf(stderr, "%s: DOOR_CHARSET=%s is not utf8 or cp437; cp437 is used\n", label, value);
  }
  return false;
}

namespace {

void take_replies(LineCodec *c) {
  TelnetCodec &t = c->telnet_state;
  const size_t room = sizeof c->pending - c->pending_len;
  const size_t n = std::min(room, t.reply_len);
  std::memcpy(c->pending + c->pending_len, t.reply, n);
  c->pending_len += n;
  // Without this the next call would queue the same answers again.
  t.reply_len = 0;
}

}  // namespace

LineCodec *line_codec_new(LineTelnet telnet, bool utf8) {
  if (telnet == LineTelnet::off && !utf8) return nullptr;
  auto *codec = new LineCodec{};
  codec->utf8 = utf8;
  codec->telnet = telnet != LineTelnet::off;
  telnet_init(&codec->telnet_state,
              telnet == LineTelnet::server ? TelnetRole::server : TelnetRole::inherited);
  if (telnet == LineTelnet::server) {
    telnet_open(&codec->telnet_state);
    take_replies(codec);  // the offer goes out before anything else
  }
  return codec;
}

void line_codec_free(LineCodec *codec) { delete codec; }

size_t line_codec_receive(LineCodec *codec, uint8_t *bytes, size_t n) {
  if (codec->telnet) {
    n = telnet_receive(&codec->telnet_state, bytes, n);
    take_replies(codec);
  }
  if (!codec->utf8 || codec->binary) return n;
  // The decoder writes up to one byte more than it reads, so it reads a copy.
  n = std::min(n, sizeof codec->scratch);
  // Decoding straight from bytes could overwrite input not yet read, because the output can run
  // one byte ahead.
  std::memcpy(codec->scratch, bytes, n);
  return charset_utf8_decode(&codec->decoder, codec->scratch, n, bytes);
}

size_t line_codec_send(LineCodec *codec, uint8_t byte, uint8_t *out) {
  uint8_t glyph[4];
  size_t n = 1;
  glyph[0] = byte;
  if (codec->utf8 && !codec->binary) n = charset_utf8_encode(byte, glyph);
  if (!codec->telnet) {
    std::memcpy(out, glyph, n);
    return n;
  }
  size_t len = 0;
  // Telnet sees the encoded bytes one at a time and may write more than one for each: a three-byte
  // glyph with every byte doubled would just fill LINE_CODEC_MAX_SEND, 6.
  for (size_t i = 0; i < n; ++i) len += telnet_send(glyph[i], out + len);
  return len;
}

void line_codec_set_binary(LineCodec *codec, bool on) {
  codec->binary = on;
  codec->telnet_state.binary = on;
  // Drops a half-received UTF-8 sequence, so that its start is not joined to bytes from the other
  // side of the switch.
  codec->decoder = {};
}
