// UTF-8 to and from code page 437 for a caller's line.
#include "platform/serial/charset_utf8.h"

#include "platform/console/cp437.h"

namespace {

uint8_t to_cp437(uint32_t code_point) {
  if (code_point == 0x2302) return 0x7F;
  uint8_t ch = 0;
  if (code_point >= 0x80 && cp437_from_unicode(code_point, &ch)) return ch;
  return CHARSET_FALLBACK;
}

// Lead byte: continuation bytes to follow and the smallest value they may
// give; false for a byte that cannot start a character.
bool lead(uint8_t b, Utf8Decoder *d) {
  if (b >= 0xC2 && b <= 0xDF) {
    *d = {static_cast<uint32_t>(b & 0x1F), 0x80, 1};
  } else if (b >= 0xE0 && b <= 0xEF) {
    *d = {static_cast<uint32_t>(b & 0x0F), 0x800, 2};
  } else if (b >= 0xF0 && b <= 0xF4) {
    *d = {static_cast<uint32_t>(b & 0x07), 0x10000, 3};
  } else {
    return false;
  }
  return true;
}

bool valid(uint32_t cp, uint32_t minimum) {
  return cp >= minimum && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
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
  Utf8Decoder &d = *decoder;
  size_t out = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = in[i];
    if (d.needed > 0) {
      if ((b & 0xC0) == 0x80) {
        d.code_point = (d.code_point << 6) | (b & 0x3F);
        if (--d.needed == 0) {
          bytes[out++] = valid(d.code_point, d.minimum) ? to_cp437(d.code_point) : CHARSET_FALLBACK;
        }
        continue;
      }
      d.needed = 0;  // cut short: this byte starts afresh
      bytes[out++] = CHARSET_FALLBACK;
    }
    if (b < 0x80) {
      bytes[out++] = b;
    } else if (!lead(b, &d)) {
      bytes[out++] = CHARSET_FALLBACK;
    }
  }
  return out;
}
