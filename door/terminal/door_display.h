// Text files shown to the caller, with a more-prompt every 22 lines.
#pragma once

#include <cstdio>

// Shows the file through door_putc; "<N>onstop or <ENTER> for more? " after
// every 22 lines until the caller chooses non-stop. A file that cannot be
// opened shows nothing.
void door_display_file(const char *path);

// The same, and a blank typed during the display stops it; the prompt is
// "<S>top, <N>onstop or <ENTER> for more? ".
void door_display_file_breakable(const char *path);

// Gives a file about to be shown to the caller, just opened, the display's
// 64 KB read buffer. One file is shown at a time: the buffer is shared, and
// the file must be closed before another is shown.
void door_display_buffer(FILE *file);
