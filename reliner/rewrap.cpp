// Over-long line detection and the reflowing rewrap of a message text.
#include "reliner/rewrap.h"

#include <cstring>

bool reliner_needs_fix(const char *text, size_t length) {
  const char *p = text;
  const char *end = text + length;
  while (p < end) {
    const auto *cr = static_cast<const char *>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
    const char *line_end = cr != nullptr ? cr : end;
    if (static_cast<size_t>(line_end - p) > RELINER_LINE_MAX) return true;
    if (cr == nullptr) break;
    p = cr + 1;
  }
  return false;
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
    size_t e = i;
    while (text[e] != '\0' && text[e] != '\r') ++e;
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
