// The line fixer's text rules: which message texts have over-long lines, and
// the rewrap that reflows them to lines of at most 72 characters.
#pragma once

#include <cstddef>

inline constexpr size_t RELINER_TEXT_MAX = 65000;  // largest text handled, NUL included
inline constexpr size_t RELINER_LINE_MAX = 72;     // longest line left alone

// Scans the NUL-terminated text (lines end at a CR or the NUL): returns its
// length up to the NUL and sets `needs_fix` when a line has more than
// RELINER_LINE_MAX characters.
size_t reliner_scan(const char *text, bool *needs_fix);

// Rewraps the NUL-terminated text `text` into `out`, which holds `capacity`
// bytes with the closing NUL. `text` is worked on in place: the CR that ends
// a broken line is turned into a blank so that the next line continues it.
// Returns the new text's length without its NUL, or -1 when the result would
// not fit (then `out` holds nothing usable).
long reliner_rewrap(char *text, char *out, size_t capacity);
