// A file of fixed-size records numbered from 1 with one record buffer, and
// the six operations every data file shares.
#pragma once

#include <cstdint>
#include <cstdio>

inline constexpr int RECORD_PATH_SIZE = 81;  // 80 characters and the NUL

struct RecordFile {
  uint16_t is_open;
  FILE *stream;
  char path[RECORD_PATH_SIZE];  // upper case, as last opened; used to reopen
  uint32_t record_size;
  uint8_t *record;  // record_size bytes: the record last read or to write
};

// Closes an open file, stores the path in upper case and opens it for update,
// creating it when it does not exist. Non-zero on success; otherwise the
// result of error_hook("Unable to open: %s", path).
int record_open(RecordFile &file, const char *path);

// Whole records in the file (a partial last record is not counted); 0 when
// closed. The stream position is unchanged.
uint32_t record_count(RecordFile &file);

// Reports "Possibly Corrupted Data File: %s" through error_hook when the open
// file holds fewer than `minimum` records.
void record_check(RecordFile &file, uint32_t minimum);

// Fills the buffer with record n, or stores the buffer as record n. A lock
// held elsewhere is waited for (reopening between rounds) until the transfer
// is made; a record that cannot exist (n below 1, a read beyond the end) is
// reported as "Possibly Corrupted Data File: %s" through error_hook. On a
// closed file, or after error_hook returned, nothing is transferred.
void record_read(RecordFile &file, uint32_t n);
void record_write(RecordFile &file, uint32_t n);

void record_close(RecordFile &file);
