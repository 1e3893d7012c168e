// IBM colour numbers and ANSI colour digits in both directions.
#include "door/terminal/ansi_color.h"

namespace {

// IBM colour 0-7 (blue bit 0, green 1, red 2) to the ANSI digit.
constexpr char ansi_digit[] = "04261537";
// ANSI colour 0-7 to the IBM foreground and background bits.
constexpr int ibm_foreground[] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int ibm_background[] = {0x00, 0x40, 0x20, 0x60, 0x10, 0x50, 0x30, 0x70};

}  // namespace

char *ibm_to_ansi(int attribute, char *buffer) {
  char *p = buffer;
  *p++ = '\x1b';
  *p++ = '[';
  *p++ = '0';
  if (attribute & 0x80) {
    *p++ = ';';
    *p++ = '5';
  }
  if (attribute & 0x08) {
    *p++ = ';';
    *p++ = '1';
  }
  *p++ = ';';
  *p++ = '3';
  *p++ = ansi_digit[attribute & 0x07];
  *p++ = ';';
  *p++ = '4';
  *p++ = ansi_digit[(attribute >> 4) & 0x07];
  *p++ = 'm';
  *p = '\0';
  return buffer;
}

int ansi_to_ibm(int attribute, int parameter) {
  if (parameter == 0) return 0x07;
  if (parameter == 1) return attribute | 0x08;
  if (parameter == 5) return attribute | 0x80;
  if (parameter >= 30 && parameter <= 37) {
    return (attribute & 0xF8) | ibm_foreground[parameter - 30];
  }
  if (parameter >= 40 && parameter <= 47) {
    return (attribute & 0x8F) | ibm_background[parameter - 40];
  }
  return attribute;
}
