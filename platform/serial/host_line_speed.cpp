// Line speeds through termios2: BOTHER carries the rate itself.
#include "platform/serial/host_line_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// A rate with a code of its own is set by its code, as tcsetattr() would,
// so that a program that inherits the line reads it the usual way.
tcflag_t standard_code(uint32_t bps) {
  struct Speed {
    uint32_t bps;
    tcflag_t code;
  };
  static const Speed speeds[] = {
      {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
      {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
      {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
      {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800},
  };
  for (const Speed &s : speeds) {
    if (s.bps == bps) return s.code;
  }
  return BOTHER;
}

}  // namespace

bool line_speed_set(int fd, uint32_t bps, char *reason, size_t reason_size) {
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0) {
    std::snprintf(reason, reason_size, "%s", std::strerror(errno));
    return false;
  }
  t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  const tcflag_t code = standard_code(bps);
  t.c_cflag |= code | (code << IBSHIFT);
  t.c_ispeed = bps;
  t.c_ospeed = bps;
  if (ioctl(fd, TCSETSW2, &t) != 0) {
    std::snprintf(reason, reason_size, "%s", std::strerror(errno));
    return false;
  }
  // A device whose clock cannot make the rate exactly may run a little off,
  // as a UART does (within 2% the other side still reads it).
  const uint32_t now = line_speed_get(fd);
  const uint32_t off = now > bps ? now - bps : bps - now;
  if (off > bps / 50) {
    std::snprintf(reason, reason_size, "the device runs at %u bps", static_cast<unsigned>(now));
    return false;
  }
  return true;
}

uint32_t line_speed_get(int fd) {
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0) return 0;
  return t.c_ospeed;
}
