// Line text to DoorInfo fields, and reading a drop file up to a given line.
#include <cstring>

#include "door/startup/door_info.h"
#include "door/startup/door_startup.h"
#include "door/startup/drop_file.h"

namespace {

// Reads a drop file forward to a wanted line and converts line text for door_info. The two line
// functions share this counter, which drop_open resets through drop_reset_lines. Lines must be
// asked for in rising order, since an earlier number just returns the line read last.
int drop_line_number = 0;  // lines read from the open drop file

}  // namespace

const char *drop_line(int number) {
  while (drop_line_number < number) {
    read_header_line();
    ++drop_line_number;
  }
  return door_startup_line;
}

const char *drop_line_if_present(int number) {
  while (drop_line_number < number) {
    if (read_header_line_if_any() == nullptr) return nullptr;
    ++drop_line_number;
  }
  return door_startup_line;
}

int32_t drop_number32(const char *text) {
  const char *p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint32_t value = 0;
  // Stops at the first non-digit, so "2400,N" gives 2400; unsigned arithmetic makes an overflow
  // wrap.
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

int16_t drop_number16(const char *text) {
  // Keeps the low 16 bits: 70000 becomes 4464.
  return static_cast<int16_t>(static_cast<uint16_t>(drop_number32(text)));
}

int16_t drop_port(const char *text) {
  // Skips three characters, so "COM2:" gives 2.
  return std::strlen(text) < 3 ? int16_t{0} : drop_number16(text + 3);
}

int16_t drop_flag(const char *text, const char *word) {
  return std::strcmp(text, word) == 0 ? int16_t{1} : int16_t{0};
}

void drop_text(char *field, const char *text) {
  const size_t length = strnlen(text, DOOR_TEXT_SIZE - 1);
  std::memcpy(field, text, length);
  field[length] = '\0';
}

void drop_reset_lines() { drop_line_number = 0; }
