// Helpers shared by the drop-file readers: the common open frame, reading up
// to a given line, and the conversions of line text to fields.
#pragma once

#include <cstdint>
#include <cstdio>

// Sets door_startup_path to drop_directory + name, checks that the file
// exists and opens it (binary for the PCB files); failures end start-up.
FILE *drop_open(const char *name, bool binary);

// Reads lines up to line `number` (from 1) of the stream drop_open gave,
// skipping the ones between; returns that line. Numbers must rise.
const char *drop_line(int number);

// The same for a line the format may leave out: nullptr when the file
// ends before it.
const char *drop_line_if_present(int number);

// Starts the line count of a newly opened drop file.
void drop_reset_lines();

// Closes the stream drop_open gave.
void drop_close();

// The decimal value of the text's leading part: blanks skipped, an optional
// sign, digits up to the first other character; 0 without digits. Values too
// large wrap, as a 16-bit or 32-bit number of the BBS's own would.
int32_t drop_number32(const char *text);
int16_t drop_number16(const char *text);

// The number from the fourth character on (COM1: gives 1, COM0: 0).
int16_t drop_port(const char *text);

// 1 when the whole line equals the word, case included.
int16_t drop_flag(const char *text, const char *word);

// Copies the text into an 81-byte DoorInfo field, cut at 80 characters.
void drop_text(char *field, const char *text);
