// Door start-up as a whole, and the exit routine it installs.
#pragma once

// Reads the configuration header and the drop file (or asks for a name at
// a local logon), opens the caller's port, installs door_exit_handler and
// draws the local screen with its status bar. Nothing is sent to the caller.
// Returns only when the door is ready; every failure ends the program.
void door_init(int argc, char **argv);

// The first steps of door_init: the multitasker and the local screen, then
// the configuration header and the drop file into DoorInfo, the FOSSIL check
// and the IRQ argument. The port is not opened yet.
void door_read_startup(int argc, char **argv);

// Resets the caller's colours, gives the port back with DTR left up (the
// caller returns to the BBS) and clears the local screen. Runs at every exit
// after door_init.
void door_exit_handler();
