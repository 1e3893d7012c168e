// IBM colour numbers and ANSI colour digits in both directions.
#include "door/terminal/ansi_color.h"

#include "platform/console/ibm_colour.h"

namespace {

// Converts attribute bytes to ANSI sequences and back. ibm_to_ansi starts from a reset, so its
// result does not depend on earlier colours, while ansi_to_ibm folds one parameter at a time into
// an attribute.
char ansi_digit(int ibm_colour) { return static_cast<char>('0' + ibm_colour_to_ansi(ibm_colour)); }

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
  *p++ = ansi_digit(attribute);
  *p++ = ';';
  *p++ = '4';
  *p++ = ansi_digit(attribute >> 4);
  *p++ = 'm';
  *p = '\0';
  return buffer;
}

int ansi_to_ibm(int attribute, int parameter) {
  if (parameter == 0) return 0x07;
  if (parameter == 1) return attribute | 0x08;
  if (parameter == 5) return attribute | 0x80;
  if (parameter >= 30 && parameter <= 37) {
    // The mask keeps blink, background and bright: 0x1E with parameter 37 becomes 0x1F.
    return (attribute & 0xF8) | ibm_colour_from_ansi(parameter - 30);
  }
  if (parameter >= 40 && parameter <= 47) {
    return (attribute & 0x8F) | (ibm_colour_from_ansi(parameter - 40) << 4);
  }
  return attribute;
}
