// The driver's argument list: PORT SPEED FLOW PROTOCOL FILE [IRQ], each
// checked before anything touches the line.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "ttprot/ttprot.h"

namespace {

// A decimal number of digits only, within [low, high].
bool parse_number(const char *text, long low, long high, long *value) {
  // Nine digits at most keeps v at or below 999999999, which a 32-bit long holds, so the sum below
  // cannot overflow. Leading zeros count towards the nine: "004" gives 4, but ten characters are
  // refused whatever their value.
  if (*text == '\0' || std::strlen(text) > 9) return false;
  long v = 0;
  for (const char *p = text; *p != '\0'; ++p) {
    // A sign, a space or a decimal point ends the parse here, so "+1" and "1.5" are refused and
    // *value stays as it was.
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    v = v * 10 + (*p - '0');
  }
  if (v < low || v > high) return false;
  *value = v;
  return true;
}

// The cast matters where char is signed: a byte such as 0x82 would otherwise compare as negative,
// and names with accented letters would be refused.
bool has_control_byte(const char *text) {
  for (const char *p = text; *p != '\0'; ++p) {
    if (static_cast<unsigned char>(*p) < 32 || *p == 127) return true;
  }
  return false;
}

}  // namespace

bool ttprot_parse(int argc, const char *const *argv, TtprotRequest *request, std::string *error) {
  // argc counts the program name too, so 6 means five arguments and 7 means the IRQ was given.
  if (argc < 6 || argc > 7) {
    *error = "expected 5 or 6 arguments, got " + std::to_string(argc - 1);
    return false;
  }
  // Filled in step by step and copied to *request only at the end, so a refused list leaves the
  // caller's request unchanged.
  TtprotRequest r;
  long value = 0;
  if (!parse_number(argv[1], 1, 4, &value)) {
    *error = std::string("port \"") + argv[1] + "\" is not 1-4";
    return false;
  }
  r.port = static_cast<int>(value);
  if (!parse_number(argv[2], 1, 4000000, &value)) {
    *error = std::string("speed \"") + argv[2] + "\" is not a number of bits per second";
    return false;
  }
  r.speed = static_cast<uint32_t>(value);

  const char *flow = argv[3];
  if (std::strlen(flow) != 1 || (std::toupper(static_cast<unsigned char>(flow[0])) != 'Y' &&
                                 std::toupper(static_cast<unsigned char>(flow[0])) != 'N')) {
    *error = std::string("flow control \"") + flow + "\" is not Y or N";
    return false;
  }
  r.flow = std::toupper(static_cast<unsigned char>(flow[0])) == 'Y';

  const char *protocol = argv[4];
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(protocol[0])));
  // The second character is read only when the first is not the terminator; an empty argument has
  // nothing beyond it.
  const char way = protocol[0] == '\0'
                       ? '\0'
                       : static_cast<char>(std::toupper(static_cast<unsigned char>(protocol[1])));
  // The length test must come first: strchr also finds the terminating null, so an empty
  // argument's letter would pass as one of "XYZ". "zd" passes with letter 'Z' and way 'D', which
  // makes send false.
  if (std::strlen(protocol) != 2 || std::strchr("XYZ", letter) == nullptr ||
      (way != 'U' && way != 'D')) {
    *error = std::string("protocol \"") + protocol + "\" is not XU, XD, YU, YD, ZU or ZD";
    return false;
  }
  r.protocol = letter;
  r.send = way == 'U';

  const char *file = argv[5];
  if (*file == '\0') {
    *error = "the file name is empty";
    return false;
  }
  if (std::strlen(file) > TTPROT_MAX_FILE || has_control_byte(file)) {
    *error = "the file name is longer than 127 characters or holds control characters";
    return false;
  }
  r.file = file;

  // An empty IRQ counts as none and leaves r.irq at 0, while an explicit "0" is refused by the
  // range.
  if (argc == 7 && argv[6][0] != '\0') {
    if (!parse_number(argv[6], 1, 15, &value)) {
      *error = std::string("IRQ \"") + argv[6] + "\" is not empty or 1-15";
      return false;
    }
    r.irq = static_cast<int>(value);
  }
  *request = r;
  return true;
}

// The ranges and letters are written out by hand here, so a change to the checks in ttprot_parse
// needs the same change in this text.
void ttprot_usage() {
  std::fputs(
      "usage: ttprot PORT SPEED FLOW PROTOCOL FILE [IRQ]\n"
      "  PORT      1-4; the caller's line is standard input and output\n"
      "  SPEED     the line's speed in bits per second\n"
      "  FLOW      Y or N: RTS/CTS flow control on a serial line\n"
      "  PROTOCOL  XU, YU, ZU send FILE to the caller;\n"
      "            XD, YD, ZD receive a file from the caller and store it as FILE\n"
      "            (Xmodem, Ymodem, Zmodem: lrzsz's sx/rx, sb/rb, sz/rz)\n"
      "  FILE      DOS or host path; to receive, a name that does not exist yet,\n"
      "            or a directory (Ymodem and Zmodem keep the caller's names)\n"
      "  IRQ       empty or 1-15, accepted and not used\n",
      stderr);
}
