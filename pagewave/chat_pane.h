// The two panes of the split-screen chat, eight rows of 78 columns each, and
// the typing rule both sides share: word wrap and scrolling are done here, so
// the caller's screen and the sysop's show the same.
#pragma once

#include <cstdint>

#include "pagewave/chat_layout.h"

// Characters a line holds: the pane's last column stays free for the cursor.
inline constexpr int PANE_LINE_MAX = CHAT_PANE_WIDTH - 1;
inline constexpr int LINE_SIZE = CHAT_PANE_WIDTH + 1;

struct ChatLine {
  int16_t length;
  char text[LINE_SIZE];
};

struct ChatPane {
  ChatLine lines[CHAT_PANE_ROWS];
  int current;  // the line being typed
  int column;
  int first_row;
  int row;  // first_row + current
  int fg;
  int bg;
  int speaker;  // ChatSpeaker of the log
};

extern ChatPane sysop_pane;
extern ChatPane caller_pane;

// The word carried to the next line by the last wrap; zeroed before each key.
extern char chat_carry[CHAT_PANE_WIDTH];

// Both panes empty at their rows, with the colours of the settings.
void pane_reset_all();

// The pane's colours and the cursor after the current line's text.
void pane_input_point(ChatPane *pane);

void pane_type(ChatPane *pane, int character);
void pane_scroll(ChatPane *pane);
void pane_redraw(ChatPane *pane);

// The current line, logged as finished.
void pane_log_current(const ChatPane *pane);

// Moves the cursor two rows below the current line, scrolling first when
// that would leave the pane: where the chat's notices to both sides go.
void pane_make_notice_room(ChatPane *pane);
