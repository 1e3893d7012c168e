// door_display_file, its breakable form, and the screen repaint.
#include "door/file_display.h"

#include <cctype>
#include <cstdio>

#include "door/ansi_color.h"
#include "door/door_info.h"
#include "door/terminal_input.h"
#include "door/terminal_output.h"
#include "platform/dos_file.h"

namespace {

// Shows text files with a pause every 22 line ends, and redraws a saved screen for the caller.
// Both send their output through door_putc, one character at a time.
constexpr int PAGE_LINES = 22;

enum class Answer { more, nonstop, stop };

Answer more_prompt(bool breakable) {
  // Each erase string must blank the whole of its own prompt; a longer prompt text needs more
  // blanks here.
  const char *erase = breakable ? "\r                                       \r"
                                : "\r                               \r";
  door_puts(breakable ? "<S>top, <N>onstop or <ENTER> for more? "
                      : "<N>onstop or <ENTER> for more? ");
  for (;;) {
    // The mask keeps the value in the range std::toupper accepts; a negative one would be
    // undefined.
    const int key = std::toupper(door_getc() & 0xFF);
    Answer answer = Answer::more;
    if (key == 'N') {
      answer = Answer::nonstop;
    } else if (breakable && key == 'S') {
      answer = Answer::stop;
    } else if (key != 13) {
      continue;
    }
    door_puts(erase);
    return answer;
  }
}

void display(const char *path, bool breakable) {
  FILE *file = dos_fopen(path, "rt", DOS_SHARE_DENY_NONE);
  if (file == nullptr) return;
  bool nonstop = false;
  int lines = 0;
  for (int ch = 0; (ch = std::fgetc(file)) != EOF;) {
    door_putc(ch);
    if (breakable && door_key_pressed() != 0 && door_getc() == ' ') {
      door_putc('\n');
      door_set_color(7, 0);
      break;
    }
    if (ch != '\n' || nonstop || ++lines < PAGE_LINES) continue;
    lines = 0;
    const Answer answer = more_prompt(breakable);
    if (answer == Answer::stop) break;
    nonstop = answer == Answer::nonstop;
  }
  std::fclose(file);
}

}  // namespace

void door_display_file(const char *path) { display(path, false); }

void door_display_file_breakable(const char *path) { display(path, true); }

// No cursor positioning is sent: the cursor must already be at the top left, and each row runs
// into the next by wrapping at column 80.
void repaint_caller_screen(const unsigned char *saved) {
  int last = 0;
  for (int row = 1; row <= 23; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (row == 23 && column > 78) return;  // the caller's screen must not scroll
      // Two bytes a cell: row 2, column 3 is at (80 + 2) * 2 = 164.
      const unsigned char *cell = saved + ((row - 1) * 80 + (column - 1)) * 2;
      if (door_info.ansi_enabled != 0 && cell[1] != last) {
        char sequence[16];
        door_printf("%s", ibm_to_ansi(cell[1], sequence));
        last = cell[1];
      }
      door_putc(cell[0]);
    }
  }
}
