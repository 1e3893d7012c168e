// The sysop's DOS shell (Alt+D): the sysop leaves the door for the host's
// command processor on the console terminal and comes back to an intact
// screen on both sides; the caller is told and waits.
#pragma once

// Runs the shell and waits for it (no key wait is active meanwhile: neither
// carrier, idle nor time limit is watched). Bytes the caller sends during it
// stay on the line and are read afterwards. A shell that cannot be started
// changes nothing but the messages.
void shell_to_dos();
