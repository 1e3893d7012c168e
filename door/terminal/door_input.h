// Terminal input: keys from the caller or the sysop's keyboard, whichever
// comes first, with the carrier, inactivity and time-limit watch, and the
// sysop's hot keys served before the door sees a key.
#pragma once

#include "platform/console/bios_key_names.h"

// The next key: a byte from the caller (0-255), or from the local keyboard
// its ASCII code or 256 + scan code. Ends the program (exit code 0) on a lost
// carrier, after three idle minutes and when the caller's time is up.
int door_getc();

// door_getc's wait on its own: returns once a key waits on either side,
// reading nothing, with the same carrier, inactivity and time-limit endings.
void door_wait_key();

// Reads one local key: 0 when it was a hot key and has been served,
// otherwise the key as local_get_key gives it.
int sysop_hot_key();

// Hot keys served elsewhere in the library: shell_to_dos and sysop_chat by
// default; a program may put its own service in (or nullptr, and the key
// then reaches the door like any other).
using HotKeyHook = void (*)();
extern HotKeyHook door_shell_hook;  // Alt+D
extern HotKeyHook door_chat_hook;   // F10

// A line typed by the caller or the sysop, echoed; backspace edits, carriage
// return ends it. At most size - 1 characters are kept.
char *door_gets(char *buffer, int size);

// For questions only the sysop may answer. The caller still sees what the
// door writes, but his bytes are never taken as keys: whatever he sends
// while such a read waits is thrown away (comm_purge), and nothing of it is
// left for the next read. Bytes arriving after the read are kept.
//
// door_sysop_getc: door_getc's wait, watches and hot keys, the key from the
// local keyboard alone. door_sysop_gets: door_gets with those keys.
// door_sysop_key: one key as local_get_key gives it (hot keys included, as
// ordinary keys), with door_getc's watches while it waits (the status bar is
// left as it is: a window of the door's may cover it).
int door_sysop_getc();
char *door_sysop_gets(char *buffer, int size);
int door_sysop_key();

// True in remote mode once the caller's carrier is gone: what every wait
// ends the door on, the sysop's shell included (child_run_shell's watch).
bool door_carrier_lost();
// The same with the line asked afresh: the look a child program's wait takes.
bool door_carrier_lost_now();

// 1 when a key waits on either side.
int door_key_pressed();
