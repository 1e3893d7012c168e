// The console renderer, shared by the terminal console and the socket's clients.
#include "platform/console/console_render.h"

#include <cstdio>
#include <cstring>

#include "platform/console/cp437.h"
#include "platform/console/ibm_colour.h"

namespace {

void append_number(std::string &s, int n) {
  // Room for the longest int, "-2147483648", and its ending zero.
  char digits[12];
  const int len = std::snprintf(digits, sizeof digits, "%d", n);
  s.append(digits, static_cast<size_t>(len));
}

void append_position(std::string &s, int row, int column) {
  s += "\x1b[";
  // The video memory counts from 0 and the terminal from 1: row 0, column 0 becomes "1;1".
  append_number(s, row + 1);
  s += ';';
  append_number(s, column + 1);
  s += 'H';
}

void append_attribute(std::string &s, uint8_t attribute) {
  const int fg = attribute & 0x0F;
  const int bg = (attribute >> 4) & 0x07;
  // The leading 0 resets everything, so blinking from an earlier cell cannot carry over. Attribute
  // 0x9E splits into foreground 14, background 1 and the blink bit.
  s += "\x1b[0;";
  append_number(s, (fg < 8 ? 30 : 90) + ibm_colour_to_ansi(fg));
  s += ';';
  append_number(s, 40 + ibm_colour_to_ansi(bg));
  if (attribute & 0x80) s += ";5";
  s += 'm';
}

}  // namespace

void console_render(ConsoleView &view, std::string &out) {
  const bool full = view.full_redraw;
  if (full) {
    out += "\x1b[0m\x1b[2J";
    // Forgetting colours and position makes the first cell drawn send both.
    view.attribute = -1;
    view.term_row = -1;
  }
  const uint8_t *mem = video_memory(video_shown_segment());
  const bool cells_changed = full || std::memcmp(mem, view.shadow, VIDEO_BYTES) != 0;
  for (int i = 0; cells_changed && i < VIDEO_ROWS * VIDEO_COLUMNS; ++i) {
    const uint8_t ch = mem[i * 2];
    const uint8_t attribute = mem[i * 2 + 1];
    if (!full && ch == view.shadow[i * 2] && attribute == view.shadow[i * 2 + 1]) continue;
    const int row = i / VIDEO_COLUMNS;
    const int column = i % VIDEO_COLUMNS;
    // Noted for hidden rows too, so they do not count as changed again. Changing `hidden_rows`
    // therefore needs a full redraw.
    view.shadow[i * 2] = ch;
    view.shadow[i * 2 + 1] = attribute;
    if (row < view.hidden_rows) continue;
    if (view.cursor_shown != 0) {
      out += "\x1b[?25l";
      view.cursor_shown = 0;
    }
    // Neighbours need no move: after column 4 is written the terminal's cursor already stands at
    // column 5.
    if (row != view.term_row || column != view.term_column) {
      append_position(out, row - view.hidden_rows, column);
    }
    if (attribute != view.attribute) {
      append_attribute(out, attribute);
      view.attribute = attribute;
    }
    char glyph[4];
    out.append(glyph, cp437_utf8(ch, glyph));
    // Without wrap the cursor does not move on to the next row after the last column, so its place
    // is marked unknown and the next cell is positioned explicitly.
    view.term_row = column + 1 < VIDEO_COLUMNS ? row : -1;
    view.term_column = column + 1;
  }
  view.full_redraw = false;

  int row = 0;
  int column = 0;
  uint16_t shape = 0;
  bios_get_cursor(&row, &column, &shape);
  // The high byte of the shape holds the start line; 0x20 or more there, as in 0x2000, hides the
  // cursor.
  const bool visible = (shape >> 8) < 0x20 && row >= view.hidden_rows && row < VIDEO_ROWS &&
                       column >= 0 && column < VIDEO_COLUMNS;
  if (visible) {
    if (row != view.term_row || column != view.term_column) {
      append_position(out, row - view.hidden_rows, column);
      view.term_row = row;
      view.term_column = column;
    }
    if (view.cursor_shown != 1) {
      out += "\x1b[?25h";
      view.cursor_shown = 1;
    }
  } else if (view.cursor_shown != 0) {
    out += "\x1b[?25l";
    view.cursor_shown = 0;
  }
}
