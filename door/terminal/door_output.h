// Output to the caller: every character goes to the local door window
// through the local ANSI interpreter and, in remote mode with carrier, to the
// caller's line. Colour and cursor placement are ANSI sequences, sent only
// when the caller's terminal takes them (door_info.ansi_enabled).
#pragma once

// A line feed goes to the caller as line feed and carriage return.
void door_putc(int character);
void door_puts(const char *text);

// printf rules; the whole text is sent however long it is (short texts are
// formatted in a 1024-byte work buffer, longer ones in one taken from the
// heap). Returns the formatter's count.
int door_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Foreground 0-15, background 0-7 (8-15 blink); nothing without ANSI.
void door_set_color(int foreground, int background);

// ESC [2J with ANSI, a form feed without; then the status bar again.
void door_clear_screen();

// Column and row from 1; without ANSI nothing at all is sent.
void door_goto_xy(int column, int row);
