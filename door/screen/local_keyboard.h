// The sysop's keyboard through the BIOS.
#pragma once

// 1 when a key is waiting in the BIOS keyboard buffer.
int local_key_waiting();

// Waits for a key: its ASCII code, or 256 + scan code when the ASCII code is 0
// (Alt+D 288, F6 320, F7 321, F9 323, F10 324, Home 327).
int local_get_key();
