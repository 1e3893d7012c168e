// The user-name hash and the probe arithmetic of USERS.IDX and ALIAS.IDX.
#include "bbsdata/name_hash.h"

#include "bbsdata/user_records.h"

namespace {
int upper_ascii(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }
}  // namespace

int32_t name_hash(const char *name) {
  const auto modulus = static_cast<int32_t>(INDEX_SLOTS);
  int32_t h = 0;
  for (const char *p = name; *p != '\0'; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    const int32_t value = byte == 0xFF ? -1 : upper_ascii(byte);
    // Taking the remainder at each byte keeps h within 65520 of zero, so h * 256 + value fits in
    // 32 bits however long the name is. "ab" gives 65, then 65 * 256 + 66 = 16706.
    h = (h * 256 + value) % modulus;
  }
  return h;
}

uint16_t index_home_slot(const char *name) {
  int32_t h = name_hash(name);
  // A lone FFh byte hashes to -1, which becomes 65520 here and slot 65521 below.
  if (h < 0) h += static_cast<int32_t>(INDEX_SLOTS);
  return static_cast<uint16_t>(h + 1);
}

uint16_t index_next_slot(uint16_t slot) {
  return slot >= INDEX_SLOTS ? 1 : static_cast<uint16_t>(slot + 1);
}

uint16_t index_previous_slot(uint16_t slot) {
  return slot <= 1 ? static_cast<uint16_t>(INDEX_SLOTS) : static_cast<uint16_t>(slot - 1);
}

bool index_names_equal(const char *a, const char *b) {
  for (;; ++a, ++b) {
    const int ca = upper_ascii(static_cast<unsigned char>(*a));
    const int cb = upper_ascii(static_cast<unsigned char>(*b));
    // Differences are tested first, so a zero below means both names ended together.
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}
