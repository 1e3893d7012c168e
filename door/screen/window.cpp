// Pop-up windows and frames.
#include "door/screen/window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "door/screen/cursor.h"
#include "door/screen/screen.h"
#include "platform/console/console.h"

namespace {

// Covers part of the screen with a window and later puts back what was there. window_open returns
// a heap record that owns the saved cells; window_close takes it once, restores cells and cursor
// from it and frees both. Overlapping windows must close in the reverse order of opening, because
// each one restores what it found. draw_box needs no record and can be used alone.
struct BoxPieces {
  uint8_t top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};

constexpr BoxPieces SINGLE_BOX = {218, 191, 192, 217, 196, 179};
constexpr BoxPieces DOUBLE_BOX = {201, 187, 200, 188, 205, 186};

[[noreturn]] void out_of_memory() {
  static const char message[] = "Not enough memory to open window\n";
  console_write_stdout(message, sizeof message - 1);
  std::exit(1);
}

}  // namespace

WindowRecord *window_open(int top, int left, int bottom, int right, uint8_t attribute, int frame) {
  const bool valid =
      top >= 1 && left >= 1 && bottom <= 25 && right <= 80 && top <= bottom && left <= right;
  // An invalid rectangle counts as zero cells, so no negative size reaches the allocation, and the
  // caller still gets a record to close. Four rows of ten columns need 40 cells, or 80 bytes.
  const size_t cells = valid ? static_cast<size_t>(bottom - top + 1) * (right - left + 1) : 0;
  auto *window = new (std::nothrow) WindowRecord{};
  if (window == nullptr) out_of_memory();
  window->saved = new (std::nothrow) uint8_t[cells * 2 + 1];
  if (window->saved == nullptr) {
    delete window;
    out_of_memory();
  }
  window->top = top;
  window->left = left;
  window->bottom = bottom;
  window->right = right;
  window->attribute = attribute;
  window->frame = attribute != 0 ? frame : 0;
  // Has to come before the fill, which overwrites these cells.
  screen_save(top, left, bottom, right, window->saved);
  // A rectangle off the screen is neither saved nor drawn, so closing leaves
  // nothing of it behind.
  if (attribute != 0 && valid) {
    screen_fill(top, left, bottom, right, ' ', attribute);
    // Only the low two bits count: 5 leaves 1, a single frame, and 4 leaves 0, a double one.
    if ((frame & 3) != 2) draw_box(top, left, bottom, right, (frame & 3) != 0, attribute);
  }
  window->cursor_row = cursor_row();
  window->cursor_column = cursor_column();
  window->cursor_was_visible = cursor_visible();
  if (window->cursor_was_visible) cursor_hide();
  cursor_move(top, left);
  return window;
}

void window_close(WindowRecord *window) {
  if (window == nullptr) return;
  // screen_restore rejects the same rectangles as screen_save, so a buffer that was not filled is
  // not read either.
  screen_restore(window->top, window->left, window->bottom, window->right, window->saved);
  cursor_move(window->cursor_row, window->cursor_column);
  if (window->cursor_was_visible) cursor_show();
  delete[] window->saved;
  delete window;
}

void draw_box(int top, int left, int bottom, int right, int single_line, uint8_t attribute) {
  const BoxPieces &p = single_line ? SINGLE_BOX : DOUBLE_BOX;
  screen_put_cell(top, left, p.top_left, attribute);
  screen_put_cell(top, right, p.top_right, attribute);
  screen_put_cell(bottom, left, p.bottom_left, attribute);
  screen_put_cell(bottom, right, p.bottom_right, attribute);
  // Both loops stay between the corners, so a box two columns wide has no horizontal pieces.
  for (int column = left + 1; column < right; ++column) {
    screen_put_cell(top, column, p.horizontal, attribute);
    screen_put_cell(bottom, column, p.horizontal, attribute);
  }
  for (int row = top + 1; row < bottom; ++row) {
    screen_put_cell(row, left, p.vertical, attribute);
    screen_put_cell(row, right, p.vertical, attribute);
  }
}
