// Direct video writes, with the CGA's snow avoidance.
#include "door/screen/screen.h"

#include <cstddef>
#include <cstring>

#include "platform/console/console.h"
#include "platform/console/video.h"

// Addresses text cells by 1-based row and column, turning them into byte offsets from what
// video_memory returns for screen_segment. screen_init has to run first, because it picks both the
// segment and the flag that the other functions rely on. Rectangle functions check their bounds,
// then do their copying between block_begin and block_end. Single cells and text wait for a
// retrace before each cell instead. With screen_direct_write set, these waiting and blanking
// helpers return at once.
uint16_t screen_segment = 0xB800;
int screen_direct_write = 1;

namespace {

constexpr int CELLS = 80 * 25;
constexpr uint16_t CGA_STATUS = 0x3DA;
constexpr uint16_t CGA_MODE = 0x3D8;

uint8_t *memory() { return video_memory(screen_segment); }

// A row is 80 cells of two bytes, so row 2, column 3 gives 160 + 4 = 164 for the character and 165
// for the attribute. The position must already be valid: row 0 would wrap to a huge unsigned
// offset.
size_t cell_offset(int row, int column) {
  return static_cast<size_t>(row - 1) * 160 + static_cast<size_t>(column - 1) * 2;
}

bool valid_cell(int row, int column) {
  return row >= 1 && row <= 25 && column >= 1 && column <= 80;
}

bool valid_rectangle(int top, int left, int bottom, int right) {
  return valid_cell(top, left) && valid_cell(bottom, right) && top <= bottom && left <= right;
}

// On a CGA a single write waits for the start of a horizontal retrace.
void wait_horizontal_retrace() {
  if (screen_direct_write) return;
  // Lets a retrace already under way run out, so that the second loop catches the start of the
  // next one and the write gets its full length.
  while (video_port_in(CGA_STATUS) & 0x01) {
  }
  while (!(video_port_in(CGA_STATUS) & 0x01)) {
  }
}

// On a CGA a block operation blanks the display once for the whole block.
void block_begin() {
  if (screen_direct_write) return;
  while (!(video_port_in(CGA_STATUS) & 0x08)) {
  }
  video_port_out(CGA_MODE, 0x25);
}

// Puts back the mode setting the BIOS has on record. Every path that has called block_begin must
// get here, or a CGA stays blanked.
void block_end() {
  if (screen_direct_write) return;
  video_port_out(CGA_MODE, bios_crt_mode_setting());
}

}  // namespace

void screen_init() {
  console_open();
  // Other modes are switched to mode 3, since the offsets assume rows of 80 text cells.
  if (const int mode = bios_get_video_mode(); mode != 2 && mode != 3 && mode != 7) {
    bios_set_video_mode(3);
  }
  bios_set_display_page(0);
  // Getting 0x10 back unchanged counts as no EGA BIOS; the mode then tells a monochrome adapter
  // from a CGA.
  if (bios_ega_info(0x10) != 0x10) {
    // An EGA or VGA: direct writes, to the segment its mode shows.
    screen_segment = bios_get_video_mode() == 7 ? 0xB000 : 0xB800;
    screen_direct_write = 1;
    return;
  }
  if (bios_get_video_mode() == 7) {
    screen_segment = 0xB000;
    screen_direct_write = 1;
  } else {
    screen_segment = 0xB800;
    screen_direct_write = 0;
  }
}

void screen_fill(int top, int left, int bottom, int right, uint8_t character, uint8_t attribute) {
  if (!valid_rectangle(top, left, bottom, right)) return;
  uint8_t *mem = memory();
  block_begin();
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      const size_t at = cell_offset(row, column);
      mem[at] = character;
      mem[at + 1] = attribute;
    }
  }
  block_end();
}

void screen_put_cell(int row, int column, uint8_t character, uint8_t attribute) {
  if (!valid_cell(row, column)) return;
  uint8_t *mem = memory();
  const size_t at = cell_offset(row, column);
  // One wait covers both bytes of the cell.
  wait_horizontal_retrace();
  mem[at] = character;
  mem[at + 1] = attribute;
}

// Two rows of three columns fill 12 bytes of the buffer; an invalid rectangle leaves it unwritten.
void screen_save(int top, int left, int bottom, int right, uint8_t *buffer) {
  if (!valid_rectangle(top, left, bottom, right)) return;
  const uint8_t *mem = memory();
  const size_t width = static_cast<size_t>(right - left + 1) * 2;
  block_begin();
  for (int row = top; row <= bottom; ++row) {
    const uint8_t *from = mem + cell_offset(row, left);
    for (size_t i = 0; i < width; ++i) *buffer++ = from[i];
  }
  block_end();
}

void screen_restore(int top, int left, int bottom, int right, const uint8_t *buffer) {
  if (!valid_rectangle(top, left, bottom, right)) return;
  uint8_t *mem = memory();
  const size_t width = static_cast<size_t>(right - left + 1) * 2;
  block_begin();
  for (int row = top; row <= bottom; ++row) {
    uint8_t *to = mem + cell_offset(row, left);
    for (size_t i = 0; i < width; ++i) to[i] = *buffer++;
  }
  block_end();
}

void screen_move(int top, int left, int bottom, int right, int to_top, int to_left) {
  if (!valid_rectangle(top, left, bottom, right)) return;
  const int to_bottom = to_top + (bottom - top);
  const int to_right = to_left + (right - left);
  // A destination that is partly off the screen drops the whole move; nothing is clipped.
  if (!valid_rectangle(to_top, to_left, to_bottom, to_right)) return;
  uint8_t *mem = memory();
  const int rows = bottom - top + 1;
  const int width = (right - left + 1) * 2;
  block_begin();
  // Moving rows 1-3 down by one copies row 3 to row 4 first; going from the top would overwrite
  // row 2 before it was read. Overlap within a row is left to memmove.
  if (cell_offset(to_top, to_left) > cell_offset(top, left)) {
    // The destination lies after the source: copy from the last cell back.
    for (int r = rows - 1; r >= 0; --r) {
      std::memmove(mem + cell_offset(to_top + r, to_left), mem + cell_offset(top + r, left),
                   static_cast<size_t>(width));
    }
  } else {
    for (int r = 0; r < rows; ++r) {
      std::memmove(mem + cell_offset(to_top + r, to_left), mem + cell_offset(top + r, left),
                   static_cast<size_t>(width));
    }
  }
  block_end();
}

void screen_write_text(int row, int column, const char *text) {
  if (!valid_cell(row, column) || text == nullptr) return;
  uint8_t *mem = memory();
  // Counting in cells lets text that passes column 80 go on in the next row; row 25, column 80 is
  // cell 1999, the last one written.
  for (size_t cell = cell_offset(row, column) / 2; *text != '\0' && cell < CELLS; ++cell, ++text) {
    wait_horizontal_retrace();
    mem[cell * 2] = static_cast<uint8_t>(*text);
  }
}
