// Real lines behind COM1 for the serial tests: the caller's end of a
// socketpair or of a pseudo-terminal (named by path or handed over as a
// descriptor), and the driver opened on it as a door opens it.
#pragma once

#include <string>

enum class Kind { socket, pty_path, pty_fd };

struct CallerEnd {
  int peer = -1;           // the caller's end
  int door_fd = -1;        // the door's end, when DOOR_COM1 names a descriptor
  std::string slave_path;  // a pseudo-terminal's
};

// Makes the line and names the door's end in DOOR_COM1; false when the host
// gives none.
bool caller_end_open(Kind kind, CallerEnd *end);
// Closes both ends and unsets DOOR_COM1.
void caller_end_close(CallerEnd *end);

// The serial side reset and COM1 opened at 38400 8N1 on IRQ `irq` (0: its
// usual one), through the FOSSIL when `fossil`; false when fossil_detect
// does not agree.
bool com1_open(bool fossil, int irq = 0);
// COM1 closed and the serial side reset again; DOOR_FOSSIL unset.
void com1_close();
