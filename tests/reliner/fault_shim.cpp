// Test-only fault injection, loaded with LD_PRELOAD into the real binary:
// makes the large buffer allocations, a rename, a link or an fsync fail on
// request so that the failure paths can be seen from outside.
//   FAULT_MALLOC_MIN=N       malloc of N bytes or more returns NULL
//   FAULT_RENAME_TO=SUFFIX   rename() onto a path ending in SUFFIX fails
//   FAULT_LINK_TO=SUFFIX     link() onto a path ending in SUFFIX fails
//   FAULT_FSYNC=1            fsync() fails with EIO
#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern "C" void *__libc_malloc(size_t size);

namespace {

bool ends_with(const char *text, const char *suffix) {
  size_t a = std::strlen(text);
  size_t b = std::strlen(suffix);
  return a >= b && std::strcmp(text + a - b, suffix) == 0;
}

template <typename Fn>
Fn next_symbol(const char *name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

void *malloc(size_t size) noexcept {
  static long min = -2;
  if (min == -2) {
    const char *v = std::getenv("FAULT_MALLOC_MIN");
    min = v != nullptr ? std::atol(v) : -1;
  }
  if (min > 0 && size >= static_cast<size_t>(min)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

int rename(const char *old_path, const char *new_path) {
  const char *v = std::getenv("FAULT_RENAME_TO");
  if (v != nullptr && ends_with(new_path, v)) {
    errno = EIO;
    return -1;
  }
  return next_symbol<int (*)(const char *, const char *)>("rename")(old_path, new_path);
}

int link(const char *old_path, const char *new_path) {
  const char *v = std::getenv("FAULT_LINK_TO");
  if (v != nullptr && ends_with(new_path, v)) {
    errno = EIO;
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
  return next_symbol<int (*)(int)>("fsync")(fd);
}

}  // extern "C"
