// file_copy: deny-write opens, one locked read and one locked write per
// 16384-byte block, then the source's date and time on the copy.
#include "bbsdata/file_copy.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

#include "bbsdata/share.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"

namespace {

// Compares device and inode instead of names, so another spelling of the path or a link to the
// source is recognised. A destination that does not exist yet fails the stat and counts as
// different.
bool same_file(FILE *source, const char *destination) {
  struct stat a {};
  struct stat b {};
  if (fstat(dos_fileno(source), &a) != 0) return false;
  if (stat(dos_host_path(destination).c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// One block from source to destination; false when either side fell short.
bool copy_block(uint8_t *buffer, size_t length, FILE *source, FILE *destination) {
  // The block is asked for as one item, so a partial read gives 0 and nothing of it is written.
  if (locked_fread(buffer, length, 1, source) != 1) return false;
  return locked_fwrite(buffer, length, 1, destination) == 1;
}

}  // namespace

void file_copy(const char *source, const char *destination) {
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[FILE_COPY_BLOCK]);
  if (!buffer) return;
  FILE *in = shared_fopen(source, "rb", DOS_SHARE_DENY_WRITE);
  if (in == nullptr) return;
  DosFileTime stamp{};
  const bool have_stamp = dos_get_ftime(in, &stamp) == 0;
  // Must come before the destination is opened: "wb" would empty the source if both were the same
  // file.
  if (same_file(in, destination)) {
    std::fclose(in);
    return;
  }
  FILE *out = shared_fopen(destination, "wb", DOS_SHARE_DENY_WRITE);
  if (out == nullptr) {
    std::fclose(in);
    return;
  }
  // The length is taken once, and a negative one counts as a failure, so no block is copied.
  const int32_t length = file_length(in);
  uint32_t remaining = length < 0 ? 0 : static_cast<uint32_t>(length);
  bool ok = length >= 0;
  // With blocks of 16384 bytes, a file of 40000 takes two rounds here and leaves 7232 for the
  // last, shorter block.
  while (ok && remaining >= FILE_COPY_BLOCK) {
    ok = copy_block(buffer.get(), FILE_COPY_BLOCK, in, out);
    remaining -= FILE_COPY_BLOCK;
  }
  if (ok && remaining != 0) ok = copy_block(buffer.get(), remaining, in, out);
  if (ok) {
    // The buffered bytes go out before the stamp is set, since a later write would give the copy a
    // new time.
    std::fflush(out);
    if (have_stamp) dos_set_ftime(out, &stamp);
  }
  std::fclose(out);
  std::fclose(in);
}
