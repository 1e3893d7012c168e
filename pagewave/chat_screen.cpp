// Drawing the chat screen's fixed parts.
#include "pagewave/chat_screen.h"

#include "door/screen/cursor.h"
#include "door/screen/local_window.h"
#include "door/screen/screen.h"
#include "door/startup/door_info.h"
#include "door/terminal/door_display.h"
#include "door/terminal/door_output.h"
#include "pagewave/chat_log.h"
#include "pagewave/chat_pane.h"
#include "pagewave/pager_settings.h"
#include "platform/time/bios_tick.h"

ChatFrame chat_frame = {7, 0, 0x07};

namespace {

constexpr int STATUS_ROW = 20;
constexpr int CLOCK_COLUMN = 71;
constexpr int MINUTES_COLUMN = 27;
constexpr int SECONDS_COLUMN = 42;
constexpr int LOG_TAB_COLUMN = 71;
constexpr int CALLER_TITLE_ROW = 10;
constexpr uint8_t LOGGING_ATTRIBUTE = 0x4F;

void title(int row, int text_fg, const char *name) {
  door_goto_xy(2, row);
  door_set_color(chat_frame.fg, chat_frame.bg);
  door_printf("%c", 0xB4);
  door_set_color(text_fg, chat_frame.bg);
  door_printf("%c", 0x19);
  door_set_color(chat_frame.fg, chat_frame.bg);
  door_printf("%c%c", 0xC3, 0xB4);
  door_set_color(text_fg, chat_frame.bg);
  door_printf("%s", name);
  door_set_color(chat_frame.fg, chat_frame.bg);
  door_printf("%c", 0xC3);
}

}  // namespace

void read_frame_colours() {
  bios_delay(10);
  uint8_t cell[2] = {};
  screen_save(1, 1, 1, 1, cell);
  chat_frame.attribute = cell[1];
  chat_frame.fg = cell[1] & 0x0F;
  chat_frame.bg = cell[1] >> 4;
}

void draw_pane_titles() {
  title(1, pager.sysop_fg, pager.host_name);
  title(CALLER_TITLE_ROW, pager.caller_fg, door_info.user_name);
}

void show_clock() {
  door_printf("\x1b[s");
  door_goto_xy(CLOCK_COLUMN, STATUS_ROW);
  door_set_color(14, 0);
  door_printf("%s", pager.time_text);
  door_printf("\x1b[u");
}

void show_elapsed(int minutes, int seconds) {
  door_printf("\x1b[s");
  door_goto_xy(MINUTES_COLUMN, STATUS_ROW);
  door_set_color(14, 0);
  door_printf("%2d", minutes);
  door_goto_xy(SECONDS_COLUMN, STATUS_ROW);
  door_printf("%2d", seconds);
  door_printf("\x1b[u");
}

void show_log_indicator() {
  const int row = cursor_row();
  const int column = cursor_column();
  if (chat_log_is_on()) {
    screen_put_cell(1, LOG_TAB_COLUMN, 0xB4, chat_frame.attribute);
    const char *word = "Logging";
    for (int i = 0; word[i] != '\0'; ++i) {
      screen_put_cell(1, LOG_TAB_COLUMN + 1 + i, static_cast<uint8_t>(word[i]), LOGGING_ATTRIBUTE);
    }
    screen_put_cell(1, LOG_TAB_COLUMN + 8, 0xC3, chat_frame.attribute);
  } else {
    screen_fill(1, LOG_TAB_COLUMN, 1, LOG_TAB_COLUMN + 8, 0xC4, chat_frame.attribute);
  }
  local_fg = 7;
  local_bg = 0;
  cursor_move(row, column);
}

void redraw_chat_screen(bool clear_first) {
  if (clear_first) door_clear_screen();
  door_display_file(pager.screen_path);
  draw_pane_titles();
  pane_redraw(&sysop_pane);
  door_printf("%s", sysop_pane.lines[sysop_pane.current].text);
  pane_redraw(&caller_pane);
  door_printf("%s", caller_pane.lines[caller_pane.current].text);
  show_clock();
  show_log_indicator();
}
