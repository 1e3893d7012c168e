// Table-driven decoding of terminal key sequences into BIOS keys.
#include "platform/console/key_decoder.h"

#include <iterator>

#include "platform/console/cp437.h"

namespace {

// A key with a scan code of its own for each modifier, as the BIOS gives it.
struct NamedKey {
  uint8_t plain, shift, ctrl, alt;
};

enum : int {
  K_F1,
  K_F2,
  K_F3,
  K_F4,
  K_F5,
  K_F6,
  K_F7,
  K_F8,
  K_F9,
  K_F10,
  K_F11,
  K_F12,
  K_HOME,
  K_UP,
  K_PGUP,
  K_LEFT,
  K_RIGHT,
  K_END,
  K_DOWN,
  K_PGDN,
  K_INS,
  K_DEL,
  K_COUNT
};

constexpr NamedKey named_keys[K_COUNT] = {
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
    {0x47, 0x47, 0x77, 0x97}, {0x48, 0x48, 0x8D, 0x98}, {0x49, 0x49, 0x84, 0x99},
    {0x4B, 0x4B, 0x73, 0x9B}, {0x4D, 0x4D, 0x74, 0x9D}, {0x4F, 0x4F, 0x75, 0x9F},
    {0x50, 0x50, 0x91, 0xA0}, {0x51, 0x51, 0x76, 0xA1}, {0x52, 0x52, 0x92, 0xA2},
    {0x53, 0x53, 0x93, 0xA3},
};

struct FinalKey {
  char final;
  int key;
};

// CSI and SS3 sequences ending in a letter: ESC [ A, ESC O P, ESC [ 1 ; 5 P.
constexpr FinalKey letter_keys[] = {
    {'A', K_UP},  {'B', K_DOWN}, {'C', K_RIGHT}, {'D', K_LEFT}, {'H', K_HOME},
    {'F', K_END}, {'P', K_F1},   {'Q', K_F2},    {'R', K_F3},   {'S', K_F4},
};

struct NumberKey {
  int number;
  int key;
};

// VT220-style sequences ESC [ n ~ (rxvt: final $ shift, ^ ctrl, @ both).
constexpr NumberKey tilde_keys[] = {
    {1, K_HOME}, {2, K_INS}, {3, K_DEL}, {4, K_END},  {5, K_PGUP}, {6, K_PGDN}, {7, K_HOME},
    {8, K_END},  {11, K_F1}, {12, K_F2}, {13, K_F3},  {14, K_F4},  {15, K_F5},  {17, K_F6},
    {18, K_F7},  {19, K_F8}, {20, K_F9}, {21, K_F10}, {23, K_F11}, {24, K_F12},
};

// The Linux console's ESC [ [ A ... ESC [ [ E.
constexpr FinalKey linux_console_keys[] = {
    {'A', K_F1}, {'B', K_F2}, {'C', K_F3}, {'D', K_F4}, {'E', K_F5},
};

// Scan codes of the ASCII characters on a US keyboard (0: none).
// clang-format off
constexpr uint8_t ascii_scan[128] = {
    // 0x00-0x1F: Ctrl+@, Ctrl+A ... Ctrl+Z, Esc, Ctrl+\, Ctrl+], Ctrl+^, Ctrl+_
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x0E, 0x0F, 0x1C, 0x25, 0x26, 0x1C, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x01, 0x2B, 0x1B, 0x07, 0x0C,
    // 0x20-0x3F: space ! " # $ % & ' ( ) * + , - . / 0-9 : ; < = > ?
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,
    // 0x40-0x5F: @ A-Z [ \ ] ^ _
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,
    // 0x60-0x7F: ` a-z { | } ~ DEL
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29, 0x0E,
};
// clang-format on

constexpr uint8_t ESC = 0x1B;
constexpr size_t MAX_SEQUENCE = 32;

uint16_t bios_key(uint8_t scan, uint8_t ascii) {
  return static_cast<uint16_t>((scan << 8) | ascii);
}

// The BIOS key of one ASCII byte typed on its own.
uint16_t ascii_key(uint8_t ch) {
  switch (ch) {
    case 0x7F:
    case 0x08:
      return bios_key(0x0E, 0x08);  // Backspace, whichever byte the terminal sends
    case 0x0A:
      return bios_key(0x1C, 0x0A);  // Ctrl+Enter
    case 0x00:
      return bios_key(0x03, 0x00);  // Ctrl+@
    default:
      return bios_key(ascii_scan[ch], ch);
  }
}

// Alt+key for the byte after an ESC; 0 when the BIOS has no Alt form of it.
uint16_t alt_key(uint8_t ch) {
  if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) return bios_key(ascii_scan[ch], 0);
  if (ch >= '1' && ch <= '9') return bios_key(static_cast<uint8_t>(0x78 + (ch - '1')), 0);
  switch (ch) {
    case '0':
      return bios_key(0x81, 0);
    case '-':
      return bios_key(0x82, 0);
    case '=':
      return bios_key(0x83, 0);
    case 0x7F:
    case 0x08:
      return bios_key(0x0E, 0);  // Alt+Backspace
    case '\r':
      return bios_key(0x1C, 0);  // Alt+Enter
    default:
      return 0;
  }
}

// xterm's modifier parameter: 1 + (shift 1, alt 2, ctrl 4).
uint16_t named_key(int key, int modifier) {
  const NamedKey &k = named_keys[key];
  const int bits = modifier > 1 ? modifier - 1 : 0;
  uint8_t scan = k.plain;
  if (bits & 2) {
    scan = k.alt;
  } else if (bits & 4) {
    scan = k.ctrl;
  } else if (bits & 1) {
    scan = k.shift;
  }
  return bios_key(scan, 0);
}

