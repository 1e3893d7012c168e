// The chat's help window of hot keys (F1 and Home in the chat): drawn on the
// local screen only, over the chat, and taken away by any key.
#pragma once

// Saves the cells under the window (columns 17-63, rows 1-23), shows it
// until a local key (both codes of an extended key are read; what the caller
// sends meanwhile is thrown away) and puts the cells back. Does nothing when the memory for the
// saved cells cannot be had.
void show_help_window();
