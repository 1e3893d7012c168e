// Drawing the status bar at its fixed columns.
#include "door/screen/status_line.h"

#include <cstdio>
#include <cstring>

#include "door/screen/cursor.h"
#include "door/screen/screen.h"
#include "door/startup/door_info.h"
#include "door/startup/time_account.h"

// Repaints rows 24 and 25 with either the caller's facts or fixed key hints, as status_line_mode
// selects. status_line_draw notes the cursor position, blanks both rows, lets one of the two
// helpers write its text and then puts the cursor back.
int status_line_mode = STATUS_LINE_FACTS;

namespace {

void draw_facts() {
  char text[96];
  const int time_on = door_time_on();
  screen_write_text(24, 2, door_info.user_name);
  std::snprintf(text, sizeof text, "Time On  : %3d", time_on);
  screen_write_text(24, 66, text);
  std::snprintf(text, sizeof text, "Security Level: %d", door_info.security_level);
  screen_write_text(25, 2, text);
  screen_write_text(25, 33, "[HOME] For Help");
  if (door_info.baud_rate != 0) {
    std::snprintf(text, sizeof text, "(%ld%s)", static_cast<long>(door_info.baud_rate),
                  door_info.fossil ? "F" : "");
  } else {
    std::snprintf(text, sizeof text, "(LOCAL)");
  }
  // Centres the text on column 55: "(LOCAL)" has 7 characters, 7 / 2 is 3, so it starts in column
  // 52.
  screen_write_text(25, 55 - static_cast<int>(std::strlen(text) / 2), text);
  std::snprintf(text, sizeof text, "Time Left: %3d", door_info.time_limit - time_on);
  screen_write_text(25, 66, text);
}

void draw_help() {
  screen_write_text(24, 2, "[F6] Take 5 Minutes");
  screen_write_text(24, 30, "[ALT]+[D] Drop To DOS");
  screen_write_text(24, 65, "[F9] Quit Door");
  screen_write_text(25, 2, "[F7] Give 5 Minutes");
  screen_write_text(25, 30, "[F10] Chat Mode");
}

}  // namespace

void status_line_draw() {
  cursor_hide();
  const int row = cursor_row();
  const int column = cursor_column();
  // Sets the bar's attribute, which the text writes keep, and wipes what the other mode left
  // behind.
  screen_fill(24, 1, 25, 80, ' ', 0x70);
  if (status_line_mode == STATUS_LINE_HELP) {
    draw_help();
  } else {
    draw_facts();
  }
  cursor_move(row, column);
  cursor_show();
}
