// door_display_file and door_display_file_breakable.
#include "door/terminal/door_display.h"

#include <cstdio>
#include <cstdlib>

#include "door/startup/door_signals.h"
#include "door/terminal/door_input.h"
#include "door/terminal/door_output.h"
#include "platform/dos/dos_file.h"

namespace {

constexpr int PAGE_LINES = 22;
constexpr size_t READ_BUFFER_SIZE = 65536;

// The file being shown: a door that ends during the display (carrier, time,
// F9, a signal) still closes it on the way out.
FILE *shown_file = nullptr;

void close_shown_file() {
  if (shown_file != nullptr) std::fclose(shown_file);
  shown_file = nullptr;
}

FILE *open_shown_file(const char *path) {
  static bool closer_installed = false;
  if (!closer_installed) {
    std::atexit(close_shown_file);
    closer_installed = true;
  }
  close_shown_file();
  shown_file = dos_fopen_regular(path, "rt", DOS_SHARE_DENY_NONE);
  if (shown_file != nullptr) door_display_buffer(shown_file);
  return shown_file;
}

int upper(int key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }

enum class Answer { more, nonstop, stop };

Answer more_prompt() {
  door_puts("<N>onstop or <ENTER> for more? ");
  int key = 0;
  do {
    key = upper(door_getc());
  } while (key != 13 && key != 'N');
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
  FILE *file = open_shown_file(path);
  if (file == nullptr) return;
  bool nonstop = false;
  int lines = 0;
  // The file is this loop's alone: no stream lock for every byte.
  for (int ch; (ch = getc_unlocked(file)) != EOF;) {
    door_check_signal();
    door_putc(ch);
    if (ch == '\n' && !nonstop && ++lines == PAGE_LINES) {
      lines = 0;
      const Answer answer = breakable ? breakable_prompt() : more_prompt();
      if (answer == Answer::stop) break;
      nonstop = answer == Answer::nonstop;
    }
    // Other keys typed during the display are read and dropped.
    if (breakable && door_key_pressed() != 0 && door_getc() == ' ') {
      door_putc('\n');
      door_set_color(7, 0);
      break;
    }
  }
  close_shown_file();
}

}  // namespace

void door_display_buffer(FILE *file) {
  // Large reads: a screenful of ANSI art in a few system calls. One file is
  // shown at a time, so one buffer serves them all.
  static char read_buffer[READ_BUFFER_SIZE];
  std::setvbuf(file, read_buffer, _IOFBF, sizeof read_buffer);
}

void door_display_file(const char *path) { display(path, false); }

void door_display_file_breakable(const char *path) { display(path, true); }
