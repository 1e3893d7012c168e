// The two ways of the built-in chat, for sysop_chat.
#pragma once

#include <cstdint>

// The split-screen chat for an ANSI caller; returns when the sysop presses
// ESC.
void chat_split_screen();

// The line chat for a caller without ANSI, with its ending: the saved
// screen's text resent up to the cursor at (`column`, `row`).
void chat_line(const uint8_t *saved, int column, int row);

// One pass of a chat loop with nothing to read: ends the program on a
// signal or, when `watch_carrier`, on a lost carrier; else waits in the host
// for a key, a byte or a few milliseconds.
void chat_idle(bool watch_carrier);
