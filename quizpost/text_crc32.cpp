// CRC-32 over a text with the usual 256-entry table.
#include "quizpost/text_crc32.h"

#include <array>

namespace {

// Builds, at compile time, the table that lets text_crc32 take in a whole byte with one lookup.
// Entry 128, for example, shifts down to 1 in seven steps, and the eighth makes it 0xEDB88320.
constexpr std::array<uint32_t, 256> make_table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> CRC_TABLE = make_table();

}  // namespace

uint32_t text_crc32(const char *text) {
  // An empty text returns this value unchanged.
  uint32_t crc = 0xFFFFFFFFU;
  for (const char *p = text; *p != '\0'; ++p) {
    crc = CRC_TABLE[(crc ^ static_cast<uint8_t>(*p)) & 0xFFU] ^ (crc >> 8);
  }
  return crc;
}
