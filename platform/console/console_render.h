// The console renderer: the video memory as terminal bytes (UTF-8 code page
// 437 glyphs, IBM colours, changed cells only), for every screen that shows
// it — the sysop's terminal and each client attached through the socket.
#pragma once

#include <string>

#include "platform/console/video.h"

// The terminal's alternate screen without wrap, entered and left.
inline constexpr char CONSOLE_ENTER_SEQUENCE[] = "\x1b[?1049h\x1b[?7l\x1b[0m\x1b[2J";
inline constexpr char CONSOLE_LEAVE_SEQUENCE[] = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";

// What one screen shows, so that only the difference is sent to it.
struct ConsoleView {
  uint8_t shadow[VIDEO_BYTES] = {};
  bool full_redraw = true;
  int attribute = -1;  // the terminal's current colours, -1 unknown
  int term_row = -1;   // where the terminal's cursor stands, -1 unknown
  int term_column = -1;
  int cursor_shown = -1;  // -1 unknown
  int hidden_rows = 0;    // the picture's top rows the screen has no room for
};

// Appends to `out` what brings the screen of `view` up to the video memory
// shown and the BIOS cursor, and notes it in `view`. The picture's rows
// below `hidden_rows` go to the screen's top rows.
void console_render(ConsoleView &view, std::string &out);
