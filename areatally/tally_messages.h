// The utility's banner and its numbered messages; each message ends the
// program with its number as exit code.
#pragma once

enum : int {
  TALLY_USAGE = 1,
  TALLY_NO_MAIN_DIRECTORY = 2,
  TALLY_BAD_AREA = 3,
  TALLY_LISTING_ERROR = 5,
};

// The frame of \xFE characters with the program's name, version and purpose.
void tally_banner();

// Writes message `number` as "\a\n\n%s\n" and ends with exit code `number`.
[[noreturn]] void tally_fail(int number);

// Notes the file the next message is about and why, for a line of its own
// after it: "Host file <host path>: <reason>".
void tally_note_file(const char *path, const char *reason);

// A NODE1MAINDIRECTORY value too long for the data library's 80 characters:
// said so plainly, exit code 2 like a missing one.
[[noreturn]] void tally_fail_long_directory();
