// A read-modify-write of one record under its held region lock: the read
// keeps the record locked and the write that follows releases it, so no
// other process can slip an update in between.
#pragma once

#include <cstdint>

#include "bbsdata/record_file.h"
#include "bbsdata/share.h"

// Applies `change` to record n of an open file. A record the file does not
// hold is read plainly so the record layer reports it (error hook), and
// nothing is written. True when the record was updated.
template <typename Change>
bool record_held_update(RecordFile &file, uint32_t n, Change change) {
  if (!file.is_open) return false;
  if (n < 1 || n > record_count(file)) {
    record_read(file, n);
    hold_lock = 0;
    return false;
  }
  hold_lock = 1;
  record_read(file, n);
  // A read that gave up (through an error hook that returned) clears
  // hold_lock or leaves the file closed; the buffer is then not the record.
  if (hold_lock == 0 || !file.is_open) {
    hold_lock = 0;
    return false;
  }
  change(file.record);
  record_write(file, n);
  hold_lock = 0;
  return true;
}
