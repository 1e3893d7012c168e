// The data library's settings, its error hook, its start (bbs_data_open) and
// its exit routines, and the message text files.
#pragma once

#include <cstdint>
#include <cstdio>

inline constexpr int BBS_DIRECTORY_SIZE = 81;  // 80 characters and the NUL

// BBS main directory, copied by the program from NODE1MAINDIRECTORY before
// it opens any file.
extern char main_directory[BBS_DIRECTORY_SIZE];
// The node's own directory; left empty by the programs, so files below it
// are looked for from the root of the current drive.
extern char node_directory[BBS_DIRECTORY_SIZE];
// Records in MCONF.DAT and FAREA.DAT, taken by bbs_data_open.
extern uint16_t conference_count;
extern uint16_t file_area_count;

// Called with a printf-style message when a data file cannot be used. A hook
// that returns makes the failing open return its result and leaves the file
// closed.
using ErrorHook = int (*)(const char *format, ...);
extern ErrorHook error_hook;

// The default hook: formats the message (at most 1023 characters), writes it
// to standard output unchanged, then the reason line when one was noted, and
// ends the program with exit code 1.
int default_error_handler(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Notes why the file `path` could not be opened (`error`, the errno of the
// failed open), for the line after the next hook message: "Host file <host
// path>: <reason>".
void error_reason_note(const char *path, int error);
// The noted line ("" when none); taking it clears it.
const char *error_reason_take();

// Copies a directory setting, refusing (false, `setting` unchanged) a text
// that does not fit in BBS_DIRECTORY_SIZE - 1 characters.
bool bbs_data_set_directory(char *setting, const char *directory);

// A main directory without SYSDAT1.DAT goes to the hook ("No SYSDAT1.DAT in
// the main directory %s") before any file is opened or created. Then the
// SHARE check, system record into SYSDAT1's buffer, conference and file-area
// counts, and USERS.DAT, USERS.SPM, USERS.SPF, USERS.IDX and ALIAS.IDX left
// open; registers the exit routine. Called once after main_directory is set.
void bbs_data_open();

// Start-up state: every library file and text reader closed, the settings
// empty, error_hook the default, no lock held.
void bbs_data_reset();

// Closes every library RecordFile that is open (and every text reader).
void bbs_data_close_all();

// Opens MWORK\Mnnnn.<extension> below main_directory for update, creating it
// when missing; the caller owns the stream. nullptr after error_hook
// ("Unable to open: %s") returned.
FILE *msg_text_open(int conference, const char *extension);
