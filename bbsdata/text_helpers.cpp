// Flag-bit clearing and the small text helpers.
#include "bbsdata/text_helpers.h"

#include <cstring>

namespace {

// Edits flag fields and texts in place, in the caller's buffer; case changes touch ASCII letters
// only, so bytes above 127 pass through proper_case unchanged.
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

void bits_clear(uint8_t *field, unsigned first_bit, size_t length) {
  // With first_bit 10 and length 2, byte 0 and the low two bits of byte 1 stay.
  for (size_t i = first_bit; i < 8 * length; ++i) {
    field[i / 8] = static_cast<uint8_t>(field[i / 8] & ~(1u << (i % 8)));
  }
}

void strip_newline(char *text) {
  size_t length = std::strlen(text);
  if (length > 0 && text[length - 1] == '\n') text[length - 1] = '\0';
}

void trim_spaces(char *text) {
  size_t length = std::strlen(text);
  while (length > 0 && text[length - 1] == ' ') text[--length] = '\0';
  size_t lead = 0;
  while (text[lead] == ' ') ++lead;
  // length no longer counts the trailing blanks, so + 1 takes the NUL along: "  ab " moves 3
  // bytes. A text of blanks only is already empty here.
  if (lead > 0) std::memmove(text, text + lead, length - lead + 1);
}

void proper_case(char *text) {
  bool word_start = true;
  for (char *p = text; *p != '\0'; ++p) {
    if (*p == ' ') {
      word_start = true;
      continue;
    }
    *p = word_start ? ascii_upper(*p) : ascii_lower(*p);
    word_start = false;
  }
}
