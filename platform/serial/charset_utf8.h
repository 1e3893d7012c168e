// A UTF-8 caller's terminal in front of a code page 437 door. What the door
// sends goes out as the UTF-8 form of each byte's glyph, except NUL, bell,
// backspace, tab, line feed, form feed, carriage return and escape, which
// stay controls so that line ends, bells and ANSI escape sequences work as
// they do on a PC terminal (the other low bytes are glyphs: sent raw, SO and
// SI would switch a terminal's character set). What the caller types is
// decoded back: plain ASCII as it is, a character code page 437 has a glyph
// for (0x80-0xFF, and the house for DEL) as that byte, any other character as
// CHARSET_FALLBACK. A malformed sequence (a stray continuation byte, a lead
// byte cut short, an overlong form, a surrogate, a value past U+10FFFF) gives
// one CHARSET_FALLBACK and decoding goes on at the next byte that can start a
// character.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/console/utf8.h"

inline constexpr uint8_t CHARSET_FALLBACK = '?';

// True for the low bytes sent as themselves: NUL, bell, backspace, tab, line
// feed, form feed, carriage return and escape. Every other byte is sent as
// the UTF-8 form of its code page 437 glyph.
bool charset_is_control(uint8_t byte);

// Encodes one byte the door sends into `out` (room for 3); returns the length.
size_t charset_utf8_encode(uint8_t byte, uint8_t *out);

// Decodes `n` received bytes into code page 437 at `out` (room for n + 1: a
// sequence cut short by the first byte gives its fallback and that byte) and
// returns the length. A sequence cut at the end is kept for the next call.
size_t charset_utf8_decode(Utf8Decoder *decoder, const uint8_t *in, size_t n, uint8_t *out);
