// sysop_key and its table of extended keys.
#include "pagewave/chat_keys.h"

#include <cstring>

#include "door/screen/local_keyboard.h"
#include "pagewave/chat.h"
#include "pagewave/chat_log.h"
#include "pagewave/chat_pane.h"
#include "pagewave/chat_screen.h"
#include "pagewave/chat_shell.h"
#include "pagewave/chat_transfer.h"
#include "pagewave/colour_setup.h"
#include "pagewave/help_window.h"

namespace {

constexpr int EXTENDED = 256;
constexpr int ESCAPE = 27;

void toggle_log() {
  chat_log_toggle();
  show_log_indicator();
}

void hang_up() { chat_hang_up(); }

struct ChatHotKey {
  int scan;
  void (*action)();
};

constexpr ChatHotKey HOT_KEYS[] = {
    {0x2E, colour_setup},            // Alt+C
    {0x20, chat_dos_shell},          // Alt+D
    {0x23, hang_up},                 // Alt+H
    {0x26, toggle_log},              // Alt+L
    {0x13, reset_serial_port},       // Alt+R
    {0x14, chat_transfer_protocol},  // Alt+T
    {0x2C, chat_transfer_batch},     // Alt+Z
    {0x3B, show_help_window},        // F1
    {0x47, show_help_window},        // Home
};

}  // namespace

int sysop_key() {
  if (local_key_waiting() == 0) return 0;
  std::memset(chat_carry, 0, sizeof chat_carry);
  pane_input_point(&sysop_pane);
  const int key = local_get_key();
  if (key >= EXTENDED) {
    for (const ChatHotKey &hot : HOT_KEYS) {
      if (key - EXTENDED == hot.scan) {
        hot.action();
        return key;
      }
    }
    return 0;
  }
  if (key == ESCAPE) return key;
  pane_type(&sysop_pane, key);
  return key;
}
