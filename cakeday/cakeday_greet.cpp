// The birthday greeting through the door: the greet file (its @-codes in
// cakeday_greeting.cpp), the closing line naming the BBS, and a key wait.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cakeday/cakeday.h"
#include "cakeday/cakeday_greeting.h"
#include "door/startup/door_info.h"
#include "door/startup/door_signals.h"
#include "door/terminal/door_display.h"
#include "door/terminal/door_input.h"
#include "door/terminal/door_output.h"
#include "platform/dos/dos_file.h"

namespace {

// Closed on every way out, also when the door ends during the display.
FILE *greet_file = nullptr;

void close_greet_file() {
  if (greet_file != nullptr) std::fclose(greet_file);
  greet_file = nullptr;
}

void closing_line() {
  static const char press[] = "Press a key to return to ";
  if (door_info.ansi_enabled != 0) door_set_color(14, 0);
  door_printf("\n");
  const int blanks = (80 - static_cast<int>(sizeof press - 1) -
                      static_cast<int>(std::strlen(door_info.bbs_name))) /
                     2;
  for (int i = 0; i < blanks; ++i) door_putc(' ');
  door_printf("%s", press);
  if (door_info.ansi_enabled != 0) door_set_color(11, 0);
  door_printf("%s", door_info.bbs_name);
}

}  // namespace

void cakeday_greet(const char *greet_path) {
  std::atexit(close_greet_file);
  greet_file = dos_fopen_regular(greet_path, "rb", DOS_SHARE_COMPAT);
  FILE *file = greet_file;
  if (file == nullptr) {
    door_printf("\nCouldn't open greet file %s!", greet_path);
    door_printf("\n\n\nPress any key to return to BBS...");
    door_getc();
    std::exit(CAKEDAY_GREET_UNREADABLE);
  }
  door_display_buffer(file);
  door_clear_screen();
  GreetingOutput out{door_putc, door_puts, door_set_color, door_check_signal};
  cakeday_show_greeting(file, out, door_info.first_name, door_info.ansi_enabled != 0);
  close_greet_file();
  closing_line();
  door_getc();
  std::exit(0);
}
