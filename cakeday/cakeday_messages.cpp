// CAKEDAY's banner, its numbered messages and the data library's error hook.
#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bbsdata/bbs_data.h"
#include "cakeday/cakeday.h"
#include "platform/console/console.h"
#include "platform/format/format_text.h"

namespace {

const char *message_text(int code) {
  switch (code) {
    case CAKEDAY_USAGE:
      return "\nUsage: CAKEDAY config_file [NonStandardIRQ]\n\nwhere:\n"
             "    config_file     is the name of the configuration file\n\n"
             "    NonStandardIRQ  ONLY SPECIFY THIS OPTION IF YOU ARE USING\n"
             "                    A NON-STANDARD IRQ, OTHERWISE LEAVE THIS\n"
             "                    ARGUMENT BLANK\n\n";
    case CAKEDAY_NO_MAIN_DIRECTORY:
      return "No \"NODE1MAINDIRECTORY\" in configuration file";
    case CAKEDAY_NO_NODE:
      return "No \"NODE\" in configuration file";
    case CAKEDAY_NO_GREET_KEYWORD:
      return "No \"CAKEDAYFILE\" in configuration file";
    case CAKEDAY_NO_USER_ON_NODE:
      return "No user on node";
    case CAKEDAY_USER_NOT_FOUND:
      return "Couldn't find user in USERS.DAT";
    case CAKEDAY_NO_GREET_FILE:
      return "Couldn't find CAKEDAYFILE";
    case CAKEDAY_MAIN_DIRECTORY_TOO_LONG:
      return "\"NODE1MAINDIRECTORY\" is longer than 80 characters";
    // CAKEDAY_GREET_UNREADABLE has no case and would end up here; cakeday_greet shows its own text
    // for it on the door and exits with that code directly.
    default:
      return "Unknown error";
  }
}

// Shared by the two variadic functions below, which keep va_start and va_end on their side. The 0
// in the attribute says there is no argument list to check, only the format.
__attribute__((format(printf, 1, 0))) void say_va(const char *format, va_list arguments) {
  format_text(
      [](const char *text, size_t length) {
        if (length > 0) console_write_stdout(text, length);
      },
      format, arguments);
}

}  // namespace

void cakeday_say(const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  say_va(format, arguments);
  va_end(arguments);
}

void cakeday_banner() {
  constexpr int INSIDE = 44;
  const char *const lines[] = {"CAKEDAY v1.0", "Greets the user on the user's birthday"};
  const std::string edge(INSIDE + 2, '\xFE');
  std::string banner = edge + "\n";
  for (const char *line : lines) {
    const int length = static_cast<int>(std::strlen(line));
    // "CAKEDAY v1.0" has 12 characters, so 16 blanks go on each side; with an odd length the spare
    // blank goes to the right. A line may have at most 44 characters: beyond that a blank count
    // turns negative and the cast to size_t makes it huge.
    const int left = (INSIDE - length) / 2;
    banner += '\xFE' + std::string(static_cast<size_t>(left), ' ') + line +
              std::string(static_cast<size_t>(INSIDE - length - left), ' ') + "\xFE\n";
  }
  banner += edge + "\n";
  console_write_stdout(banner.data(), banner.size());
}

// The code picks both the text and the exit status. The frame adds the "!", so the texts carry no
// closing punctuation of their own.
void cakeday_fail(int code) {
  cakeday_say("\a\n\n%s!\n", message_text(code));
  std::exit(code);
}

// Has an int result to serve as error_hook but never returns, so the data library's code after a
// failed call does not run on. Its exit code 1 equals CAKEDAY_USAGE; only the printed text tells
// the two apart.
int cakeday_data_error(const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  say_va(format, arguments);
  va_end(arguments);
  // The host file and the system's reason, when a file was the cause.
  const char *reason = error_reason_take();
  // Passed as an argument, not as the format, so a percent sign in the reason is printed as it
  // stands.
  if (reason[0] != '\0') cakeday_say("\n%s\n", reason);
  std::exit(1);
}
