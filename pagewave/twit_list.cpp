// TWIT.DAT: the callers who have paged today, one 81-byte name record each.
// The file's day is its own last-write date.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "door/startup/door_info.h"
#include "pagewave/caller_lists.h"
#include "pagewave/pager_settings.h"
#include "platform/dos/dos_clock.h"
#include "platform/dos/dos_file.h"
#include "platform/time/bios_tick.h"

namespace {

constexpr long TWIT_RECORD = DOOR_TEXT_SIZE;
// Another node holds the file for one short look-up; wait that long at most.
constexpr int HOLD_TRIES = 50;
constexpr int HOLD_PAUSE_MS = 100;

// The whole file for this process alone, created when missing.
FILE *hold_twit_file() {
  for (int i = 0; i < HOLD_TRIES; ++i) {
    FILE *file = dos_fopen(pager.twit_path, "a+b", DOS_SHARE_DENY_ALL);
    if (file != nullptr || errno != EACCES) return file;
    bios_delay(HOLD_PAUSE_MS);
  }
  return nullptr;
}

bool written_today(FILE *file) {
  DosFileTime written{};
  if (dos_get_ftime(file, &written) != 0) return true;
  DosDate today{};
  dos_get_date(&today);
  const auto date = static_cast<uint16_t>((today.year - 1980) << 9 | today.month << 5 | today.day);
  return written.date == date;
}

bool listed(FILE *file, long size) {
  char record[TWIT_RECORD + 1] = {};
  for (long at = 0; at + TWIT_RECORD <= size; at += TWIT_RECORD) {
    if (dos_read_at(file, record, TWIT_RECORD, static_cast<uint64_t>(at)) != TWIT_RECORD) break;
    if (caller_names_equal(record, door_info.user_name)) return true;
  }
  return false;
}

// Appends the caller's record; a torn record left at the end is completed
// with zero bytes first, so the records after it stay whole.
void append_caller(FILE *file, long size) {
  char record[TWIT_RECORD] = {};
  if (size % TWIT_RECORD != 0) {
    std::fwrite(record, 1, static_cast<size_t>(TWIT_RECORD - size % TWIT_RECORD), file);
  }
  std::memcpy(record, door_info.user_name, strnlen(door_info.user_name, TWIT_RECORD - 1));
  std::fwrite(record, 1, sizeof record, file);
}

}  // namespace

int twit_check() {
  if (!pager.twit_rule) return 0;
  FILE *file = hold_twit_file();
  if (file == nullptr) return 0;
  std::fseek(file, 0, SEEK_END);
  long size = std::ftell(file);
  if (size < 0) size = 0;
  int refused = 0;
  if (size > 0 && !written_today(file)) {
    dos_chsize(file, 0);
    size = 0;
  }
  if (listed(file, size)) {
    refused = 1;
  } else {
    append_caller(file, size);
  }
  std::fclose(file);
  return refused;
}