int find_letter(const FinalKey *table, size_t count, uint8_t final) {
  for (size_t i = 0; i < count; ++i) {
    if (static_cast<uint8_t>(table[i].final) == final) return table[i].key;
  }
  return -1;
}

int find_number(int number) {
  for (const NumberKey &k : tilde_keys) {
    if (k.number == number) return k.key;
  }
  return -1;
}

int decoded(uint16_t value, size_t length, uint16_t *key, size_t *used) {
  *key = value;
  *used = length;
  return KEY_DECODED;
}

int skipped(size_t length, size_t *used) {
  *used = length;
  return KEY_SKIPPED;
}

// ESC [ ...: parameters, intermediates and a final byte.
int decode_csi(const uint8_t *b, size_t n, bool at_end, uint16_t *key, size_t *used) {
  if (n >= 3 && b[2] == '[') {  // Linux console function keys
    if (n < 4) return at_end ? decoded(bios_key(0x01, ESC), 1, key, used) : KEY_NEED_MORE;
    const int k = find_letter(linux_console_keys, std::size(linux_console_keys), b[3]);
    return k < 0 ? skipped(4, used) : decoded(named_key(k, 1), 4, key, used);
  }
  int params[2] = {0, 0};
  int count = 0;
  bool private_marker = false;
  for (size_t i = 2; i < n; ++i) {
    const uint8_t c = b[i];
    if (i >= MAX_SEQUENCE) return skipped(i, used);
    if (c >= '0' && c <= '9') {
      if (count < 2 && params[count] < 10000) params[count] = params[count] * 10 + (c - '0');
    } else if (c == ';') {
      ++count;
    } else if ((c >= 0x3C && c <= 0x3F) || (c >= 0x20 && c <= 0x2F)) {
      private_marker = true;  // private markers and intermediates: no key sends them
    } else if (c >= 0x40 && c <= 0x7E) {
      const size_t length = i + 1;
      if (private_marker) return skipped(length, used);
      const int modifier = count >= 1 ? params[1] : 1;
      if (c == '~' || c == '$' || c == '^' || c == '@') {
        const int k = find_number(params[0]);
        if (k < 0) return skipped(length, used);
        int m = modifier;
        if (c == '$') m = 2;
        if (c == '^') m = 5;
        if (c == '@') m = 6;
        return decoded(named_key(k, m), length, key, used);
      }
      if (c == 'Z') return decoded(bios_key(0x0F, 0), length, key, used);  // Shift+Tab
      const int k = find_letter(letter_keys, std::size(letter_keys), c);
      if (k < 0) return skipped(length, used);
      return decoded(named_key(k, modifier), length, key, used);
    } else {
      return skipped(i, used);  // a control byte inside: give up on the prefix
    }
  }
  if (at_end) return n == 2 ? decoded(bios_key(0x1A, 0), 2, key, used) : skipped(n, used);
  return KEY_NEED_MORE;
}

// ESC O x: SS3 forms of the arrows, Home, End, F1-F4 and the keypad's Enter.
int decode_ss3(const uint8_t *b, size_t n, bool at_end, uint16_t *key, size_t *used) {
  if (n < 3) return at_end ? decoded(alt_key('O'), 2, key, used) : KEY_NEED_MORE;
  if (b[2] == 'M') return decoded(bios_key(0x1C, '\r'), 3, key, used);
  if (b[2] >= '1' && b[2] <= '9') {  // ESC O 5 P: older terminals' modifier form
    if (n < 4) return at_end ? skipped(3, used) : KEY_NEED_MORE;
    const int k = find_letter(letter_keys, std::size(letter_keys), b[3]);
    return k < 0 ? skipped(4, used) : decoded(named_key(k, b[2] - '0'), 4, key, used);
  }
  const int k = find_letter(letter_keys, std::size(letter_keys), b[2]);
  return k < 0 ? skipped(3, used) : decoded(named_key(k, 1), 3, key, used);
}

int decode_utf8(const uint8_t *b, size_t n, bool at_end, uint16_t *key, size_t *used) {
  const uint8_t lead = b[0];
  size_t length = 0;
  uint32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07u;
  } else {
    return skipped(1, used);
  }
  for (size_t i = 1; i < length; ++i) {
    if (i >= n) return at_end ? skipped(n, used) : KEY_NEED_MORE;
    if ((b[i] & 0xC0) != 0x80) return skipped(i, used);
    cp = (cp << 6) | (b[i] & 0x3Fu);
  }
  uint8_t ch = 0;
  if (!cp437_from_unicode(cp, &ch)) return skipped(length, used);
  return decoded(bios_key(0, ch), length, key, used);
}

}  // namespace

int key_decode(const uint8_t *b, size_t n, bool at_end, uint16_t *key, size_t *used) {
  if (n == 0) return KEY_NEED_MORE;
  const uint8_t first = b[0];
  if (first >= 0x80) return decode_utf8(b, n, at_end, key, used);
  if (first != ESC) return decoded(ascii_key(first), 1, key, used);
  if (n == 1) return at_end ? decoded(bios_key(0x01, ESC), 1, key, used) : KEY_NEED_MORE;
  if (b[1] == '[') return decode_csi(b, n, at_end, key, used);
  if (b[1] == 'O') return decode_ss3(b, n, at_end, key, used);
  const uint16_t alt = alt_key(b[1]);
  if (alt != 0) return decoded(alt, 2, key, used);
  return decoded(bios_key(0x01, ESC), 1, key, used);  // Escape, then the byte on its own
}
