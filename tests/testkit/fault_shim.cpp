// Test-only fault injection, loaded with LD_PRELOAD into the real binary:
// makes a rename, a link or an fsync fail on request so that the failure
// paths of the finish can be seen from outside.
//   FAULT_RENAME_TO=SUFFIX   rename() onto a path ending in SUFFIX fails
//   FAULT_LINK_TO=SUFFIX     link() onto a path ending in SUFFIX fails ("*": any)
//   FAULT_ERRNO=N            the errno of those failures (default EIO)
//   FAULT_FSYNC=1            fsync() fails with EIO
//   FAULT_FSYNC_DIR=1        fsync() of a directory fails with EIO
//   FAULT_FREAD_SHORT=K      the K-th fread() delivers half of what it was asked
#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool ends_with(const char *text, const char *suffix) {
  size_t a = std::strlen(text);
  size_t b = std::strlen(suffix);
  return std::strcmp(suffix, "*") == 0 || (a >= b && std::strcmp(text + a - b, suffix) == 0);
}

int fault_errno() {
  const char *v = std::getenv("FAULT_ERRNO");
  return v != nullptr ? std::atoi(v) : EIO;
}

template <typename Fn>
Fn next_symbol(const char *name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int rename(const char *old_path, const char *new_path) {
  const char *v = std::getenv("FAULT_RENAME_TO");
  if (v != nullptr && ends_with(new_path, v)) {
    errno = fault_errno();
    return -1;
  }
  return next_symbol<int (*)(const char *, const char *)>("rename")(old_path, new_path);
}

int link(const char *old_path, const char *new_path) {
  const char *v = std::getenv("FAULT_LINK_TO");
  if (v != nullptr && ends_with(new_path, v)) {
    errno = fault_errno();
    return -1;
  }
  return next_symbol<int (*)(const char *, const char *)>("link")(old_path, new_path);
}

int fsync(int fd) {
  const char *v = std::getenv("FAULT_FSYNC");
  if (v != nullptr && v[0] == '1') {
    errno = EIO;
    return -1;
  }
  struct stat st {};
  const char *d = std::getenv("FAULT_FSYNC_DIR");
  if (d != nullptr && d[0] == '1' && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = EIO;
    return -1;
  }
  return next_symbol<int (*)(int)>("fsync")(fd);
}

size_t fread(void *data, size_t size, size_t count, FILE *stream) {
  static long calls = 0;
  auto real = next_symbol<size_t (*)(void *, size_t, size_t, FILE *)>("fread");
  const char *v = std::getenv("FAULT_FREAD_SHORT");
  if (v != nullptr && ++calls == std::atol(v)) return real(data, size, count / 2, stream);
  return real(data, size, count, stream);
}

}  // extern "C"
