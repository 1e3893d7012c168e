// The local door window, rows 1-23 of the local screen (rows 24-25 are the
// status bar), and its colours.
#pragma once

// Colours of the door window: the attribute written is local_bg * 16 +
// local_fg; a local_bg of 8 or more carries the blink bit.
extern int local_fg;  // 0-15, start 7
extern int local_bg;  // 0-15, start 0

// Writes one character at the cursor as a terminal would: backspace, line
// feed (scrolling rows 2-23 on row 23), carriage return, else a cell in the
// local colours with the cursor moving on.
void local_putc(int character);
