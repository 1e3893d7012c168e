// Table-driven decoding of terminal key sequences into BIOS keys.
#include "platform/console/key_decoder.h"

#include <iterator>

#include "platform/console/bios_key_names.h"
#include "platform/console/cp437.h"
#include "platform/console/utf8.h"

namespace {

// A key's scan codes with Shift, Ctrl or Alt held, as the BIOS gives them.
struct ModifiedKey {
  uint8_t plain, shift, ctrl, alt;
};

constexpr ModifiedKey MODIFIED_KEYS[] = {
    {SCAN_F1, 0x54, 0x5E, 0x68},
    {SCAN_F2, 0x55, 0x5F, 0x69},
    {SCAN_F3, 0x56, 0x60, 0x6A},
    {SCAN_F4, 0x57, 0x61, 0x6B},
    {SCAN_F5, 0x58, 0x62, 0x6C},
    {SCAN_F6, 0x59, 0x63, 0x6D},
    {SCAN_F7, 0x5A, 0x64, 0x6E},
    {SCAN_F8, 0x5B, 0x65, 0x6F},
    {SCAN_F9, 0x5C, 0x66, 0x70},
    {SCAN_F10, 0x5D, 0x67, 0x71},
    {SCAN_F11, 0x87, 0x89, 0x8B},
    {SCAN_F12, 0x88, 0x8A, 0x8C},
    {SCAN_HOME, SCAN_HOME, 0x77, 0x97},
    {SCAN_UP, SCAN_UP, 0x8D, 0x98},
    {SCAN_PAGE_UP, SCAN_PAGE_UP, 0x84, 0x99},
    {SCAN_LEFT, SCAN_LEFT, 0x73, 0x9B},
    {SCAN_RIGHT, SCAN_RIGHT, 0x74, 0x9D},
    {SCAN_END, SCAN_END, 0x75, 0x9F},
    {SCAN_DOWN, SCAN_DOWN, 0x91, 0xA0},
    {SCAN_PAGE_DOWN, SCAN_PAGE_DOWN, 0x76, 0xA1},
    {SCAN_INSERT, SCAN_INSERT, 0x92, 0xA2},
    {SCAN_DELETE, SCAN_DELETE, 0x93, 0xA3},
};

struct FinalKey {
  char final;
  uint8_t scan;
};

// CSI and SS3 sequences ending in a letter: ESC [ A, ESC O P, ESC [ 1 ; 5 P.
constexpr FinalKey LETTER_KEYS[] = {
    {'A', SCAN_UP},  {'B', SCAN_DOWN}, {'C', SCAN_RIGHT}, {'D', SCAN_LEFT}, {'H', SCAN_HOME},
    {'F', SCAN_END}, {'P', SCAN_F1},   {'Q', SCAN_F2},    {'R', SCAN_F3},   {'S', SCAN_F4},
};

struct NumberKey {
  int number;
  uint8_t scan;
};

// VT220-style sequences ESC [ n ~ (rxvt: final $ shift, ^ ctrl, @ both).
constexpr NumberKey TILDE_KEYS[] = {
    {1, SCAN_HOME},      {2, SCAN_INSERT}, {3, SCAN_DELETE}, {4, SCAN_END},  {5, SCAN_PAGE_UP},
    {6, SCAN_PAGE_DOWN}, {7, SCAN_HOME},   {8, SCAN_END},    {11, SCAN_F1},  {12, SCAN_F2},
    {13, SCAN_F3},       {14, SCAN_F4},    {15, SCAN_F5},    {17, SCAN_F6},  {18, SCAN_F7},
    {19, SCAN_F8},       {20, SCAN_F9},    {21, SCAN_F10},   {23, SCAN_F11}, {24, SCAN_F12},
};

// The Linux console's ESC [ [ A ... ESC [ [ E.
constexpr FinalKey LINUX_CONSOLE_KEYS[] = {
    {'A', SCAN_F1}, {'B', SCAN_F2}, {'C', SCAN_F3}, {'D', SCAN_F4}, {'E', SCAN_F5},
};

constexpr uint8_t ESC = 0x1B;
constexpr size_t MAX_SEQUENCE = 32;

constexpr uint16_t ESCAPE_KEY = bios_key_word(bios_ascii_scan(ESC), ESC);

// The BIOS key of one ASCII byte typed on its own.
uint16_t ascii_key(uint8_t ch) {
  // Backspace, whichever of DEL and BS the terminal sends for it.
  if (ch == 0x7F) ch = '\b';
  return bios_key_word(bios_ascii_scan(ch), ch);
}

// Alt+key for the byte after an ESC; 0 when the BIOS has no Alt form of it.
uint16_t alt_key(uint8_t ch) {
  if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) {
    return bios_extended_word(bios_alt_key(ch));
  }
  if (ch >= '1' && ch <= '9') return bios_key_word(static_cast<uint8_t>(0x78 + (ch - '1')), 0);
  switch (ch) {
    case '0':
      return bios_key_word(0x81, 0);
    case '-':
      return bios_key_word(0x82, 0);
    case '=':
      return bios_key_word(0x83, 0);
    case 0x7F:
    case '\b':
      return bios_key_word(bios_ascii_scan('\b'), 0);  // Alt+Backspace
    case '\r':
      return bios_key_word(bios_ascii_scan('\r'), 0);  // Alt+Enter
    default:
      return 0;
  }
}

