// The birthday greeting through the door: the greet file with its @-codes
// for colours (@Xbf) and the first name (@FIR...@), the closing line naming
// the BBS, and a key wait.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cakeday/cakeday.h"
#include "door/door_info.h"
#include "door/door_input.h"
#include "door/door_signals.h"
#include "door/terminal_output.h"
#include "platform/dos_file.h"

namespace {

// Closed on every way out, also when the door ends during the display.
FILE *greet_file = nullptr;

void close_greet_file() {
  if (greet_file != nullptr) std::fclose(greet_file);
  greet_file = nullptr;
}

int hex_digit(int ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return 0;  // any other byte, and the end of the file
}

// Drops bytes up to and including the next '@'; false at the end of the file.
bool skip_code(FILE *file) {
  for (int ch; (ch = std::getc(file)) != EOF;) {
    if (ch == '@') return true;
  }
  return false;
}

bool is(int ch, char upper) { return ch == upper || ch == upper - 'A' + 'a'; }

// One @-code after its '@'; false when the file ended inside it.
bool show_code(FILE *file) {
  const int kind = std::getc(file);
  if (kind == EOF) return false;
  if (is(kind, 'X')) {
    const int background = std::getc(file);
    const int foreground = background == EOF ? EOF : std::getc(file);
    if (door_info.ansi_enabled != 0) door_set_color(hex_digit(foreground), hex_digit(background));
    return foreground != EOF;
  }
  if (is(kind, 'F')) {
    const int second = std::getc(file);
    if (second == EOF) return false;
    if (is(second, 'I')) {
      const int third = std::getc(file);
      if (third == EOF) return false;
      if (is(third, 'R')) door_puts(door_info.first_name);
    }
  }
  return skip_code(file);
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
  door_clear_screen();
  for (int ch; (ch = std::getc(file)) != EOF;) {
    door_check_signal();
    if (ch != '@') {
      door_putc(ch);
    } else if (!show_code(file)) {
      break;
    }
  }
  close_greet_file();
  closing_line();
  door_getc();
  std::exit(0);
}
