// Copies between a transfer child's socketpair and the caller's line through
// the line's codec.
#include "platform/line_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "platform/host_line.h"

namespace {

// Copies bytes both ways between a child's socket and the caller's line in one loop, with at most
// one chunk held per direction. The relay is opened before the fork and run after it. A chunk is
// refilled only once it is empty, so a slow reader holds back the other side. End of file on the
// socket, rather than the child's exit, normally ends the loop.
constexpr int RELAY_SLICE_MS = 20;
constexpr size_t RELAY_CHUNK = 4096;

struct Pending {
  uint8_t bytes[RELAY_CHUNK];
  size_t pos = 0;
  size_t len = 0;
  bool empty() const { return pos == len; }
};

// Child to caller: what the line takes now; false once the caller is gone.
bool to_caller(HostLine *line, Pending *p) {
  while (!p->empty()) {
    const int r = host_line_put(line, p->bytes[p->pos]);
    if (r < 0) return false;
    if (r == 0) break;
    ++p->pos;
  }
  return true;
}

// Caller to child: what the socket takes now.
void to_child(int fd, Pending *p) {
  while (!p->empty()) {
    const ssize_t r = send(fd, p->bytes + p->pos, p->len - p->pos, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (r <= 0) {
      if (r < 0 && (errno == EAGAIN || errno == EINTR)) return;
      // Emptying the chunk lets the loop go on; kept bytes would never drain.
      p->pos = p->len;  // the child is gone: what it would have read is dropped
      return;
    }
    p->pos += static_cast<size_t>(r);
  }
}

}  // namespace

bool line_relay_open(HostLine *line, LineRelay *relay) {
  relay->door_fd = relay->child_fd = -1;
  if (line == nullptr || !host_line_has_codec(line)) return false;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return false;
  // Without close-on-exec the child would hold its own peer open and never read end of file once
  // the door closes.
  fcntl(pair[0], F_SETFD, FD_CLOEXEC);
  relay->door_fd = pair[0];
  relay->child_fd = pair[1];
  return true;
}

int line_relay_run(HostLine *line, LineRelay *relay, pid_t pid) {
  // While the door held this copy, recv could never report end of file.
  if (relay->child_fd >= 0) close(relay->child_fd);
  relay->child_fd = -1;
  host_line_set_binary(line, true);
  Pending out;  // from the child
  Pending in;   // from the caller
  bool child_open = true;
  bool caller_there = true;
  int status = -1;
  bool ended = false;
  while (child_open || !out.empty()) {
    if (!ended) {
      const pid_t w = waitpid(pid, &status, WNOHANG);
      // A waitpid failure other than EINTR also counts as ended, leaving status at -1.
      if (w == pid || (w < 0 && errno != EINTR)) ended = true;
    }
    if (caller_there && !to_caller(line, &out)) caller_there = false;
    // Output is still read and dropped, so the child does not block on a full socket.
    if (!caller_there) out.pos = out.len;
    if (child_open && out.empty()) {
      const ssize_t r = recv(relay->door_fd, out.bytes, sizeof out.bytes, MSG_DONTWAIT);
      if (r > 0) {
        out.pos = 0;
        out.len = static_cast<size_t>(r);
        continue;
      }
      if (r == 0 || (errno != EAGAIN && errno != EINTR)) child_open = false;
    }
    if (in.empty() && caller_there) {
      host_line_fill(line, true);
      in.pos = in.len = 0;
      while (in.len < sizeof in.bytes && host_line_buffered(line) > 0) {
        in.bytes[in.len++] = static_cast<uint8_t>(host_line_take(line));
      }
      // Looked at after the buffered bytes are taken, so the caller's last input still reaches the
      // child.
      if (!host_line_carrier(line)) caller_there = false;
    }
    to_child(relay->door_fd, &in);
    if (!in.empty() || !out.empty()) {
      host_line_wait(line, !out.empty(), RELAY_SLICE_MS);
      continue;
    }
    // Idle: wait for either side.
    pollfd fds[2] = {{relay->door_fd, POLLIN, 0}, {host_line_input_fd(line), POLLIN, 0}};
    poll(fds, 2, RELAY_SLICE_MS);
    // A descendant still holding the socket cannot keep the relay running.
    if (!caller_there && ended) break;
  }
  host_line_flush(line);
  close(relay->door_fd);
  relay->door_fd = -1;
  // End of file can come before the child exits, so it is reaped here.
  while (!ended) {
    if (waitpid(pid, &status, 0) == pid || errno != EINTR) ended = true;
  }
  host_line_set_binary(line, false);
  return status;
}
