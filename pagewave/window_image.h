// Ready-made screen images for the chat's pop-up windows: a character and an
// attribute byte per cell, row after row, built at compile time from rows
// written with the box-drawing glyphs they show.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace window_image {

// The code page 437 byte of one UTF-8 character starting at text[i]; `i`
// moves past it. Plain ASCII and the single-line box glyphs are known.
constexpr uint8_t next_cp437(std::string_view text, size_t &i) {
  const auto byte = static_cast<uint8_t>(text[i]);
  if (byte < 0x80) {
    ++i;
    return byte;
  }
  const uint32_t code = (static_cast<uint32_t>(byte & 0x0F) << 12) |
                        (static_cast<uint32_t>(static_cast<uint8_t>(text[i + 1]) & 0x3F) << 6) |
                        (static_cast<uint32_t>(static_cast<uint8_t>(text[i + 2]) & 0x3F));
  i += 3;
  switch (code) {
    case 0x250C:
      return 0xDA;  // ┌
    case 0x2510:
      return 0xBF;  // ┐
    case 0x2514:
      return 0xC0;  // └
    case 0x2518:
      return 0xD9;  // ┘
    case 0x2500:
      return 0xC4;  // ─
    case 0x2502:
      return 0xB3;  // │
    case 0x251C:
      return 0xC3;  // ├
    case 0x2524:
      return 0xB4;  // ┤
    case 0x2588:
      return 0xDB;  // █
    case 0x2580:
      return 0xDF;  // ▀
    case 0x2584:
      return 0xDC;  // ▄
    default:
      return '?';
  }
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
