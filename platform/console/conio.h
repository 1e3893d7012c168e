// Console output for the command-line utilities: the DOS text console's
// clear screen, colours, cursor placement and key check, on the host's
// standard output and input.
//
// When standard output is a terminal, text goes out with ANSI colour and
// cursor sequences, code page 437 bytes shown as their UTF-8 glyphs, and the
// cursor is tracked so that conio_wherex/conio_wherey answer as DOS did.
// When it is not, the same calls write plain text: no control sequences,
// clear screen, colours and cursor moves do nothing. A key counts as waiting
// only when standard input is a terminal; it is never read.
#pragma once

#include <cstddef>
#include <cstdint>

// Sets the console up once: looks at standard output and input, and puts a
// terminal on standard input into key-at-a-time mode without echo. The
// terminal's modes come back at exit and on the usual ending signals. Output
// to a closed pipe is dropped instead of ending the program.
void conio_init();

// True when standard output is a terminal (screen control is in effect).
bool conio_is_terminal();

// Screen: rows and columns of the terminal (80 x 25 when unknown).
int conio_columns();
int conio_rows();

void conio_clrscr();
void conio_gotoxy(int x, int y);  // 1-based column and row, as DOS
int conio_wherex();
int conio_wherey();

// IBM text colours: foreground 0-15, background 0-7.
void conio_textcolor(int color);
void conio_textbackground(int color);

// Writes program text: CR, LF, bell and backspace act as controls, every other
// byte shows as its code page 437 glyph.
void conio_cputs(const char *text);
void conio_cprintf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Writes outside data (a name from a record): every byte, control bytes
// included, shows as its code page 437 glyph, so nothing in the data can act
// on the terminal.
void conio_put_glyphs(const char *text, size_t length);

// Sends what is buffered to standard output.
void conio_flush();

// True when a key is waiting at the console; the key stays unread.
bool conio_kbhit();

// How a byte shows as a glyph: its code page 437 glyph in UTF-8, control
// bytes included, on a terminal; in plain output (`terminal` false) control
// bytes (below 0x20, and 0x7F) show as "?" instead, so plain text carries none.
const char *conio_glyph(uint8_t byte, bool terminal);
