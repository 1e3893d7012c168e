// Shared opens with retries, region-locked transfers and whole-file
// operations, and the path and length helpers.
#include "bbsdata/share.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "platform/host/host.h"

uint16_t share_loaded = 0;
uint16_t hold_lock = 0;
uint32_t share_retry_wait_ms = 1000;
uint16_t share_retry_attempts = 60;
uint32_t share_wait_count = 0;
int locked_io_status = LOCKED_IO_OK;

// Blocks the process; the retry loops never spin.
void share_wait() {
  ++share_wait_count;
  host_sleep_ms(share_retry_wait_ms);
}

namespace {

bool locking_applies(uint32_t length) { return share_loaded != 0 && length != 0; }

// Takes the lock with up to share_retry_attempts attempts, one wait after
// each failure. False when it could not be had.
bool lock_with_retries(FILE *stream, uint32_t offset, uint32_t length) {
  for (uint16_t attempt = 0; attempt < share_retry_attempts; ++attempt) {
    if (dos_lock(stream, offset, length) == 0) return true;
    share_wait();
  }
  return false;
}

// The region of a whole-file operation: offset 0 for the current length.
uint32_t whole_file_length(FILE *stream) {
  int32_t length = file_length(stream);
  return length > 0 ? static_cast<uint32_t>(length) : 0;
}

bool whole_file_lock(FILE *stream, uint32_t length) {
  if (!locking_applies(length)) return true;
  return lock_with_retries(stream, 0, length);
}

void whole_file_unlock(FILE *stream, uint32_t length) {
  if (locking_applies(length)) dos_unlock(stream, 0, length);
}

}  // namespace

uint16_t share_detect() {
  // The host's region locks are always there: SHARE counts as loaded.
  share_loaded = 1;
  return share_loaded;
}

FILE *shared_fopen(const char *path, const char *mode, int share) {
  int error = ENOENT;
  for (uint16_t attempt = 0; attempt < share_retry_attempts; ++attempt) {
    FILE *stream = dos_fopen(path, mode, share);
    if (stream != nullptr) {
      std::setvbuf(stream, nullptr, _IONBF, 0);
      return stream;
    }
    error = errno;
    // Only another node's hold on the file ends by waiting (and a shortage
    // of descriptors may): a missing file, a file we may not write, a
    // read-only file system stay as they are.
    bool passing = dos_sharing_violation() || error == EMFILE || error == ENFILE ||
                   error == EINTR || error == EAGAIN || error == EBUSY;
    if (!passing) break;
    share_wait();
  }
  errno = error;  // for the caller: why the last attempt failed
  return nullptr;
}

FILE *shared_fopen_update(const char *path) {
  FILE *stream = shared_fopen(path, "r+b", DOS_SHARE_DENY_NONE);
  // Only a missing file is created: one that exists but was kept from us
  // must not be emptied by a "w+b" open.
  if (stream != nullptr || errno != ENOENT) return stream;
  // Created without truncating, since another node may create it at the
  // same moment, then opened for update like any other.
  FILE *created = shared_fopen(path, "ab", DOS_SHARE_DENY_NONE);
  if (created == nullptr) return nullptr;
  std::fclose(created);
  return shared_fopen(path, "r+b", DOS_SHARE_DENY_NONE);
}

bool file_exists(const char *path) { return dos_file_exists(path); }

char *path_join(char *out, size_t out_size, const char *directory, const char *name) {
  size_t dir_length = std::strlen(directory);
  bool separator = dir_length == 0 || directory[dir_length - 1] != '\\';
  size_t total = dir_length + (separator ? 1 : 0) + std::strlen(name);
  if (out_size == 0) return nullptr;
  if (total >= out_size) {
    out[0] = '\0';
    return nullptr;
  }
  std::memcpy(out, directory, dir_length);
  size_t at = dir_length;
  if (separator) out[at++] = '\\';
  std::strcpy(out + at, name);
  return out;
}

