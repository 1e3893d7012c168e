// A child program (a file transfer) on a caller's line that has a codec
// (telnet, UTF-8). The child cannot speak telnet itself, so it gets one end
// of a socketpair as its line, and the door copies between the other end and
// the caller's line, in the codec's binary mode (0xFF doubled and undoubled,
// CR plain data, no charset), until the child has ended and all it wrote is
// sent. A line without a codec needs no relay: the child inherits the line.
//
//   LineRelay relay;
//   if (line_relay_open(line, &relay)) {  // child: relay.child_fd as stdin/stdout
//     pid = fork() ... dup2(relay.child_fd, 0); dup2(relay.child_fd, 1); exec ...
//     status = line_relay_run(line, &relay, pid);
//   }
#pragma once

#include <sys/types.h>

struct HostLine;

struct LineRelay {
  int door_fd;   // the door's end (close-on-exec)
  int child_fd;  // the child's end, inherited by the child
};

// Opens the socketpair; false when the line has no codec (or no socketpair
// could be had), and the child should use the line itself.
bool line_relay_open(HostLine *line, LineRelay *relay);

// Closes the door's copy of the child's end, relays until the child `pid`
// has ended, closes the relay and returns the child's wait status (-1 when
// it could not be waited for). The line is back in its normal mode after.
int line_relay_run(HostLine *line, LineRelay *relay, pid_t pid);
