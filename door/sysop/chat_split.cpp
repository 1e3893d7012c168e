// The split-screen chat: the sysop's pane above the divider, the caller's
// below it, each with its own colour, word wrap and scrolling.
#include <cstdint>
#include <string>

#include "door/screen/local_keyboard.h"
#include "door/screen/screen.h"
#include "door/sysop/chat_modes.h"
#include "door/terminal/door_input.h"
#include "door/terminal/door_output.h"

namespace {

constexpr int ESC = 27;
constexpr int FORM_FEED = 12;
constexpr int DIVIDER_ROW = 11;

struct Pane {
  int first_row;  // the pane's top row
  int kept_row;   // the first of the four rows a scroll keeps
  int colour;     // foreground on black
  int column;     // where the next character goes
  int row;
};

// Ten rows each: 1-10 and 12-21. A scroll keeps the last four on the first
// four, so typing goes on on the fifth.
constexpr Pane SYSOP_START{1, 7, 15, 1, 1};
constexpr Pane CALLER_START{12, 18, 11, 1, 12};

int last_row(const Pane &pane) { return pane.first_row + 9; }

void pane_scroll(const Pane &pane) {
  uint8_t kept[4 * 80 * 2];
  screen_save(pane.kept_row, 1, pane.kept_row + 3, 80, kept);
  door_goto_xy(1, pane.first_row);
  for (int i = 0; i < 10; ++i) door_puts("\x1b[K\n");
  door_goto_xy(1, pane.first_row);
  door_set_color(pane.colour, 0);
  for (int i = 0; i < 4 * 80; ++i) door_putc(kept[i * 2]);
}

void next_row(Pane &pane) {
  pane.column = 1;
  if (++pane.row > last_row(pane)) {
    pane_scroll(pane);
    pane.row = pane.first_row + 4;
  }
  door_goto_xy(1, pane.row);
}

// A key at column 80: the word being typed goes to the next row with it; a
// blank is dropped and the new row starts empty.
void word_wrap(Pane &pane, int key) {
  std::string carried;
  if (key != ' ') {
    uint8_t line[79 * 2];
    screen_save(pane.row, 1, pane.row, 79, line);
    int blank = 0;
    for (int column = 79; column >= 1 && blank == 0; --column) {
      if (line[(column - 1) * 2] == ' ') blank = column;
    }
    if (blank == 0) {
      door_printf("\n");
    } else {
      for (int i = 0; i < 80 - blank; ++i) door_puts("\b \b");
      for (int column = blank + 1; column <= 79; ++column) {
        carried += static_cast<char>(line[(column - 1) * 2]);
      }
    }
    carried += static_cast<char>(key);
  }
  next_row(pane);
  for (const char ch : carried) door_putc(static_cast<unsigned char>(ch));
  pane.column = static_cast<int>(carried.size()) + 1;
}

void pane_key(Pane &pane, int key) {
  if (key == '\r' || (key == ' ' && pane.column == 79)) {
    next_row(pane);
  } else if (key == '\b') {
    if (pane.column > 1) {
      door_puts("\b \b");
      --pane.column;
    }
  } else if (pane.column < 80) {
    door_putc(key);
    ++pane.column;
  } else {
    word_wrap(pane, key);
  }
}

void draw_frame() {
  door_putc(FORM_FEED);
  // A form feed clears an ANSI-BBS terminal but not an xterm-like one.
  door_printf("\x1b[2J");
  door_goto_xy(1, DIVIDER_ROW);
  door_set_color(14, 0);
  for (int i = 0; i < 80; ++i) door_putc(205);
  door_goto_xy(33, DIVIDER_ROW);
  door_set_color(14, 0);
  door_putc('[');
  door_set_color(10, 0);
  door_puts(" Chat Mode ");
  door_set_color(14, 0);
  door_putc(']');
  door_goto_xy(1, 1);
  door_set_color(SYSOP_START.colour, 0);
}

}  // namespace

void chat_split_screen() {
  Pane sysop = SYSOP_START;
  Pane caller = CALLER_START;
  const Pane *last = &sysop;
  const auto take = [&last](Pane &pane) {
    if (last == &pane) return;
    door_set_color(pane.colour, 0);
    door_goto_xy(pane.column, pane.row);
    last = &pane;
  };
  draw_frame();
  for (;;) {
    if (local_key_waiting() != 0) {
      // door_getc serves hot keys; after one it waits on, and the next key
      // from either side counts as the sysop's.
      const int key = door_getc();
      if (key == 0 || key == FORM_FEED) continue;
      take(sysop);
      if (key == ESC) return;
      pane_key(sysop, key);
    } else if (door_caller_key_ready() != 0) {
      const int key = door_getc();
      if (key == FORM_FEED || key >= BIOS_EXTENDED) continue;  // a cursor or function key
      take(caller);
      pane_key(caller, key);  // the caller's ESC is an ordinary byte
    } else {
      chat_idle(true);
    }
  }
}
