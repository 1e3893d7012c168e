// The sysop's hot keys at the local keyboard, served inside every key wait.
#include <cstdlib>

#include "door/screen/local_keyboard.h"
#include "door/screen/status_line.h"
#include "door/startup/door_info.h"
#include "door/sysop/shell.h"
#include "door/sysop/sysop_chat.h"
#include "door/terminal/door_input.h"

HotKeyHook door_shell_hook = shell_to_dos;
HotKeyHook door_chat_hook = sysop_chat;

namespace {

void take_five() {
  door_info.time_limit = static_cast<int16_t>(door_info.time_limit - 5);
  status_line_draw();
}

void give_five() {
  door_info.time_limit = static_cast<int16_t>(door_info.time_limit + 5);
  status_line_draw();
}

// door_exit_handler runs on the way out.
void quit_door() { std::exit(0); }

void switch_status_line() {
  status_line_mode = status_line_mode == STATUS_LINE_FACTS ? STATUS_LINE_HELP : STATUS_LINE_FACTS;
  status_line_draw();
}

void dos_shell() { door_shell_hook(); }

void chat() {
  if (chat_active == 0) door_chat_hook();
}

struct HotKey {
  int key;
  void (*action)();
  // Rows whose service is elsewhere: unset, the key is an ordinary key.
  const HotKeyHook *hook;
};

const HotKey HOT_KEYS[] = {
    {KEY_F6, take_five, nullptr},
    {KEY_F7, give_five, nullptr},
    {KEY_F9, quit_door, nullptr},
    {KEY_HOME, switch_status_line, nullptr},
    {KEY_ALT_D, dos_shell, &door_shell_hook},
    {KEY_F10, chat, &door_chat_hook},
};

}  // namespace

int sysop_hot_key() {
  const int key = local_get_key();
  if (key < BIOS_EXTENDED) return key;
  for (const HotKey &hot : HOT_KEYS) {
    if (hot.key != key) continue;
    if (hot.hook != nullptr && *hot.hook == nullptr) return key;
    hot.action();
    return 0;
  }
  return key;
}
