// The two-line status bar on rows 24-25 of the local screen (never sent to
// the caller): the caller's facts, or the sysop's hot-key help.
#pragma once

enum : int { STATUS_LINE_FACTS = 0, STATUS_LINE_HELP = 1 };

// Which of the two the bar shows; the Home hot key switches it.
extern int status_line_mode;

void status_line_draw();
