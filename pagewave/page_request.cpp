// page_sysop and read_reason.
#include "pagewave/page_request.h"

#include <cstdlib>

#include "door/screen/local_keyboard.h"
#include "door/startup/door_info.h"
#include "door/terminal/door_input.h"
#include "door/terminal/door_output.h"
#include "pagewave/chat_log.h"
#include "pagewave/page_alert.h"
#include "pagewave/pager_settings.h"

namespace {

// Leads the caller from the yes/no prompt through the reason to the alert, and reports whether the
// chat should start. A local key at the prompt or during the alert counts as the sysop's answer;
// otherwise the caller gets the apology and the page is logged.
constexpr int REASON_MAX = 60;

// The sysop breaks in: the key (an extended one whole) is dropped.
int sysop_answers() {
  // Both callers have only seen that a key is waiting. Left unread, it would be taken by the next
  // reader of the local keyboard.
  local_get_key();
  return 1;
}

}  // namespace

void not_available_message() {
  door_set_color(15, 0);
  door_printf("\n\nSorry, but the sysop isn't availible for chat.\n");
}

// The buffer needs max + 1 bytes, for the closing zero.
void read_reason(char *buffer, int max) {
  int length = 0;
  for (;;) {
    const int key = door_getc();
    if (key == 13) break;
    if (key == 27) std::exit(0);
    if (key == 8) {
      if (length > 0) {
        // Backspace, blank, backspace: the blank wipes the character and the second backspace
        // returns the cursor to its place.
        door_printf("%c", 8);
        door_printf(" ");
        door_printf("%c", 8);
        --length;
      }
    } else if (door_text_key(key) && length < max) {
      buffer[length++] = static_cast<char>(key);
      door_printf("%c", key);
    }
  }
  buffer[length] = '\0';
}

int page_sysop() {
  door_set_color(15, 0);
  door_printf("\nPage the sysop (");
  door_set_color(14, 0);
  door_printf("Y");
  door_set_color(15, 0);
  door_printf("/");
  door_set_color(14, 0);
  door_printf("n");
  door_set_color(15, 0);
  door_printf(")");

  int answer = CALLER_KEY_NONE;
  while (answer == CALLER_KEY_NONE || answer >= BIOS_EXTENDED) {  // a cursor key answers nothing
    door_wait_key();
    // Tested before the caller's key is fetched, so the sysop wins when both have typed.
    if (local_key_waiting() != 0) return sysop_answers();
    answer = door_caller_key();
  }
  if (answer != 'Y' && answer != 'y' && answer != 13) return 0;

  door_set_color(15, 0);
  door_printf("\nReason for paging? ");
  door_set_color(14, 1);
  pager.reason[0] = '\0';
  door_printf("\x1b[s");
  // The reason was just emptied, so this prints sixty blanks as the coloured input field; the
  // width must match REASON_MAX. The cursor then returns to the saved start, and the colour is set
  // again because the field ended with a reset.
  door_printf("%60s\x1b[0m", pager.reason);
  door_printf("\x1b[u");
  door_set_color(14, 1);
  read_reason(pager.reason, REASON_MAX);

  door_set_color(15, 0);
  door_printf("\n\nPaging the sysop for you, ");
  door_set_color(12, 0);
  door_printf("%s", door_info.first_name);
  door_set_color(14, 0);
  if (alert_sysop() != 0) return sysop_answers();
  not_available_message();
  write_page_log();
  return 0;
}
