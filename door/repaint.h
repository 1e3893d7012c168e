// Repainting the caller's screen (and the local window) from a saved copy of
// the whole local screen, after the DOS shell or the built-in chat.
#pragma once

#include <cstdint>

// `saved` holds 25 rows of 80 cells, a character and an attribute byte each.
void repaint_caller_screen(const uint8_t *saved);
