// The chat screen around the panes: the screen file, the title tabs, the
// clock and elapsed counter on the status row, and the logging tab that only
// the sysop sees.
#pragma once

#include <cstdint>

struct ChatFrame {
  int fg;
  int bg;
  uint8_t attribute;
};

// Read from the top-left cell of the local screen once the screen file is up.
extern ChatFrame chat_frame;

void read_frame_colours();
void draw_pane_titles();
void show_clock();
void show_elapsed(int minutes, int seconds);
void show_log_indicator();

// The whole screen again (after a shell or a transfer): the screen file,
// titles, both panes with their unfinished lines, clock and logging tab.
void redraw_chat_screen(bool clear_first);
