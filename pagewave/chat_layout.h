// Where the chat screen's parts stand, in columns and rows counted from 1: the
// two panes and their title rows, the status row's counters and clock, and
// the logging tab. The panes, the chat screen and the maker of PAGEWAVE.ANS
// all place their parts from here, so the picture and what is drawn over it
// cannot drift apart.
#pragma once

// Each pane: eight rows of 78 columns, 2-79, inside the frame's columns 1
// and 80.
inline constexpr int CHAT_PANE_ROWS = 8;
inline constexpr int CHAT_PANE_COLUMN = 2;
inline constexpr int CHAT_PANE_WIDTH = 78;
inline constexpr int CHAT_LEFT_COLUMN = CHAT_PANE_COLUMN - 1;
inline constexpr int CHAT_RIGHT_COLUMN = CHAT_PANE_COLUMN + CHAT_PANE_WIDTH;

// Each pane's title tab stands at the pane's column on the frame's rule just
// above the pane: the top edge for the sysop, the rule between the panes for
// the caller.
inline constexpr int CHAT_SYSOP_TITLE_ROW = 1;
inline constexpr int CHAT_SYSOP_FIRST_ROW = CHAT_SYSOP_TITLE_ROW + 1;
inline constexpr int CHAT_CALLER_TITLE_ROW = CHAT_SYSOP_FIRST_ROW + CHAT_PANE_ROWS;
inline constexpr int CHAT_CALLER_FIRST_ROW = CHAT_CALLER_TITLE_ROW + 1;
inline constexpr int CHAT_CALLER_END_ROW =
    CHAT_CALLER_FIRST_ROW + CHAT_PANE_ROWS;  // the rule below
inline constexpr int CHAT_TITLE_COLUMN = CHAT_PANE_COLUMN;

// The status row below the panes: elapsed minutes and seconds ("%2d" each)
// and the clock's time text.
inline constexpr int CHAT_STATUS_ROW = CHAT_CALLER_END_ROW + 1;
inline constexpr int CHAT_MINUTES_COLUMN = 27;
inline constexpr int CHAT_SECONDS_COLUMN = 42;
inline constexpr int CHAT_CLOCK_COLUMN = 71;
inline constexpr int CHAT_BOTTOM_ROW = CHAT_STATUS_ROW + 1;

// The logging tab on the sysop's title row, shown on the local screen only:
// "Logging" between two tab ends, up to the last pane column.
inline constexpr int CHAT_LOG_TAB_COLUMN = 71;
inline constexpr int CHAT_LOG_TAB_WIDTH = 9;

static_assert(CHAT_LOG_TAB_COLUMN + CHAT_LOG_TAB_WIDTH == CHAT_RIGHT_COLUMN);
// An 80-column screen, and the door's local window (rows 1-23; the status
// bar has 24-25).
static_assert(CHAT_RIGHT_COLUMN == 80 && CHAT_BOTTOM_ROW <= 23);
