// Putting a received file in place without replacing anything: the kernel's
// no-replace rename, or a hard link where a file system lacks it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "ttprot/ttprot.h"

namespace {

// 0 moved, else the errno of the failure (EEXIST: the name is taken).
int move_no_replace(const std::string &from, const std::string &to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  unlink(from.c_str());
  return 0;
}

}  // namespace

std::string ttprot_store(const std::string &received, const std::string &wanted) {
  int err = move_no_replace(received, wanted);
  if (err == 0) return wanted;
  for (int n = 1; err == EEXIST && n <= 999; ++n) {
    std::string numbered = wanted + "." + std::to_string(n);
    err = move_no_replace(received, numbered);
    if (err == 0) return numbered;
  }
  errno = err;
  return {};
}
