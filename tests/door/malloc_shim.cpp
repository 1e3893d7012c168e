// Test-only fault injection, loaded with LD_PRELOAD into a build without
// sanitizers (their runtime owns malloc): an allocation of exactly
// FAULT_MALLOC_SIZE bytes fails, as when memory has run out.
#include <cerrno>
#include <cstdlib>

extern "C" void *__libc_malloc(size_t size);

extern "C" {

void *malloc(size_t size) noexcept {
  static long fail_size = -2;
  if (fail_size == -2) {
    const char *v = std::getenv("FAULT_MALLOC_SIZE");
    fail_size = v != nullptr ? std::atol(v) : -1;
  }
  if (fail_size > 0 && size == static_cast<size_t>(fail_size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

}  // extern "C"
