// door_display_file and door_display_file_breakable.
#include "door/door_display.h"

#include <cstdio>

#include "door/door_input.h"
#include "door/door_signals.h"
#include "door/terminal_output.h"
#include "platform/dos_file.h"

namespace {

// Sends a text file to the caller character by character and stops at a prompt after every 22 line
// ends until nonstop is chosen. Both public calls share one loop; its flag picks the prompt and
// lets a typed blank end the display.
constexpr int PAGE_LINES = 22;

int upper(int key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }

enum class Answer { more, nonstop, stop };

Answer more_prompt() {
  door_puts("<N>onstop or <ENTER> for more? ");
  int key = 0;
  do {
    key = upper(door_getc());
  } while (key != 13 && key != 'N');
  // Blanks out the prompt and returns to column 1, so the file's next line starts where the prompt
  // stood.
  door_puts("\r                               \r");
  return key == 'N' ? Answer::nonstop : Answer::more;
}

Answer breakable_prompt() {
  door_puts("<S>top, <N>onstop or <ENTER> for more? ");
  int key = 0;
  do {
    key = upper(door_getc());
  } while (key != 13 && key != 'N' && key != 'S');
  door_puts("\r                                       \r");
  if (key == 'S') return Answer::stop;
  return key == 'N' ? Answer::nonstop : Answer::more;
}

void display(const char *path, bool breakable) {
  FILE *file = dos_fopen(path, "rt", DOS_SHARE_DENY_NONE);
  if (file == nullptr) return;
  bool nonstop = false;
  int lines = 0;
  for (int ch; (ch = std::getc(file)) != EOF;) {
    door_check_signal();
    door_putc(ch);
    // After nonstop the test ends before ++lines, so counting stops too. Only line ends count: a
    // long line that wraps is one line.
    if (ch == '\n' && !nonstop && ++lines == PAGE_LINES) {
      lines = 0;
      const Answer answer = breakable ? breakable_prompt() : more_prompt();
      if (answer == Answer::stop) break;
      nonstop = answer == Answer::nonstop;
    }
    // Other keys typed during the display are read and dropped.
    if (breakable && door_key_pressed() != 0 && door_getc() == ' ') {
      // The blank may come in mid-line under the file's own colours, hence the new line and colour
      // 7 on 0.
      door_putc('\n');
      door_set_color(7, 0);
      break;
    }
  }
  std::fclose(file);
}

}  // namespace

void door_display_file(const char *path) { display(path, false); }

void door_display_file_breakable(const char *path) { display(path, true); }
