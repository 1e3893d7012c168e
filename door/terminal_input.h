// Input from the caller or the sysop's keyboard, whichever types first. Every
// key wait watches the carrier, the caller's time limit and three idle
// minutes, and serves the sysop's hot keys before the door sees a key.
#pragma once

// The next key: a byte from the caller (0-255), or from the local keyboard
// an ASCII code or 256 + scan code for an extended key that is no hot key.
// Ends the program (exit code 0) on a lost carrier, an idle caller or an
// expired time limit.
int door_getc();

// Reads one local key: 0 when it was a hot key and has been acted on (F6
// takes 5 minutes, F7 gives 5, F9 quits, Home switches the status bar),
// otherwise the key as local_get_key gives it.
int sysop_hot_key();

// Hot keys that later parts of the library install: the DOS shell (Alt+D)
// and the built-in chat (F10). While one is not installed its key is
// returned like any other extended key.
using SysopHotKeyAction = void (*)();
extern SysopHotKeyAction sysop_shell_action;
extern SysopHotKeyAction sysop_chat_action;

// A line of at most size - 1 characters, echoed, with backspace; ends with
// carriage return, after which a line feed is sent. Returns the buffer.
char *door_gets(char *buffer, int size);

// 1 when a key is waiting on either side.
int door_key_pressed();

// The first byte from the caller within `seconds`, else -1; a lost carrier
// ends the program.
int wait_reply(int seconds);

// Asks the caller's terminal for its cursor position (ANSI) or its RIP
// version; 1 when it answers as such a terminal. Local mode: ANSI 1, RIP 0.
int door_detect_ansi();
int door_detect_rip();
