// Showing a text file to the caller with a more-prompt every 22 lines.
#pragma once

// A file that cannot be opened shows nothing.
void door_display_file(const char *path);

// The same, but a blank typed by either side stops it, and its prompt
// offers <S>top as well.
void door_display_file_breakable(const char *path);

// Repaints the caller's screen and the local window from a saved screen
// (25 rows of 80 character and attribute pairs): rows 1-23, all but the
// last two cells of row 23, with a colour sequence where the attribute
// changes when the caller has ANSI.
void repaint_caller_screen(const unsigned char *saved);
