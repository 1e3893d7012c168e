// The relay process between a transfer child's socketpair and the caller's
// line, through the line's codec.
#include "platform/serial/line_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>

#include "platform/dos/child_wait.h"
#include "platform/host/host.h"
#include "platform/serial/host_line.h"

namespace {

constexpr int RELAY_SLICE_MS = 20;
constexpr int FLUSH_MS = 2000;
constexpr size_t RELAY_CHUNK = 4096;

struct Pending {
  uint8_t bytes[RELAY_CHUNK];
  size_t pos = 0;
  size_t len = 0;
  bool empty() const { return pos == len; }
};

// What the codec still holds for the caller gets a short while to go out.
void flush_for_a_while(HostLine *line) {
  for (int waited = 0; !host_line_flush(line) && waited < FLUSH_MS; waited += RELAY_SLICE_MS) {
    host_line_wait(line, true, RELAY_SLICE_MS);
  }
}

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
    const ssize_t r = host_retry(
        [&] { return send(fd, p->bytes + p->pos, p->len - p->pos, MSG_DONTWAIT | MSG_NOSIGNAL); });
    if (r <= 0) {
      if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      p->pos = p->len;  // the child is gone: what it would have read is dropped
      return;
    }
    p->pos += static_cast<size_t>(r);
  }
}

// Takes what the caller sent into `in`; false once the caller is gone.
bool from_caller(HostLine *line, Pending *in) {
  host_line_fill(line, true);
  in->pos = in->len = 0;
  while (in->len < sizeof in->bytes && host_line_buffered(line) > 0) {
    in->bytes[in->len++] = static_cast<uint8_t>(host_line_take(line));
  }
  return host_line_carrier(line) || in->len > 0;
}

// The relay process's work: until the child's end is closed everywhere and
// what came from it is sent.
void relay_copy(HostLine *line, int door_fd) {
  host_line_set_binary(line, true);
  Pending out;  // from the child
  Pending in;   // from the caller
  bool child_open = true;
  bool caller_there = true;
  while (child_open || !out.empty()) {
    if (caller_there && !to_caller(line, &out)) caller_there = false;
    if (!caller_there) {
      out.pos = out.len;
      shutdown(door_fd, SHUT_RDWR);  // the child sees its line drop
    }
    if (child_open && out.empty()) {
      const ssize_t r =
          host_retry([&] { return recv(door_fd, out.bytes, sizeof out.bytes, MSG_DONTWAIT); });
      if (r > 0) {
        out.pos = 0;
        out.len = static_cast<size_t>(r);
        continue;
      }
      if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) child_open = false;
    }
    if (in.empty() && caller_there && !from_caller(line, &in)) caller_there = false;
    to_child(door_fd, &in);
    if (!out.empty()) {
      host_line_wait(line, true, RELAY_SLICE_MS);
    } else if (child_open) {
      // The relay sends what it put itself: a forked process cannot count on
      // the write path's flusher thread getting going in it.
      const bool sent = host_line_flush(line);
      pollfd fds[3] = {{door_fd, POLLIN, 0},
                       {host_line_input_fd(line), POLLIN, 0},
                       {sent ? -1 : host_line_write_fd(line), POLLOUT, 0}};
      if (!in.empty()) fds[0].events |= POLLOUT;
      poll(fds, 3, RELAY_SLICE_MS);
    }
  }
  flush_for_a_while(line);
}

}  // namespace

bool line_relay_start(HostLine *line, LineRelay *relay) {
  relay->child_fd = -1;
  relay->relay_pid = -1;
  if (line == nullptr || !host_line_has_codec(line)) return false;
  flush_for_a_while(line);
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) {
    close(pair[0]);
    close(pair[1]);
    return false;
  }
  if (pid == 0) {
    // The door's handlers are not the relay's: the BBS's signals end it as
    // they would any process, and the keys are the transfer's to act on.
    child_signals_default();
    signal(SIGPIPE, SIG_IGN);
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    close(pair[1]);
    relay_copy(line, pair[0]);
    _exit(0);  // the door's exit routines belong to the door
  }
  close(pair[0]);
  relay->child_fd = pair[1];
  relay->relay_pid = pid;
  return true;
}

void line_relay_finish(HostLine *line, LineRelay *relay) {
  if (relay->relay_pid < 0) return;
  close(relay->child_fd);
  relay->child_fd = -1;
  // The door is being ended: what the relay still holds for the caller is
  // not waited for.
  if (child_stopping()) kill(relay->relay_pid, SIGKILL);
  while (waitpid(relay->relay_pid, nullptr, 0) < 0 && errno == EINTR) {
    if (child_stopping()) kill(relay->relay_pid, SIGKILL);
  }
  relay->relay_pid = -1;
  while (host_line_take(line) >= 0) {
  }
}
