// The sysop's console on the host: the terminal named by DOOR_CONSOLE that
// shows the video memory and supplies the local keys.
//
// DOOR_CONSOLE=none means no console; unset means the controlling terminal
// (/dev/tty) unless it is one of the caller's lines (DOOR_COM1-4). The screen
// is drawn from the cells alone, in UTF-8 with code page 437 glyphs and the
// IBM colours; only changed cells are sent, and only when the program waits
// (console_flush). The terminal's modes are put back on every exit, signals
// included.
#pragma once

#include <cstddef>
#include <cstdint>

// Chooses and prepares the console (raw keys, the terminal's alternate
// screen). Safe to call again; later calls do nothing.
void console_open();

// Puts the terminal back as it was and forgets it. Runs at exit by itself.
void console_close();

// 1 while a console terminal is in use.
bool console_present();

// Sends the cells that changed since the last flush, then the cursor.
void console_flush();

// Reads up to `size` bytes of key input without waiting; 0 when none.
size_t console_read(uint8_t *buffer, size_t size);

// Brings the picture up to date, then blocks until console input, a
// console_wake or `timeout_ms` (negative: no limit). `want_input` false
// waits for a wake or the time only.
void console_wait_input(int timeout_ms, bool want_input);

// The same, also ending when one of `more` (the caller's lines) is ready.
struct pollfd;
void console_wait_input_or(int timeout_ms, bool want_input, pollfd *more, int count);

// Ends a console_wait_input early. Safe from any thread and from signals.
void console_wake();

// Sounds the terminal's bell.
void console_bell();

// The console's descriptor, -1 without one (for the speaker's tone ioctl).
int console_fd();

// What the door programs print on standard output: through the BIOS teletype
// into the video memory of the console (opened first if need be; LF as CR
// LF), else, with no console at all, to the host's standard error. The last
// few KB are printed once more on the terminal's own screen when the console
// closes (sent to the attached sysop for a socket console), so that a
// failure message outlives the picture. While a child program has the
// terminal (console_suspend), straight onto the terminal's own screen.
// Outside the picture the text is shown as cp437_text_utf8 shows it: line
// ends and bells work, every other control byte is its glyph.
void console_write_stdout(const char *text, size_t length);

// Hands the terminal to a child program (the sysop's shell) and takes it
// back: suspending puts the terminal's own modes and screen back and stops
// reading keys; resuming takes raw keys again and redraws everything.
void console_suspend();
void console_resume();

// Says that the child program of the next console_suspend is a file
// transfer on the caller's line (`sending` to the caller, `file`, and
// `protocol`, a name or the script that runs it): a sysop attached through
// the console socket is shown it until console_resume. Nothing for a
// terminal console, whose screen shows what the program prints.
void console_transfer(bool sending, const char *file, const char *protocol);

// Called when the caller's line is opened on `fd`: a console on that same
// terminal is given up, since the caller's line is not the sysop's screen.
void console_release_if_line(int fd);
