// Test-only fault injection, loaded with LD_PRELOAD into a real binary of a
// build without sanitizers (their runtime owns malloc): an allocation of
// exactly FAULT_MALLOC_SIZE bytes fails, and so does every allocation of
// FAULT_MALLOC_MIN bytes or more, as when memory runs out.
#include <cerrno>
#include <cstdlib>

extern "C" void *__libc_malloc(size_t size);

namespace {

long setting(const char *name) {
  const char *v = std::getenv(name);
  return v != nullptr ? std::atol(v) : -1;
}

}  // namespace

extern "C" {

void *malloc(size_t size) noexcept {
  static long exact = -2;
  static long min = -2;
  if (exact == -2) {
    exact = setting("FAULT_MALLOC_SIZE");
    min = setting("FAULT_MALLOC_MIN");
  }
  if ((exact > 0 && size == static_cast<size_t>(exact)) ||
      (min > 0 && size >= static_cast<size_t>(min))) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

}  // extern "C"
