// Over-long line detection and the reflowing rewrap of a message text.
#include "reliner/rewrap.h"

#include <cstring>

size_t reliner_scan(const char *text, bool *needs_fix) {
  bool too_long = false;
  const char *p = text;
  for (;;) {
    const char *line_end = strchrnul(p, '\r');
    if (static_cast<size_t>(line_end - p) > RELINER_LINE_MAX) too_long = true;
    if (*line_end == '\0') {
      *needs_fix = too_long;
      return static_cast<size_t>(line_end - text);
    }
    p = line_end + 1;
  }
}

long reliner_rewrap(char *text, char *out, size_t capacity) {
  if (capacity == 0) return -1;
  const size_t room = capacity - 1;  // the closing NUL always fits
  size_t i = 0;
  size_t o = 0;
  // Appends `n` bytes of the line at i and, when asked, a CR.
  auto emit = [&](size_t n, bool cr) {
    size_t need = n + (cr ? 1 : 0);
    if (need > room - o) return false;
    std::memcpy(out + o, text + i, n);
    o += n;
    if (cr) out[o++] = '\r';
    return true;
  };

  while (text[i] != '\0') {
    const auto e = static_cast<size_t>(strchrnul(text + i, '\r') - text);
    const size_t n = e - i;
    const bool ends_in_cr = text[e] == '\r';

    if (n <= RELINER_LINE_MAX) {
      if (!emit(n, ends_in_cr)) return -1;
      i = ends_in_cr ? e + 1 : e;
      continue;
    }
    if (std::memchr(text + i, '>', n) != nullptr) {
      // A quoted line keeps its first 72 characters; the rest is dropped and
      // the next line is not joined to it.
      if (!emit(RELINER_LINE_MAX, true)) return -1;
      i = ends_in_cr ? e + 1 : e;
      continue;
    }
    if (ends_in_cr && text[e + 1] != '\0') text[e] = ' ';  // join the next line
    if (text[i + RELINER_LINE_MAX] == ' ') {
      if (!emit(RELINER_LINE_MAX, true)) return -1;
      i += RELINER_LINE_MAX + 1;
      continue;
    }
    size_t k = RELINER_LINE_MAX - 1;
    while (k > 0 && text[i + k] != ' ') --k;
    if (k > 0) {
      if (!emit(k, true)) return -1;
      i += k + 1;
    } else {
      // No blank to break at: a hard break, no character lost.
      if (!emit(RELINER_LINE_MAX, true)) return -1;
      i += RELINER_LINE_MAX;
    }
  }
  out[o] = '\0';
  return static_cast<long>(o);
}
