// Socketpairs and pseudo-terminals behind COM1, and the driver opened on them.
#include "comm_lines.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "door/comm/comm.h"
#include "door/startup/door_info.h"
#include "platform/serial/pc_serial.h"

// A failure part way leaves the descriptors opened so far in `end`, so caller_end_close must still
// run after false to release them.
bool caller_end_open(Kind kind, CallerEnd *end) {
  if (kind == Kind::socket) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return false;
    end->door_fd = sv[0];
    end->peer = sv[1];
    return setenv("DOOR_COM1", ("fd:" + std::to_string(end->door_fd)).c_str(), 1) == 0;
  }
  end->peer = posix_openpt(O_RDWR | O_NOCTTY);
  if (end->peer < 0 || grantpt(end->peer) != 0 || unlockpt(end->peer) != 0) return false;
  end->slave_path = ptsname(end->peer);
  // The driver opens the path itself here, so door_fd stays -1 and caller_end_close has only the
  // peer to close.
  if (kind == Kind::pty_path) return setenv("DOOR_COM1", end->slave_path.c_str(), 1) == 0;
  end->door_fd = open(end->slave_path.c_str(), O_RDWR | O_NOCTTY);
  if (end->door_fd < 0) return false;
  return setenv("DOOR_COM1", ("fd:" + std::to_string(end->door_fd)).c_str(), 1) == 0;
}

void caller_end_close(CallerEnd *end) {
  if (end->peer >= 0) close(end->peer);
  if (end->door_fd >= 0) close(end->door_fd);
  // With both back at -1 a second call closes nothing; a test that closes the peer itself must set
  // it to -1 too.
  end->peer = end->door_fd = -1;
  unsetenv("DOOR_COM1");
}

bool com1_open(bool fossil, int irq) {
  if (fossil) {
    setenv("DOOR_FOSSIL", "1", 1);
  } else {
    unsetenv("DOOR_FOSSIL");
  }
  pc_serial_reset();
  comm_reset();
  door_info_reset();
  // These fields are filled in only after door_info_reset, which would otherwise undo them.
  door_info.baud_rate = 38400;
  door_info.com_port = 1;
  door_info.irq = static_cast<int16_t>(irq);
  // Checked before comm_open, so a disagreement returns with COM1 still unopened.
  if (fossil_detect() != (fossil ? 1 : 0)) return false;
  comm_open(1);
  comm_set_port(38400, 8, 0, 1);
  return true;
}

void com1_close() {
  comm_close();
  pc_serial_reset();
  comm_reset();
  door_info_reset();
  unsetenv("DOOR_FOSSIL");
}
