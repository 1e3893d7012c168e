// Ready-made screen images for the chat's pop-up windows: a character and an
// attribute byte per cell, row after row, built at compile time from rows
// written with the box-drawing glyphs they show.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/console/cp437.h"
#include "platform/console/utf8.h"

namespace window_image {

// The code page 437 byte of one UTF-8 character starting at text[i]; `i`
// moves past it. A character without a glyph, or malformed, gives '?'.
constexpr uint8_t next_cp437(std::string_view text, size_t &i) {
  Utf8Decoder decoder{};
  while (i < text.size()) {
    uint32_t code_point = 0;
    const Utf8Step step = utf8_decode_byte(&decoder, static_cast<uint8_t>(text[i]), &code_point);
    if (step == UTF8_CUT_SHORT) return '?';
    ++i;
    if (step == UTF8_MALFORMED) return '?';
    if (step == UTF8_CHARACTER) {
      uint8_t ch = 0;
      if (code_point < 0x80) return static_cast<uint8_t>(code_point);
      return cp437_from_unicode(code_point, &ch) ? ch : uint8_t{'?'};
    }
  }
  return '?';
}

// Puts a row's characters into the image; the attributes stay as they are.
template <size_t Width, size_t Size>
constexpr void put_row(std::array<uint8_t, Size> &image, size_t row, std::string_view text) {
  size_t i = 0;
  for (size_t column = 0; column < Width && i < text.size(); ++column) {
    image[(row * Width + column) * 2] = next_cp437(text, i);
  }
}

// Sets the attribute of columns first..last (1-based) of a row (1-based).
template <size_t Width, size_t Size>
constexpr void set_run(std::array<uint8_t, Size> &image, size_t row, size_t first, size_t last,
                       uint8_t attribute) {
  for (size_t column = first; column <= last; ++column) {
    image[((row - 1) * Width + column - 1) * 2 + 1] = attribute;
  }
}

}  // namespace window_image
