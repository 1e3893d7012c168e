// Code page 437, the PC's character set, and its Unicode glyphs: every byte,
// control bytes included, has the glyph the PC's screen shows for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The Unicode code point of the glyph for byte `ch`.
uint32_t cp437_to_unicode(uint8_t ch);

// The byte whose glyph is `code_point`; false when code page 437 has none.
// Plain ASCII maps to itself.
bool cp437_from_unicode(uint32_t code_point, uint8_t *ch);

// Writes the UTF-8 form of the glyph for `ch` to `out` (room for 4 bytes) and
// returns its length.
size_t cp437_utf8(uint8_t ch, char *out);

// What a text for a terminal does with BEL (0x07).
enum Cp437Bell : uint8_t {
  CP437_BELL_GLYPH,  // shown as its glyph, as every other control byte
  CP437_BELL_DROP,   // left out (the bell was sounded already)
  CP437_BELL_RING,   // sent as the terminal's bell
};

// Code page 437 text as UTF-8 for a terminal's own screen: every byte as its
// glyph, control bytes included, so that nothing in the text (a caller's
// name, a line of a drop file) can act on the terminal as a control
// sequence. Only a line end (LF, or CR LF) stays one, written as `line_end`
// (nullptr: line ends show as glyphs too), and BEL is as `bell` says.
std::string cp437_text_utf8(const char *text, size_t length, const char *line_end, Cp437Bell bell);

inline std::string cp437_text_utf8(const std::string &text, const char *line_end, Cp437Bell bell) {
  return cp437_text_utf8(text.data(), text.size(), line_end, bell);
}
