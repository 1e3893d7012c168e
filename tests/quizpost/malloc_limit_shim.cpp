// Loaded with LD_PRELOAD into the real quizpost of a build without
// sanitizers (their runtime owns malloc): every allocation of
// MALLOC_LIMIT_BYTES or more fails, as when memory runs out.
#include <cerrno>
#include <cstdlib>

extern "C" void *__libc_malloc(size_t size);

extern "C" {

void *malloc(size_t size) noexcept {
  static long limit = -2;
  if (limit == -2) {
    const char *v = std::getenv("MALLOC_LIMIT_BYTES");
    limit = v != nullptr ? std::atol(v) : -1;
  }
  if (limit > 0 && size >= static_cast<size_t>(limit)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

}  // extern "C"
