// The split-screen chat between the sysop at the console and the caller.
#pragma once

// Runs until the sysop presses escape; the sysop's hang-up and the caller's
// lost carrier end the program from inside.
void run_chat();

// When the caller has sent a byte: typed into the caller's pane (NUL and
// escape are dropped; only 32-127 are ever shown).
void caller_key();

// Alt+H: the hang-up record in the open log, the line dropped, exit code 0.
[[noreturn]] void chat_hang_up();

// The port closed and opened again (Alt+R, and after every transfer).
void reset_serial_port();
