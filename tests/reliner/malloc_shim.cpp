// Test-only fault injection, loaded with LD_PRELOAD into the real binary of a
// build without sanitizers (their runtime owns malloc): allocations of
// FAULT_MALLOC_MIN bytes or more fail, as when memory runs out.
#include <cerrno>
#include <cstdlib>

extern "C" void *__libc_malloc(size_t size);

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

}  // extern "C"
