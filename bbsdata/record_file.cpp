// The six record-file operations: open for update (creating a missing file),
// count, check, and the read and write loop that waits out other nodes' locks.
#include "bbsdata/record_file.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "bbsdata/bbs_data.h"
#include "bbsdata/share.h"

namespace {

const char CORRUPTED[] = "Possibly Corrupted Data File: %s";

// The last byte offset a record may reach: file lengths here are signed
// 32-bit numbers, as DOS keeps them.
constexpr uint64_t MAX_RECORD_END = 0x7FFFFFFF;

// Transfers record n once. True when it was moved; otherwise `passing` tells
// whether another node's lock was the reason.
bool record_transfer_once(RecordFile &file, uint32_t n, bool write, bool *passing) {
  *passing = false;
  uint64_t start = static_cast<uint64_t>(n - 1) * file.record_size;
  if (std::fseek(file.stream, static_cast<long>(start), SEEK_SET) != 0) return false;
  size_t moved = write ? locked_fwrite(file.record, file.record_size, 1, file.stream)
                       : locked_fread(file.record, file.record_size, 1, file.stream);
  if (moved == 1) return true;
  *passing = locked_io_status == LOCKED_IO_NO_LOCK;
  return false;
}

void record_give_up(RecordFile &file) {
  // The read-modify-write this may have begun cannot go on.
  hold_lock = 0;
  error_hook(CORRUPTED, file.path);
}

void record_transfer(RecordFile &file, uint32_t n, bool write) {
  if (file.is_open == 0) return;
  uint64_t start = static_cast<uint64_t>(n - 1) * file.record_size;
  if (n < 1 || start + file.record_size - 1 > MAX_RECORD_END) {
    record_give_up(file);
    return;
  }
  uint16_t hard_failures = 0;
  for (bool first = true;; first = false) {
    if (!first) {
      char path[RECORD_PATH_SIZE];
      std::memcpy(path, file.path, sizeof path);
      record_open(file, path);
      if (file.is_open == 0) return;
    }
    bool passing = false;
    if (record_transfer_once(file, n, write, &passing)) return;
    // A lock held by another node is waited for again, without a limit.
    if (passing) continue;
    // The lock was had and the transfer still failed: a record beyond the
    // end can never be read; other failures get the usual attempts.
    if (!write && record_count(file) < n) {
      record_give_up(file);
      return;
    }
    if (++hard_failures >= share_retry_attempts) {
      record_give_up(file);
      return;
    }
    share_wait();
  }
}

}  // namespace

int record_open(RecordFile &file, const char *path) {
  record_close(file);
  size_t length = std::strlen(path);
  if (length >= RECORD_PATH_SIZE) {
    // Cutting the path would open another file.
    file.path[0] = '\0';
    return error_hook("Unable to open: %s", path);
  }
  std::memmove(file.path, path, length + 1);
  for (char *p = file.path; *p != '\0'; ++p) {
    *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  }
  file.stream = shared_fopen_update(file.path);
  if (file.stream == nullptr) {
    error_reason_note(file.path, errno);
    return error_hook("Unable to open: %s", file.path);
  }
  file.is_open = 1;
  return 1;
}

uint32_t record_count(RecordFile &file) {
  if (file.is_open == 0) return 0;
  int32_t length = file_length(file.stream);
  if (length <= 0) return 0;
  return static_cast<uint32_t>(length) / file.record_size;
}

void record_check(RecordFile &file, uint32_t minimum) {
  if (file.is_open == 0) return;
  if (record_count(file) < minimum) error_hook(CORRUPTED, file.path);
}

void record_read(RecordFile &file, uint32_t n) { record_transfer(file, n, false); }

void record_write(RecordFile &file, uint32_t n) { record_transfer(file, n, true); }

void record_close(RecordFile &file) {
  if (file.is_open == 0) return;
  std::fclose(file.stream);
  file.stream = nullptr;
  file.is_open = 0;
}
