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
#include "platform/console/bios_key_names.h"

namespace {

// Handles at most one local key per call and returns at once when none waits. An extended key is
// looked up in a table that pairs keys with actions, and one without an entry is dropped. Escape
// is only handed back, for the chat loop to end on, and other keys are typed into the sysop's
// pane.
void toggle_log() {
  chat_log_toggle();
  show_log_indicator();
}

void hang_up() { chat_hang_up(); }

struct ChatHotKey {
  int key;
  void (*action)();
};

constexpr ChatHotKey HOT_KEYS[] = {
    {KEY_ALT_C, colour_setup},
    {KEY_ALT_D, chat_dos_shell},
    {KEY_ALT_H, hang_up},
    {KEY_ALT_L, toggle_log},
    {KEY_ALT_R, reset_serial_port},
    {KEY_ALT_T, chat_transfer_protocol},
    {KEY_ALT_Z, chat_transfer_batch},
    {KEY_F1, show_help_window},
    {KEY_HOME, show_help_window},
};

}  // namespace

int sysop_key() {
  if (local_key_waiting() == 0) return 0;
  // Both panes share the carry, the cursor and the colour, so all three are set for this pane
  // first.
  std::memset(chat_carry, 0, sizeof chat_carry);
  pane_input_point(&sysop_pane);
  const int key = local_get_key();
  if (key >= BIOS_EXTENDED) {
    for (const ChatHotKey &hot : HOT_KEYS) {
      if (key == hot.key) {
        hot.action();
        return key;
      }
    }
    return 0;
  }
  if (key == KEY_ESCAPE) return key;
  pane_type(&sysop_pane, key);
  return key;
}
