// The sysop's keys in the chat: the hot-key table and typing into the
// sysop's pane.
#pragma once

// When a local key waits: handles it and gives it back (27 for escape, 256 +
// scan code for a hot key); 0 when none waits or an extended key means
// nothing here.
int sysop_key();
