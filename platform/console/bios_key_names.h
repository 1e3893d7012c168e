// The PC keyboard's keys by name, as the BIOS reports them. A BIOS key word
// holds the scan code in its high byte and the ASCII code (0 for an extended
// key) in its low one; local_get_key gives the ASCII code, or 256 + the scan
// code for an extended key. The key decoder makes keys with these names and
// the hot-key tables look for them.
#pragma once

#include <cstdint>

// Scan codes of the ASCII characters on a US keyboard (0: none). A letter's
// is also the scan code of its Ctrl and Alt forms.
// clang-format off
inline constexpr uint8_t BIOS_ASCII_SCANS[128] = {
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

// The scan code of the key that types `ch` (0-127).
constexpr uint8_t bios_ascii_scan(int ch) { return BIOS_ASCII_SCANS[ch & 0x7F]; }

// Scan codes of the keys that type no character: the extended keys.
enum BiosScan : uint8_t {
  SCAN_F1 = 0x3B,
  SCAN_F2 = 0x3C,
  SCAN_F3 = 0x3D,
  SCAN_F4 = 0x3E,
  SCAN_F5 = 0x3F,
  SCAN_F6 = 0x40,
  SCAN_F7 = 0x41,
  SCAN_F8 = 0x42,
  SCAN_F9 = 0x43,
  SCAN_F10 = 0x44,
  SCAN_HOME = 0x47,
  SCAN_UP = 0x48,
  SCAN_PAGE_UP = 0x49,
  SCAN_LEFT = 0x4B,
  SCAN_RIGHT = 0x4D,
  SCAN_END = 0x4F,
  SCAN_DOWN = 0x50,
  SCAN_PAGE_DOWN = 0x51,
  SCAN_INSERT = 0x52,
  SCAN_DELETE = 0x53,
  SCAN_F11 = 0x85,
  SCAN_F12 = 0x86,
};

// The BIOS key word of a key.
constexpr uint16_t bios_key_word(uint8_t scan, uint8_t ascii) {
  return static_cast<uint16_t>((scan << 8) | ascii);
}

// local_get_key's code of an extended key: 256 + its scan code.
inline constexpr int BIOS_EXTENDED = 256;

constexpr int bios_extended_key(uint8_t scan) { return BIOS_EXTENDED + scan; }

// Alt+letter (either case) is the letter's key with no ASCII code.
constexpr int bios_alt_key(int letter) { return bios_extended_key(bios_ascii_scan(letter)); }

// The BIOS key word of an extended key's code.
constexpr uint16_t bios_extended_word(int key) {
  return bios_key_word(static_cast<uint8_t>(key - BIOS_EXTENDED), 0);
}

// The code of a BIOS key word: its ASCII code, or for an extended key 256 +
// its scan code.
constexpr int bios_key_code(uint16_t word) {
  const int ascii = word & 0xFF;
  return ascii != 0 ? ascii : bios_extended_key(static_cast<uint8_t>(word >> 8));
}

// Keys as local_get_key gives them.
enum : int {
  KEY_BACKSPACE = 8,
  KEY_TAB = 9,
  KEY_ENTER = 13,
  KEY_ESCAPE = 27,
  KEY_F1 = bios_extended_key(SCAN_F1),
  KEY_F2 = bios_extended_key(SCAN_F2),
  KEY_F3 = bios_extended_key(SCAN_F3),
  KEY_F4 = bios_extended_key(SCAN_F4),
  KEY_F5 = bios_extended_key(SCAN_F5),
  KEY_F6 = bios_extended_key(SCAN_F6),
  KEY_F7 = bios_extended_key(SCAN_F7),
  KEY_F8 = bios_extended_key(SCAN_F8),
  KEY_F9 = bios_extended_key(SCAN_F9),
  KEY_F10 = bios_extended_key(SCAN_F10),
  KEY_F11 = bios_extended_key(SCAN_F11),
  KEY_F12 = bios_extended_key(SCAN_F12),
  KEY_HOME = bios_extended_key(SCAN_HOME),
  KEY_UP = bios_extended_key(SCAN_UP),
  KEY_PAGE_UP = bios_extended_key(SCAN_PAGE_UP),
  KEY_LEFT = bios_extended_key(SCAN_LEFT),
  KEY_RIGHT = bios_extended_key(SCAN_RIGHT),
  KEY_END = bios_extended_key(SCAN_END),
  KEY_DOWN = bios_extended_key(SCAN_DOWN),
  KEY_PAGE_DOWN = bios_extended_key(SCAN_PAGE_DOWN),
  KEY_INSERT = bios_extended_key(SCAN_INSERT),
  KEY_DELETE = bios_extended_key(SCAN_DELETE),
  KEY_ALT_C = bios_alt_key('C'),
  KEY_ALT_D = bios_alt_key('D'),
  KEY_ALT_H = bios_alt_key('H'),
  KEY_ALT_L = bios_alt_key('L'),
  KEY_ALT_R = bios_alt_key('R'),
  KEY_ALT_T = bios_alt_key('T'),
  KEY_ALT_Z = bios_alt_key('Z'),
};
