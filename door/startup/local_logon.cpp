// The LOCAL start: no drop file, the sysop types a name at the console.
#include <cstdio>
#include <cstring>

#include "door/screen/local_keyboard.h"
#include "door/startup/door_info.h"
#include "door/startup/door_startup.h"
#include "platform/console/console.h"

namespace {

constexpr size_t NAME_LENGTH = DOOR_TEXT_SIZE - 1;

void say(const char *text) { console_write_stdout(text, std::strlen(text)); }

// A line typed at the console, echoed there, with backspace; characters past
// the 80th are not taken.
void console_line(char *name) {
  size_t length = 0;
  for (;;) {
    const int key = local_get_key();
    if (key == 13) break;
    if (key == 8) {
      if (length > 0) {
        --length;
        say("\b \b");
      }
    } else if (key >= 32 && key < 256 && key != 127 && length < NAME_LENGTH) {
      const char ch = static_cast<char>(key);
      name[length++] = ch;
      console_write_stdout(&ch, 1);
    }
  }
  name[length] = '\0';
  say("\n");
}

// A line from the host's standard input when there is no console; the rest
// of an over-long line is skipped. False at the end of the input.
bool stdin_line(char *name) {
  size_t length = 0;
  int ch = 0;
  bool any = false;
  while ((ch = std::fgetc(stdin)) != EOF) {
    any = true;
    if (ch == '\n') break;
    if (ch != '\r' && length < NAME_LENGTH) name[length++] = static_cast<char>(ch);
  }
  name[length] = '\0';
  return any;
}

}  // namespace

void local_logon() {
  say("\xFE Local Logon\n");
  char name[DOOR_TEXT_SIZE] = "";
  while (name[0] == '\0') {
    say("\xFE Please enter your name: ");
    if (console_present()) {
      console_line(name);
    } else if (!stdin_line(name)) {
      // Nobody can ever answer: asking again would loop for good.
      door_startup_fail("\n\xFE ERROR: No name entered for the local logon!\a\a\n");
    }
  }
  std::memcpy(door_info.user_name, name, sizeof name);
  std::memcpy(door_info.alias, name, sizeof name);
}
