// Code page 437's glyphs in UTF-8, byte by byte and for text shown on a
// terminal.
#include "platform/console/cp437.h"

size_t cp437_utf8(uint8_t ch, char *out) {
  const uint32_t cp = cp437_to_unicode(ch);
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  // Three bytes always suffice, since no table entry exceeds 0xFFFF: byte 0xB0 is U+2591 and
  // becomes E2 96 91. No terminating NUL is written.
  out[0] = static_cast<char>(0xE0 | (cp >> 12));
  out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (cp & 0x3F));
  return 3;
}

std::string cp437_text_utf8(const char *text, size_t length, const char *line_end, Cp437Bell bell) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    const auto ch = static_cast<uint8_t>(text[i]);
    // A CR without an LF right behind it is no line end and falls through to its glyph; the bound
    // is tested before the next byte is read.
    const bool crlf = ch == '\r' && i + 1 < length && text[i + 1] == '\n';
    if (line_end != nullptr && (ch == '\n' || crlf)) {
      i += crlf ? 1 : 0;
      out += line_end;
    } else if (ch == 7 && bell != CP437_BELL_GLYPH) {
      if (bell == CP437_BELL_RING) out += '\a';
    } else {
      char glyph[4];
      // The call fills `glyph` while the arguments are evaluated, so the bytes are there before
      // append copies them.
      out.append(glyph, cp437_utf8(ch, glyph));
    }
  }
  return out;
}
