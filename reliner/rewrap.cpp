// Over-long line detection and the reflowing rewrap of a message text.
#include "reliner/rewrap.h"

#include <cstdint>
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

  // A joined paragraph is one long line that is broken many times; its end
  // and its first ">" are found once and kept while i moves through it, so
  // the work stays linear in the text.
  size_t e = 0;
  bool e_known = false;
  size_t quote = 0;  // first ">" at or after i; SIZE_MAX: none left
  bool quote_known = false;
  while (text[i] != '\0') {
    if (!e_known || e < i) {
      e = static_cast<size_t>(strchrnul(text + i, '\r') - text);
      e_known = true;
    }
    const size_t n = e - i;
    const bool ends_in_cr = text[e] == '\r';

    if (n <= RELINER_LINE_MAX) {
      if (!emit(n, ends_in_cr)) return -1;
      i = ends_in_cr ? e + 1 : e;
      continue;
    }
    if (!quote_known || (quote != SIZE_MAX && quote < i)) {
      const char *q = std::strchr(text + i, '>');
      quote = q != nullptr ? static_cast<size_t>(q - text) : SIZE_MAX;
      quote_known = true;
    }
    if (quote < e) {
      // A quoted line keeps its first 72 characters; the rest is dropped and
      // the next line is not joined to it.
      if (!emit(RELINER_LINE_MAX, true)) return -1;
      i = ends_in_cr ? e + 1 : e;
      continue;
    }
    if (ends_in_cr && text[e + 1] != '\0') {
      // Join the next line, unless it is a quote: joined, its ">" would make
      // the paragraph a quote and cut it at 72 characters.
      size_t next_end = static_cast<size_t>(strchrnul(text + e + 1, '\r') - text);
      if (quote > next_end) {
        text[e] = ' ';  // this line now ends where the next one ended
        e = next_end;
      }
    }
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