// A key of the modifier table, by its plain scan code and xterm's modifier
// parameter: 1 + (shift 1, alt 2, ctrl 4).
uint16_t modified_key(uint8_t plain, int modifier) {
  const int bits = modifier > 1 ? modifier - 1 : 0;
  uint8_t scan = plain;
  for (const ModifiedKey &k : MODIFIED_KEYS) {
    if (k.plain != plain) continue;
    if (bits & 2) {
      scan = k.alt;
    } else if (bits & 4) {
      scan = k.ctrl;
    } else if (bits & 1) {
      scan = k.shift;
    }
  }
  return bios_key_word(scan, 0);
}

// The scan code for a final byte; 0 when the table has none.
uint8_t find_letter(const FinalKey *table, size_t count, uint8_t final) {
  for (size_t i = 0; i < count; ++i) {
    if (static_cast<uint8_t>(table[i].final) == final) return table[i].scan;
  }
  return 0;
}

uint8_t find_number(int number) {
  for (const NumberKey &k : TILDE_KEYS) {
    if (k.number == number) return k.scan;
  }
  return 0;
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
    if (n < 4) return at_end ? decoded(ESCAPE_KEY, 1, key, used) : KEY_NEED_MORE;
    const uint8_t k = find_letter(LINUX_CONSOLE_KEYS, std::size(LINUX_CONSOLE_KEYS), b[3]);
    return k == 0 ? skipped(4, used) : decoded(modified_key(k, 1), 4, key, used);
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
        const uint8_t k = find_number(params[0]);
        if (k == 0) return skipped(length, used);
        int m = modifier;
        if (c == '$') m = 2;
        if (c == '^') m = 5;
        if (c == '@') m = 6;
        return decoded(modified_key(k, m), length, key, used);
      }
      if (c == 'Z') {  // Shift+Tab
        return decoded(bios_key_word(bios_ascii_scan('\t'), 0), length, key, used);
      }
      const uint8_t k = find_letter(LETTER_KEYS, std::size(LETTER_KEYS), c);
      if (k == 0) return skipped(length, used);
      return decoded(modified_key(k, modifier), length, key, used);
    } else {
      return skipped(i, used);  // a control byte inside: give up on the prefix
    }
  }
  if (at_end)
    return n == 2 ? decoded(bios_key_word(bios_ascii_scan('['), 0), 2, key, used)
                  : skipped(n, used);
  return KEY_NEED_MORE;
}

// ESC O x: SS3 forms of the arrows, Home, End, F1-F4 and the keypad's Enter.
int decode_ss3(const uint8_t *b, size_t n, bool at_end, uint16_t *key, size_t *used) {
  if (n < 3) return at_end ? decoded(alt_key('O'), 2, key, used) : KEY_NEED_MORE;
  if (b[2] == 'M') return decoded(bios_key_word(bios_ascii_scan('\r'), '\r'), 3, key, used);
  if (b[2] >= '1' && b[2] <= '9') {  // ESC O 5 P: older terminals' modifier form
    if (n < 4) return at_end ? skipped(3, used) : KEY_NEED_MORE;
    const uint8_t k = find_letter(LETTER_KEYS, std::size(LETTER_KEYS), b[3]);
    return k == 0 ? skipped(4, used) : decoded(modified_key(k, b[2] - '0'), 4, key, used);
  }
  const uint8_t k = find_letter(LETTER_KEYS, std::size(LETTER_KEYS), b[2]);
  return k == 0 ? skipped(3, used) : decoded(modified_key(k, 1), 3, key, used);
}

// A UTF-8 character typed: its code page 437 byte. Malformed sequences and
// characters without a glyph are no key.
int decode_utf8(const uint8_t *b, size_t n, bool at_end, uint16_t *key, size_t *used) {
  Utf8Decoder decoder{};
  for (size_t i = 0; i < n; ++i) {
    uint32_t code_point = 0;
    switch (utf8_decode_byte(&decoder, b[i], &code_point)) {
      case UTF8_MORE:
        continue;
      case UTF8_CHARACTER: {
        uint8_t ch = 0;
        if (!cp437_from_unicode(code_point, &ch)) return skipped(i + 1, used);
        return decoded(bios_key_word(0, ch), i + 1, key, used);
      }
      case UTF8_MALFORMED:
        return skipped(i + 1, used);
      case UTF8_CUT_SHORT:
        return skipped(i, used);  // the byte that cut it starts the next key
    }
  }
  return at_end ? skipped(n, used) : KEY_NEED_MORE;
}

}  // namespace

int key_decode(const uint8_t *b, size_t n, bool at_end, uint16_t *key, size_t *used) {
  if (n == 0) return KEY_NEED_MORE;
  const uint8_t first = b[0];
  if (first >= 0x80) return decode_utf8(b, n, at_end, key, used);
  if (first != ESC) return decoded(ascii_key(first), 1, key, used);
  if (n == 1) return at_end ? decoded(ESCAPE_KEY, 1, key, used) : KEY_NEED_MORE;
  if (b[1] == '[') return decode_csi(b, n, at_end, key, used);
  if (b[1] == 'O') return decode_ss3(b, n, at_end, key, used);
  const uint16_t alt = alt_key(b[1]);
  if (alt != 0) return decoded(alt, 2, key, used);
  return decoded(ESCAPE_KEY, 1, key, used);  // Escape, then the byte on its own
}
