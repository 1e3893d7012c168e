// A child program (a file transfer) on a caller's line that has a codec
// (telnet, UTF-8). The child cannot speak telnet itself, so it gets one end
// of a socketpair as its line, and a relay process copies between the other
// end and the caller's line in the codec's binary mode (0xFF doubled and
// undoubled, CR plain data, no charset) until the child's end is closed by
// everyone and all the child wrote is sent. A line without a codec needs no
// relay: the child is handed the line's own descriptors.
//
//   LineRelay relay;
//   ChildProgram p{...};
//   if (line_relay_start(line, &relay)) {
//     p.stdin_fd = p.stdout_fd = relay.child_fd;
//   } else {
//     p.stdin_fd = host_line_read_fd(line);
//     p.stdout_fd = host_line_write_fd(line);
//   }
//   int status = child_run(p);
//   line_relay_finish(line, &relay);
#pragma once

#include <sys/types.h>

struct HostLine;

struct LineRelay {
  int child_fd = -1;     // the child's line
  pid_t relay_pid = -1;  // the relay process
};

// Starts the relay; false when the line has no codec (or the relay could not
// be started), and the child should be handed the line itself. What the
// codec still held for the caller is sent first.
bool line_relay_start(HostLine *line, LineRelay *relay);

// Once the child has ended: closes the door's copy of the child's end, waits
// until the relay has sent the rest (ends it at once when the door's
// children are being ended, child_stopping), and drops what the door had
// buffered from the caller (the relay passed it to the child). Does nothing
// for a relay that was not started.
void line_relay_finish(HostLine *line, LineRelay *relay);
