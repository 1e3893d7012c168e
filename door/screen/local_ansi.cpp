// The local ANSI interpreter and its parser state.
#include "door/screen/local_ansi.h"

#include <cstddef>

#include "door/screen/cursor.h"
#include "door/screen/local_window.h"
#include "door/screen/screen.h"
#include "door/screen/status_line.h"
#include "door/terminal/ansi_color.h"
#include "platform/console/console.h"

namespace {

constexpr int WINDOW_BOTTOM = 23;
constexpr size_t SEQUENCE_SIZE = 255;
constexpr int NUMBER_CAP = 9999;  // larger numbers all mean "to the edge"

struct AnsiParser {
  int count = 0;                      // 0 idle, 1 after ESC, 2 after ESC [, 3 or more in parameters
  char sequence[SEQUENCE_SIZE] = {};  // from the ESC on
  size_t length = 0;
  int saved_row = 1;
  int saved_column = 1;
};

AnsiParser parser;

int clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

void move_to(int row, int column) {
  cursor_move(clamp(row, 1, WINDOW_BOTTOM), clamp(column, 1, 80));
}

void move_by(int rows, int columns) { move_to(cursor_row() + rows, cursor_column() + columns); }

void clear_window() {
  screen_fill(1, 1, WINDOW_BOTTOM, 80, ' ', 0x07);
  cursor_move(1, 1);
}

// The decimal number at `*at` in the sequence (0 without digits); `*at`
// moves past it.
int read_number(size_t *at) {
  int value = 0;
  while (*at < parser.length && parser.sequence[*at] >= '0' && parser.sequence[*at] <= '9') {
    value = value * 10 + (parser.sequence[*at] - '0');
    if (value > NUMBER_CAP) value = NUMBER_CAP;
    ++*at;
  }
  return value;
}

bool is_digit(int ch) { return ch >= '0' && ch <= '9'; }

void store(int ch) { parser.sequence[parser.length++] = static_cast<char>(ch); }

void set_colours() {
  int attribute = local_bg * 16 + local_fg;
  size_t at = 2;
  for (;;) {
    attribute = ansi_to_ibm(attribute, read_number(&at));
    local_bg = (attribute >> 4) & 0x0F;
    local_fg = attribute & 0x0F;
    if (at >= parser.length || parser.sequence[at] != ';') break;
    ++at;
  }
}

void cursor_position() {
  size_t at = 2;
  const int row = read_number(&at);
  int column = 1;
  if (at < parser.length && parser.sequence[at] == ';') {
    ++at;
    if (at >= parser.length || !is_digit(parser.sequence[at])) return;  // dropped
    column = read_number(&at);
  }
  move_to(row, column);
}

// A final character after parameters.
void final_with_parameters(int ch) {
  size_t at = 2;
  const int n = read_number(&at);
  switch (ch) {
    case 'A':
      move_by(-n, 0);
      break;
    case 'B':
      move_by(n, 0);
      break;
    case 'C':
      move_by(0, n);
      break;
    case 'D':
      move_by(0, -n);
      break;
    case 'H':
    case 'F':
      cursor_position();
      break;
    case 'J':
      if (n == 2) clear_window();
      break;
    case 'm':
      set_colours();
      break;
    case 'n':
      if (n == 6) move_to(parser.saved_row, parser.saved_column);
      break;
    default:
      break;  // unknown: dropped
  }
}

// A final character straight after ESC [.
void final_without_parameters(int ch) {
  switch (ch) {
    case 'A':
      move_by(-1, 0);
      break;
    case 'B':
      move_by(1, 0);
      break;
    case 'C':
      move_by(0, 1);
      break;
    case 'D':
      move_by(0, -1);
      break;
    case 'H':
    case 'F':
      move_to(1, 1);
      break;
    case 'K':
      screen_fill(cursor_row(), cursor_column(), cursor_row(), 80, ' ', 0x07);
      break;
    case 's':
      parser.saved_row = cursor_row();
      parser.saved_column = cursor_column();
      break;
    case 'u':
      move_to(parser.saved_row, parser.saved_column);
      break;
    default:
      break;  // anything else: dropped unseen
  }
}

void plain_character(int ch) {
  switch (ch) {
    case 27:
      parser.length = 0;
      store(ch);
      parser.count = 1;
      break;
    case 7:
      console_bell();
      break;
    case 8:
    case 127:
      local_putc(8);
      break;
    case 9:
      do {
        local_putc(' ');
      } while ((cursor_column() - 1) % 8 != 0);
      break;
    case 10:
      local_putc(10);
      local_putc(13);
      break;
    case 12:
      clear_window();
      break;
    default:
      local_putc(ch);
      break;
  }
}

// Everything but a printable character in the window outside a sequence.
[[gnu::noinline]] void interpret(int ch) {
  if (cursor_row() > WINDOW_BOTTOM) {
    // The cursor stands on the status bar: scroll the window and redraw it.
    screen_move(2, 1, WINDOW_BOTTOM, 80, 1, 1);
    screen_fill(WINDOW_BOTTOM, 1, WINDOW_BOTTOM, 80, ' ', 0x07);
    screen_fill(24, 1, 25, 80, ' ', 0x70);
    cursor_move(WINDOW_BOTTOM, 1);
    status_line_draw();
  }
  switch (parser.count) {
    case 0:
      plain_character(ch);
      break;
    case 1:
      if (ch == '[') {
        store(ch);
        parser.count = 2;
        break;
      }
      local_putc(27);
      if (ch == 27) break;  // a new sequence starts
      local_putc(ch);
      parser.count = 0;
      break;
    case 2:
      if (is_digit(ch)) {
        store(ch);
        parser.count = 3;
        break;
      }
      final_without_parameters(ch);
      parser.count = 0;
      break;
    default:
      if (is_digit(ch) || ch == ';') {
        if (parser.length >= SEQUENCE_SIZE) {
          parser.count = 0;  // too long to be a real sequence
        } else {
          store(ch);
          ++parser.count;
        }
        break;
      }
      final_with_parameters(ch);
      parser.count = 0;
      break;
  }
}

}  // namespace

// Most of what is shown is a printable character outside a sequence with the
// cursor in the window: it goes straight to the window, and this stays small
// enough to be inlined into door_putc.
void local_ansi_putc(int character) {
  const int ch = character & 0xFF;
  if (parser.count == 0 && ch >= ' ' && ch != 127 && cursor_row() <= WINDOW_BOTTOM) {
    local_putc(ch);
  } else {
    interpret(ch);
  }
}

void local_ansi_reset() { parser = AnsiParser{}; }
