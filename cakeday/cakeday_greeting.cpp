// The greet file's @-codes, shown through the output the caller gives. The
// file is this reader's alone: no stream lock for every byte.
#include "cakeday/cakeday_greeting.h"

namespace {

int hex_digit(int ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return 0;  // any other byte, and the end of the file
}

// Drops bytes up to and including the next '@'; false at the end of the file.
bool skip_code(FILE *file) {
  for (int ch; (ch = getc_unlocked(file)) != EOF;) {
    if (ch == '@') return true;
  }
  return false;
}

bool is(int ch, char upper) { return ch == upper || ch == upper - 'A' + 'a'; }

// One @-code after its '@'; false when the file ended inside it.
bool show_code(FILE *file, const GreetingOutput &out, const char *first_name, bool ansi) {
  const int kind = getc_unlocked(file);
  if (kind == EOF) return false;
  if (is(kind, 'X')) {
    const int background = getc_unlocked(file);
    const int foreground = background == EOF ? EOF : getc_unlocked(file);
    if (ansi) out.set_color(hex_digit(foreground), hex_digit(background));
    return foreground != EOF;
  }
  if (is(kind, 'F')) {
    const int second = getc_unlocked(file);
    if (second == EOF) return false;
    if (is(second, 'I')) {
      const int third = getc_unlocked(file);
      if (third == EOF) return false;
      if (is(third, 'R')) out.put_text(first_name);
    }
  }
  return skip_code(file);
}

}  // namespace

void cakeday_show_greeting(FILE *file, const GreetingOutput &out, const char *first_name,
                           bool ansi) {
  for (int ch; (ch = getc_unlocked(file)) != EOF;) {
    out.between();
    if (ch != '@') {
      out.put(ch);
    } else if (!show_code(file, out, first_name, ansi)) {
      break;
    }
  }
}
