// Strict UTF-8 decoding, a byte at a time, for every reader of UTF-8 text
// (the console's keys, a caller's terminal, the programs' own glyph rows).
// Malformed are a byte that can start no character (a stray continuation
// byte, C0, C1, F5-FF), a sequence cut short, an overlong form, a surrogate
// and a value past U+10FFFF. Constant-evaluable, so that tables built at
// compile time read their text with the same rules.
#pragma once

#include <cstdint>

struct Utf8Decoder {
  uint32_t code_point;  // bits gathered so far
  uint32_t minimum;     // the smallest value the sequence's length may encode
  uint8_t needed;       // continuation bytes still to come
};

enum Utf8Step : uint8_t {
  UTF8_MORE,       // the byte is taken; the character goes on
  UTF8_CHARACTER,  // the byte ends a character, given in *code_point
  UTF8_MALFORMED,  // the byte ends a malformed sequence, or can start none
  UTF8_CUT_SHORT,  // the sequence was cut short before this byte, which is not
                   // taken: pass it again, it starts afresh
};

// Takes one byte; a decoder starts zeroed ({}).
constexpr Utf8Step utf8_decode_byte(Utf8Decoder *d, uint8_t byte, uint32_t *code_point) {
  if (d->needed > 0) {
    if ((byte & 0xC0) != 0x80) {
      d->needed = 0;
      return UTF8_CUT_SHORT;
    }
    d->code_point = (d->code_point << 6) | (byte & 0x3Fu);
    if (--d->needed > 0) return UTF8_MORE;
    const uint32_t cp = d->code_point;
    if (cp < d->minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return UTF8_MALFORMED;
    *code_point = cp;
    return UTF8_CHARACTER;
  }
  if (byte < 0x80) {
    *code_point = byte;
    return UTF8_CHARACTER;
  }
  if (byte >= 0xC2 && byte <= 0xDF) {
    *d = {byte & 0x1Fu, 0x80, 1};
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    *d = {byte & 0x0Fu, 0x800, 2};
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    *d = {byte & 0x07u, 0x10000, 3};
  } else {
    return UTF8_MALFORMED;
  }
  return UTF8_MORE;
}
