// Text files shown to the caller, with a more-prompt every 22 lines.
#pragma once

// Shows the file through door_putc; "<N>onstop or <ENTER> for more? " after
// every 22 lines until the caller chooses non-stop. A file that cannot be
// opened shows nothing.
void door_display_file(const char *path);

// The same, and a blank typed during the display stops it; the prompt is
// "<S>top, <N>onstop or <ENTER> for more? ".
void door_display_file_breakable(const char *path);
