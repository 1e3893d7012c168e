// The built-in sysop chat (F10), available in every door: a split screen
// for an ANSI caller, one running text for a plain one. ESC from the sysop
// ends it and paints the door's screen back on both sides; the door goes on
// where F10 interrupted it.
#pragma once

#include <cstdint>

// Set for the whole chat; F10 is ignored while it is.
extern int16_t chat_active;

// The chat, called from the F10 hot key. A lost carrier ends the program
// with exit code 0.
void sysop_chat();
