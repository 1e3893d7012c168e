// Terminal input: keys from the caller or the sysop's keyboard, whichever
// comes first, with the carrier, inactivity and time-limit watch, and the
// sysop's hot keys served before the door sees a key.
#pragma once

#include "platform/console/bios_key_names.h"
#include "platform/serial/caller_keys.h"

// The next key, from the caller or the local keyboard: a character (0-255),
// or 256 + scan code for an extended key (the KEY_ names). The caller's
// keys come through the caller key decoder (platform/serial/caller_keys.h):
// DEL is Backspace (8), a cursor or function key's sequence is one extended
// key, a lone ESC is 27. Ends the program (exit code 0) on a lost carrier,
// after three idle minutes and when the caller's time is up.
int door_getc();

// door_getc, telling whose key it is.
enum class KeySide { sysop, caller };
int door_read_key(KeySide *side);

// A key that types a character into a line of text: printable ASCII and code
// page 437's letters, signs and box glyphs (32-126 and 128-254).
constexpr bool door_text_key(int key) { return key >= 32 && key <= 254 && key != 127; }

// The caller's keys on their own, with nothing watched: 1 when a whole key
// from the caller waits (a lone ESC once its wait is over; until then the
// next idle wait is asked to wake when it is), and the key itself
// (CALLER_KEY_NONE, -1, when none waits).
int door_caller_key_ready();
int door_caller_key();
// Throws away what the caller sent and has not been read as keys: the
// decoder's bytes and comm_purge.
void door_caller_purge();

// door_getc's wait on its own: returns once a key waits on either side,
// taking no key, with the same carrier, inactivity and time-limit endings.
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
// return ends it. At most size - 1 characters are kept. The sysop's
// extended keys are kept as their low byte; the caller's are ignored.
char *door_gets(char *buffer, int size);

// For questions only the sysop may answer. The caller still sees what the
// door writes, but his bytes are never taken as keys: whatever he sends
// while such a read waits is thrown away (door_caller_purge), and nothing of it is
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
