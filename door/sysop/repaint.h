// Repainting the caller's screen (and the local window) from a saved copy of
// the whole local screen, after the DOS shell or the built-in chat.
#pragma once

#include <cstdint>

// `saved` holds 25 rows of 80 cells, a character and an attribute byte each.
void repaint_caller_screen(const uint8_t *saved);

// The door's screen back after the sysop's break (the DOS shell, the chat):
// the caller's screen cleared and repainted from `saved`, the colours
// `fg` on `bg` and the cursor at `column`, `row` again on both sides; the
// local window's cells exactly as saved, also the two cells of row 23 the
// caller's repaint leaves out.
void repaint_after_break(const uint8_t *saved, int fg, int bg, int column, int row);
