// Code page 437, the PC's character set, and its Unicode glyphs: every byte,
// control bytes included, has the glyph the PC's screen shows for it. The
// one glyph table, constant-evaluable both ways.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Glyphs of the bytes 0x00-0x1F, as the PC's screen shows control bytes.
inline constexpr uint16_t CP437_LOW_GLYPHS[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  //
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Glyphs of the bytes 0x80-0xFF.
inline constexpr uint16_t CP437_HIGH_GLYPHS[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

// The Unicode code point of the glyph for byte `ch`.
constexpr uint32_t cp437_to_unicode(uint8_t ch) {
  if (ch < 0x20) return CP437_LOW_GLYPHS[ch];
  if (ch == 0x7F) return 0x2302;
  if (ch < 0x80) return ch;
  return CP437_HIGH_GLYPHS[ch - 0x80];
}

// The byte whose glyph is `code_point`; false when code page 437 has none.
// Plain ASCII maps to itself; the glyphs of the control bytes and of DEL
// are not looked up.
constexpr bool cp437_from_unicode(uint32_t code_point, uint8_t *ch) {
  if (code_point >= 0x20 && code_point < 0x7F) {
    *ch = static_cast<uint8_t>(code_point);
    return true;
  }
  for (int b = 0x80; b <= 0xFF; ++b) {
    if (CP437_HIGH_GLYPHS[b - 0x80] == code_point) {
      *ch = static_cast<uint8_t>(b);
      return true;
    }
  }
  return false;
}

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
