// Test-only fault injection, loaded with LD_PRELOAD into the real binary:
// makes a rename, a link or an fsync fail on request so that the failure
// paths of the finish can be seen from outside, and makes a terminal line a
// modem that refuses its modem lines or a terminal that refuses its modes.
//   FAULT_RENAME_TO=SUFFIX   rename() onto a path ending in SUFFIX fails
//   FAULT_LINK_TO=SUFFIX     link() onto a path ending in SUFFIX fails ("*": any)
//   FAULT_ERRNO=N            the errno of those failures (default EIO)
//   FAULT_FSYNC=1            fsync() fails with EIO
//   FAULT_FSYNC_DIR=1        fsync() of a directory fails with EIO
//   FAULT_FREAD_SHORT=K      the K-th fread() delivers half of what it was asked
//   FAULT_MODEM_REFUSE=LINES every terminal has modem lines (TIOCMGET gives
//                            carrier, DSR and CTS), and setting or clearing
//                            the LINES named ("DTR", "RTS", "DTR,RTS") fails
//                            with FAULT_ERRNO
//   FAULT_TCSETATTR=1        tcsetattr() fails with FAULT_ERRNO
#include <dlfcn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdarg>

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

int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void *arg = va_arg(args, void *);
  va_end(args);
  const char *refuse = std::getenv("FAULT_MODEM_REFUSE");
  if (refuse != nullptr && isatty(fd)) {
    if (request == TIOCMGET) {
      *static_cast<int *>(arg) = TIOCM_CAR | TIOCM_DSR | TIOCM_CTS | TIOCM_DTR | TIOCM_RTS;
      return 0;
    }
    if (request == TIOCMBIS || request == TIOCMBIC) {
      const int bits = *static_cast<const int *>(arg);
      if (((bits & TIOCM_DTR) && std::strstr(refuse, "DTR")) ||
          ((bits & TIOCM_RTS) && std::strstr(refuse, "RTS"))) {
        errno = fault_errno();
        return -1;
      }
      return 0;  // a pseudo-terminal has no modem lines to set
    }
  }
  return next_symbol<int (*)(int, unsigned long, void *)>("ioctl")(fd, request, arg);
}

int tcsetattr(int fd, int when, const struct termios *modes) {
  const char *v = std::getenv("FAULT_TCSETATTR");
  if (v != nullptr && v[0] == '1') {
    errno = fault_errno();
    return -1;
  }
  return next_symbol<int (*)(int, int, const struct termios *)>("tcsetattr")(fd, when, modes);
}

size_t fread(void *data, size_t size, size_t count, FILE *stream) {
  static long calls = 0;
  auto real = next_symbol<size_t (*)(void *, size_t, size_t, FILE *)>("fread");
  const char *v = std::getenv("FAULT_FREAD_SHORT");
  if (v != nullptr && ++calls == std::atol(v)) return real(data, size, count / 2, stream);
  return real(data, size, count, stream);
}

}  // extern "C"
