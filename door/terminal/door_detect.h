// Asking the caller's terminal what it is: ANSI (a cursor position report)
// or RIP.
#pragma once

// 1 when the terminal answered the cursor position request; 1 in local mode.
int door_detect_ansi();

// 1 when the terminal answered the RIP query with "R..."; 0 in local mode.
int door_detect_rip();

// The first byte from the caller within `seconds`, or -1. A lost carrier
// ends the program with exit code 0.
int wait_reply(int seconds);
