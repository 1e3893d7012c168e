// The sysop's colour setup window (Alt+C in the chat): a picker for the text
// colours of both panes with a sample of each, drawn on the local screen
// only, over the chat.
#pragma once

// Runs the picker until escape, on the sysop's keys alone (what the caller
// sends meanwhile is thrown away). The four text colours of the settings (and
// of the panes, for the next key typed) change in place and last for the
// rest of the run. Does nothing when the memory for the cells under the
// window (columns 7-72, rows 5-19) cannot be had.
void colour_setup();
