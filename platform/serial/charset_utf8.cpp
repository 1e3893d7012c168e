// UTF-8 to and from code page 437 for a caller's line.
#include "platform/serial/charset_utf8.h"

#include "platform/console/cp437.h"

namespace {

// A character the caller typed (U+0080 and up) as code page 437.
uint8_t to_cp437(uint32_t code_point) {
  if (code_point == cp437_to_unicode(0x7F)) return 0x7F;  // the house
  uint8_t ch = 0;
  if (cp437_from_unicode(code_point, &ch)) return ch;
  return CHARSET_FALLBACK;
}

}  // namespace

// The controls a caller's terminal acts on stay controls; the other low bytes
// are the glyphs of BBS art (arrows, card suits), and SO/SI or CAN/SUB sent
// raw would switch a UTF-8 terminal's character set or cut an escape short.
bool charset_is_control(uint8_t byte) {
  switch (byte) {
    case 0x00:  // NUL
    case 0x07:  // bell
    case 0x08:  // backspace
    case 0x09:  // tab
    case 0x0A:  // line feed
    case 0x0C:  // form feed
    case 0x0D:  // carriage return
    case 0x1B:  // escape, for ANSI sequences
      return true;
    default:
      return false;
  }
}

size_t charset_utf8_encode(uint8_t byte, uint8_t *out) {
  if (charset_is_control(byte) || (byte >= 0x20 && byte < 0x7F)) {
    out[0] = byte;
    return 1;
  }
  return cp437_utf8(byte, reinterpret_cast<char *>(out));
}

size_t charset_utf8_decode(Utf8Decoder *decoder, const uint8_t *in, size_t n, uint8_t *bytes) {
  size_t out = 0;
  for (size_t i = 0; i < n; ++i) {
    uint32_t code_point = 0;
    Utf8Step step = utf8_decode_byte(decoder, in[i], &code_point);
    if (step == UTF8_CUT_SHORT) {
      bytes[out++] = CHARSET_FALLBACK;
      step = utf8_decode_byte(decoder, in[i], &code_point);
    }
    if (step == UTF8_CHARACTER) {
      bytes[out++] = code_point < 0x80 ? static_cast<uint8_t>(code_point) : to_cp437(code_point);
    } else if (step == UTF8_MALFORMED) {
      bytes[out++] = CHARSET_FALLBACK;
    }
  }
  return out;
}
