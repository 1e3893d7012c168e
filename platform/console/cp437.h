// Code page 437, the PC's character set, and its Unicode glyphs: every byte,
// control bytes included, has the glyph the PC's screen shows for it.
#pragma once

#include <cstddef>
#include <cstdint>

// The Unicode code point of the glyph for byte `ch`.
uint32_t cp437_to_unicode(uint8_t ch);

// The byte whose glyph is `code_point`; false when code page 437 has none.
// Plain ASCII maps to itself.
bool cp437_from_unicode(uint32_t code_point, uint8_t *ch);

// Writes the UTF-8 form of the glyph for `ch` to `out` (room for 4 bytes) and
// returns its length.
size_t cp437_utf8(uint8_t ch, char *out);
