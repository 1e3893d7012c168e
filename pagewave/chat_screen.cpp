// Drawing the chat screen's fixed parts.
#include "pagewave/chat_screen.h"

#include "door/screen/cursor.h"
#include "door/screen/local_window.h"
#include "door/screen/screen.h"
#include "door/startup/door_info.h"
#include "door/terminal/door_display.h"
#include "door/terminal/door_output.h"
#include "pagewave/chat_layout.h"
#include "pagewave/chat_log.h"
#include "pagewave/chat_pane.h"
#include "pagewave/pager_settings.h"
#include "platform/time/bios_tick.h"

// Draws what surrounds the panes, partly through the door for both sides and partly straight onto
// the local screen. The frame's colours are read back from the displayed screen file, so
// read_frame_colours has to run after that file is shown and before the titles are drawn. A full
// redraw reuses the colours read then.
ChatFrame chat_frame = {7, 0, 0x07};

namespace {

constexpr uint8_t LOGGING_ATTRIBUTE = 0x4F;
// The logging tab: the word between two tab ends.
constexpr char LOGGING_WORD[] = "Logging";
static_assert(sizeof LOGGING_WORD - 1 == CHAT_LOG_TAB_WIDTH - 2);
// The last column is inclusive: 71 + 9 - 1 = 79.
constexpr int LOG_TAB_END = CHAT_LOG_TAB_COLUMN + CHAT_LOG_TAB_WIDTH - 1;

void title(int row, int text_fg, const char *name) {
  door_goto_xy(CHAT_TITLE_COLUMN, row);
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
  // The low four bits are the foreground and the high four the background: 0x1F gives 15 on 1.
  chat_frame.fg = cell[1] & 0x0F;
  chat_frame.bg = cell[1] >> 4;
}

void draw_pane_titles() {
  title(CHAT_SYSOP_TITLE_ROW, pager.sysop_fg, pager.host_name);
  title(CHAT_CALLER_TITLE_ROW, pager.caller_fg, door_info.user_name);
}

void show_clock() {
  // This sequence saves the cursor position and the closing one restores it, so typing continues
  // where it was. The colour stays 14 on 0 until pane_input_point sets the pane's again.
  door_printf("\x1b[s");
  door_goto_xy(CHAT_CLOCK_COLUMN, CHAT_STATUS_ROW);
  door_set_color(14, 0);
  door_printf("%s", pager.time_text);
  door_printf("\x1b[u");
}

void show_elapsed(int minutes, int seconds) {
  door_printf("\x1b[s");
  door_goto_xy(CHAT_MINUTES_COLUMN, CHAT_STATUS_ROW);
  door_set_color(14, 0);
  // Two places wide, so that 0 after 59 overwrites both old digits.
  door_printf("%2d", minutes);
  door_goto_xy(CHAT_SECONDS_COLUMN, CHAT_STATUS_ROW);
  door_printf("%2d", seconds);
  door_printf("\x1b[u");
}

void show_log_indicator() {
  // Cells are written directly, row before column, unlike door_goto_xy; the cursor is put back at
  // the end.
  const int row = cursor_row();
  const int column = cursor_column();
  constexpr int TAB_ROW = CHAT_SYSOP_TITLE_ROW;
  if (chat_log_is_on()) {
    screen_put_cell(TAB_ROW, CHAT_LOG_TAB_COLUMN, 0xB4, chat_frame.attribute);
    for (int i = 0; LOGGING_WORD[i] != '\0'; ++i) {
      screen_put_cell(TAB_ROW, CHAT_LOG_TAB_COLUMN + 1 + i, static_cast<uint8_t>(LOGGING_WORD[i]),
                      LOGGING_ATTRIBUTE);
    }
    screen_put_cell(TAB_ROW, LOG_TAB_END, 0xC3, chat_frame.attribute);
  } else {
    // Also taken when the log is switched on but its file did not open.
    screen_fill(TAB_ROW, CHAT_LOG_TAB_COLUMN, TAB_ROW, LOG_TAB_END, 0xC4, chat_frame.attribute);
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
  // pane_redraw leaves out the unfinished line, which must follow at once, while cursor and colour
  // are still this pane's.
  door_printf("%s", sysop_pane.lines[sysop_pane.current].text);
  pane_redraw(&caller_pane);
  door_printf("%s", caller_pane.lines[caller_pane.current].text);
  show_clock();
  show_log_indicator();
}
