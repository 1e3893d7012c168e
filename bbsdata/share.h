// Shared-file access: streams opened in a DOS sharing mode with retries,
// bytes moved under region locks with retries, and the SHARE check. Every
// data file of the library goes through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/dos/dos_file.h"

// SHARE is installed: only then are region locks taken (set by share_detect).
extern uint16_t share_loaded;

// Set by a caller just before the locked read that begins a read-modify-write:
// that read leaves its region locked and the next locked_fwrite uses the lock
// and releases it. Between the two, make no other locked transfer.
extern uint16_t hold_lock;

// The wait between two attempts and the number of attempts of every retry
// loop here (opens and locks). The programs keep 1000 ms and 60; tests
// shorten them.
extern uint32_t share_retry_wait_ms;
extern uint16_t share_retry_attempts;
// Waits made so far by those retry loops (each blocks the process).
extern uint32_t share_wait_count;

// Why the last locked transfer on this process moved nothing, so the record
// layer can tell a passing lock conflict from a transfer that cannot succeed.
enum : int {
  LOCKED_IO_OK = 0,       // the transfer was made (maybe short, see the count)
  LOCKED_IO_NO_LOCK = 1,  // the lock could not be had within the attempts
};
extern int locked_io_status;

// One wait of share_retry_wait_ms, blocking the process (counted).
void share_wait();

// The SHARE installation check; the host always has it. Stores and returns
// share_loaded.
uint16_t share_detect();

// fopen with a sharing mode (DOS_SHARE_DENY_NONE for record and text files),
// up to share_retry_attempts attempts one wait apart; a missing file or
// directory (ENOENT, ENOTDIR) fails at once. The stream is unbuffered so that
// every transfer reaches the file while its region is locked. nullptr on
// failure, with errno from the last attempt.
FILE *shared_fopen(const char *path, const char *mode, int share);

// Opens a data file for update ("r+b", deny-none), creating it when it does
// not exist. A file that exists is never truncated, even when another
// program kept it from being opened for a while. nullptr on failure.
FILE *shared_fopen_update(const char *path);

// True when the path exists.
bool file_exists(const char *path);

// Largest path path_join builds, NUL included.
inline constexpr size_t PATH_JOIN_SIZE = 256;

// Copies `directory`, appends "\" when it is empty or does not already end
// in one (so an empty directory gives "\" + name), then appends `name`. `out` holds
// `out_size` bytes; a result that does not fit leaves `out` empty and gives
// nullptr, otherwise gives `out`.
char *path_join(char *out, size_t out_size, const char *directory, const char *name);

// The stream's length; its position is left where it was. -1 on failure.
int32_t file_length(FILE *stream);

// Region-locked transfers of element size x count bytes at the stream's
// position. 0 without transferring when the lock cannot be had
// (locked_io_status then LOCKED_IO_NO_LOCK).
size_t locked_fread(void *buffer, size_t size, size_t count, FILE *stream);
size_t locked_fwrite(const void *buffer, size_t size, size_t count, FILE *stream);

// Standard stream operations under a lock of the whole file as long as it
// is when the operation starts; an empty file is not locked. They give the
// standard failure result (-1 / nullptr) when the lock cannot be had.
int locked_fgetc(FILE *stream);
int locked_fputc(int c, FILE *stream);
char *locked_fgets(char *buffer, int size, FILE *stream);
int locked_fputs(const char *text, FILE *stream);
int locked_fprintf(FILE *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Reads a NUL-terminated string of at most `maximum` characters (buffer holds
// maximum + 1 bytes) under a whole-file lock, stopping at a NUL byte or at the
// end of the file. The buffer holds "" when the lock cannot be had.
char *locked_read_string(char *buffer, size_t maximum, FILE *stream);
