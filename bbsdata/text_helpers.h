// Small helpers for record flag fields and texts.
#pragma once

#include <cstddef>
#include <cstdint>

// Clears bits first_bit .. 8 * length - 1 of a flag field of `length` bytes;
// bit i is bit (i mod 8), least significant first, of byte i / 8.
void bits_clear(uint8_t *field, unsigned first_bit, size_t length);

// Removes one trailing LF.
void strip_newline(char *text);
// Removes trailing, then leading blanks.
void trim_spaces(char *text);
// Upper-cases the first character of every blank-separated word and
// lower-cases the rest.
void proper_case(char *text);
