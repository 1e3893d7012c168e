// The cursor calls over the BIOS video services.
#include "door/screen/cursor.h"

#include <cstdint>

#include "platform/console/video.h"

// Translates between 1-based screen positions and the BIOS's 0-based ones, and keeps the first
// cursor shape read so that a hidden cursor can be shown again.
int cursor_saved_start = -1;
int cursor_saved_end = -1;

namespace {

uint16_t current_shape() {
  uint16_t shape = 0;
  bios_get_cursor(nullptr, nullptr, &shape);
  return shape;
}

void store_shape_once() {
  // Only the first shape is kept; a second hide would otherwise store the hidden shape 0x2000.
  if (cursor_saved_start != -1) return;
  const uint16_t shape = current_shape();
  // Start line in the high byte, end line in the low: 0x0607 gives 6 and 7.
  cursor_saved_start = shape >> 8;
  cursor_saved_end = shape & 0xFF;
}

}  // namespace

void cursor_move(int row, int column) { bios_set_cursor_position(row - 1, column - 1); }

int cursor_row() {
  int row = 0;
  bios_get_cursor(&row, nullptr, nullptr);
  return row + 1;
}

int cursor_column() {
  int column = 0;
  bios_get_cursor(nullptr, &column, nullptr);
  return column + 1;
}

void cursor_hide() {
  store_shape_once();
  bios_set_cursor_shape(0x2000);
}

void cursor_show() {
  store_shape_once();
  bios_set_cursor_shape(static_cast<uint16_t>((cursor_saved_start << 8) | cursor_saved_end));
}

int cursor_visible() { return (current_shape() >> 8) < 0x20 ? 1 : 0; }
