// A door that starts up with door_init and then writes what the script in
// $DOOR_PROBE_SCRIPT says, one call a line:
//   puts TEXT | printf_long N | color FG BG | clear | goto COLUMN ROW
// Results go to standard output as NAME=value lines. TEXT takes the escapes \n \r \t \f \a \b \e
// \\ and \xHH. After the script it prints DONE on standard output and, in remote mode, waits for
// one byte from the caller before it ends (the library's exit routine then runs).
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "door/comm/comm.h"
#include "door/screen/multitasker.h"
#include "door/startup/door_info.h"
#include "door/startup/door_init.h"
#include "door/terminal/door_output.h"
#include "platform/console/console.h"

namespace {

std::string unescape(const char *text) {
  std::string out;
  for (const char *p = text; *p; ++p) {
    if (*p != '\\' || p[1] == '\0') {
      out += *p;
      continue;
    }
    switch (*++p) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'f':
        out += '\f';
        break;
      case 'a':
        out += '\a';
        break;
      case 'b':
        out += '\b';
        break;
      case 'e':
        out += '\x1b';
        break;
      case 'x': {
        const char hex[3] = {p[1], p[1] ? p[2] : '\0', '\0'};
        out += static_cast<char>(std::strtol(hex, nullptr, 16));
        p += 2;
        break;
      }
      default:
        out += *p;
        break;
    }
  }
  return out;
}

// A result line; the sysop's screen is brought up to date first, so that
// the test reads it as it stands.
__attribute__((format(printf, 1, 2))) void report(const char *format, ...) {
  console_flush();
  va_list arguments;
  va_start(arguments, format);
  std::vprintf(format, arguments);
  va_end(arguments);
  std::fflush(stdout);
}

void run_line(char *line) {
  line[std::strcspn(line, "\n")] = '\0';
  char *argument = std::strchr(line, ' ');
  if (argument != nullptr) *argument++ = '\0';
  const char *arg = argument != nullptr ? argument : "";
  int a = 0;
  int b = 0;
  std::sscanf(arg, "%d %d", &a, &b);
  if (std::strcmp(line, "puts") == 0) {
    door_puts(unescape(arg).c_str());
  } else if (std::strcmp(line, "printf_long") == 0) {
    const std::string text(static_cast<size_t>(a), 'L');
    const int count = door_printf("%s", text.c_str());
    report("COUNT=%d\n", count);
  } else if (std::strcmp(line, "color") == 0) {
    door_set_color(a, b);
  } else if (std::strcmp(line, "clear") == 0) {
    door_clear_screen();
  } else if (std::strcmp(line, "goto") == 0) {
    door_goto_xy(a, b);
  }
}

}  // namespace

int main(int argc, char **argv) {
  door_init(argc, argv);
  if (const char *script = std::getenv("DOOR_PROBE_SCRIPT")) {
    if (FILE *f = std::fopen(script, "r")) {
      char line[4096];
      while (std::fgets(line, sizeof line, f)) run_line(line);
      std::fclose(f);
    }
  }
  report("DONE\n");
  if (door_info.baud_rate != 0) {
    while (comm_carrier() != 0 && comm_char_ready() == 0) multitasker_release();
  }
  return 0;
}