int32_t file_length(FILE *stream) {
  long here = std::ftell(stream);
  if (here < 0 || std::fseek(stream, 0, SEEK_END) != 0) return -1;
  long end = std::ftell(stream);
  std::fseek(stream, here, SEEK_SET);
  if (end < 0 || end > INT32_MAX) return -1;
  return static_cast<int32_t>(end);
}

size_t locked_fread(void *buffer, size_t size, size_t count, FILE *stream) {
  locked_io_status = LOCKED_IO_OK;
  long position = std::ftell(stream);
  auto offset = static_cast<uint32_t>(position < 0 ? 0 : position);
  auto length = static_cast<uint32_t>(size * count);
  bool locked = locking_applies(length);
  if (locked && !lock_with_retries(stream, offset, length)) {
    locked_io_status = LOCKED_IO_NO_LOCK;
    return 0;
  }
  size_t moved = std::fread(buffer, size, count, stream);
  // A held lock stays for the write that ends the read-modify-write; a read
  // that came back short has nothing to modify and keeps no lock.
  if (locked && (hold_lock == 0 || moved != count)) dos_unlock(stream, offset, length);
  return moved;
}

size_t locked_fwrite(const void *buffer, size_t size, size_t count, FILE *stream) {
  locked_io_status = LOCKED_IO_OK;
  long position = std::ftell(stream);
  auto offset = static_cast<uint32_t>(position < 0 ? 0 : position);
  auto length = static_cast<uint32_t>(size * count);
  bool locked = locking_applies(length);
  if (locked && hold_lock == 0 && !lock_with_retries(stream, offset, length)) {
    locked_io_status = LOCKED_IO_NO_LOCK;
    return 0;
  }
  hold_lock = 0;
  size_t moved = std::fwrite(buffer, size, count, stream);
  // The bytes must reach the file before another node may take the region.
  if (std::fflush(stream) != 0) moved = 0;
  if (locked) dos_unlock(stream, offset, length);
  return moved;
}

int locked_fgetc(FILE *stream) {
  uint32_t length = whole_file_length(stream);
  if (!whole_file_lock(stream, length)) return -1;
  int c = std::fgetc(stream);
  whole_file_unlock(stream, length);
  return c;
}

int locked_fputc(int c, FILE *stream) {
  uint32_t length = whole_file_length(stream);
  if (!whole_file_lock(stream, length)) return -1;
  int result = std::fputc(c, stream);
  if (std::fflush(stream) != 0) result = -1;
  whole_file_unlock(stream, length);
  return result;
}

char *locked_fgets(char *buffer, int size, FILE *stream) {
  uint32_t length = whole_file_length(stream);
  if (!whole_file_lock(stream, length)) return nullptr;
  char *result = std::fgets(buffer, size, stream);
  whole_file_unlock(stream, length);
  return result;
}

int locked_fputs(const char *text, FILE *stream) {
  uint32_t length = whole_file_length(stream);
  if (!whole_file_lock(stream, length)) return -1;
  int result = std::fputs(text, stream);
  if (std::fflush(stream) != 0) result = -1;
  whole_file_unlock(stream, length);
  return result < 0 ? -1 : result;
}

int locked_fprintf(FILE *stream, const char *format, ...) {
  uint32_t length = whole_file_length(stream);
  if (!whole_file_lock(stream, length)) return -1;
  va_list args;
  va_start(args, format);
  int result = std::vfprintf(stream, format, args);
  va_end(args);
  if (std::fflush(stream) != 0) result = -1;
  whole_file_unlock(stream, length);
  return result < 0 ? -1 : result;
}

char *locked_read_string(char *buffer, size_t maximum, FILE *stream) {
  buffer[0] = '\0';
  uint32_t length = whole_file_length(stream);
  if (!whole_file_lock(stream, length)) return buffer;
  size_t stored = 0;
  while (stored < maximum) {
    int c = std::fgetc(stream);
    // The end of the file ends the string as a NUL would.
    if (c == EOF || c == 0) break;
    buffer[stored++] = static_cast<char>(c);
    buffer[stored] = '\0';
  }
  whole_file_unlock(stream, length);
  return buffer;
}
