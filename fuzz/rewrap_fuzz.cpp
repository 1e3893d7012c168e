// The rewrap on any text: every line of the result fits, a second look
// finds nothing left to fix, and nothing is lost but the documented cut of a
// quoted line (without a ">" in the text, every character other than the
// blanks and CRs the reflow trades comes out again, in order).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "reliner/rewrap.h"

namespace {

std::string printing(const char *text, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (text[i] != ' ' && text[i] != '\r') out += text[i];
  }
  return out;
}

bool is_subsequence(const std::string &part, const std::string &whole) {
  size_t at = 0;
  for (char c : whole) {
    if (at < part.size() && part[at] == c) ++at;
  }
  return at == part.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > RELINER_TEXT_MAX - 1) return 0;
  static char text[RELINER_TEXT_MAX + 1];
  static char original[RELINER_TEXT_MAX + 1];
  static char out[RELINER_TEXT_MAX];
  std::memcpy(text, data, size);
  text[size] = '\0';
  bool needs_fix = false;
  size_t length = reliner_scan(text, &needs_fix);
  if (length != std::strlen(text)) std::abort();
  std::memcpy(original, text, length + 1);
  long got = reliner_rewrap(text, out, sizeof out);
  if (got < 0) return 0;  // would pass the limit: the message is copied unchanged
  if (static_cast<size_t>(got) >= sizeof out || out[got] != '\0') std::abort();
  bool again = false;
  if (reliner_scan(out, &again) != static_cast<size_t>(got) || again) std::abort();
  std::string before = printing(original, length);
  std::string after = printing(out, static_cast<size_t>(got));
  if (std::memchr(original, '>', length) == nullptr ? after != before
                                                    : !is_subsequence(after, before)) {
    std::abort();
  }
  if (!needs_fix && std::strcmp(out, original) != 0) std::abort();  // nothing to fix: byte for byte
  return 0;
}
