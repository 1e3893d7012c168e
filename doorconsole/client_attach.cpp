// doorconsole attach: the current terminal becomes a door's console until
// Ctrl+] detaches it, the door ends or another console takes over.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "doorconsole/doorconsole.h"
#include "platform/console/console_render.h"

namespace {

constexpr char DETACH_KEY = 0x1D;  // Ctrl+]

int signal_pipe[2] = {-1, -1};

void on_signal(int sig) {
  const int saved = errno;
  const char byte = static_cast<char>(sig);
  const ssize_t n = ::write(signal_pipe[1], &byte, 1);
  (void)n;
  errno = saved;
}

void write_all(int fd, const char *data, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    length -= static_cast<size_t>(n);
  }
}

std::string window_size(int tty) {
  winsize ws{};
  ioctl(tty, TIOCGWINSZ, &ws);
  ConsoleSize size;
  size.rows = ws.ws_row;
  size.columns = ws.ws_col;
  return console_frame_size_encode(size);
}

struct Session {
  int tty = -1;
  DoorLink link;
  std::vector<std::string> notices;
  std::string ending;  // why the session ended
  bool done = false;
  bool shown = false;  // the door sent a picture: the session was granted
};

// The door's frames: the picture to the terminal, the rest kept for later.
void take_frames(Session &s) {
  uint8_t type = 0;
  std::string payload;
  for (;;) {
    const int got = console_frame_take(s.link.in, CONSOLE_FRAMES_FROM_DOOR, &type, &payload);
    if (got == CONSOLE_FRAME_PARTIAL) return;
    if (got == CONSOLE_FRAME_BAD) {
      s.ending = "the door sent something that is not a console frame";
      s.done = true;
      return;
    }
    if (type == CONSOLE_FRAME_OUTPUT) {
      write_all(s.tty, payload.data(), payload.size());
      s.shown = true;
    }
    if (type == CONSOLE_FRAME_NOTICE) s.notices.push_back(payload);
    if (type == CONSOLE_FRAME_END) {
      s.ending = "the door ended the session";
      s.done = true;
      return;
    }
  }
}

// Keys typed: everything up to a detach key goes to the door.
void take_keys(Session &s) {
  char buffer[4096];
  const ssize_t n = ::read(s.tty, buffer, sizeof buffer);
  if (n <= 0) {
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    s.ending = "the terminal went away";
    s.done = true;
    return;
  }
  const auto length = static_cast<size_t>(n);
  const void *detach = std::memchr(buffer, DETACH_KEY, length);
  const size_t keys =
      detach != nullptr
          ? static_cast<size_t>(static_cast<char *>(const_cast<void *>(detach)) - buffer)
          : length;
  if (keys > 0 && !client_send(s.link, CONSOLE_FRAME_KEYS, std::string(buffer, keys))) {
    s.ending = "the door has ended";
    s.done = true;
    return;
  }
  if (detach != nullptr) {
    s.ending = "detached; the door goes on";
    s.done = true;
  }
}

}  // namespace

int client_attach(const std::string &node, uint8_t mode) {
  std::string error;
  const std::string path = client_find_node(node, &error);
  if (path.empty()) {
    std::fprintf(stderr, "doorconsole: %s\n", error.c_str());
    return 1;
  }
  Session s;
  s.tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios saved{};
  if (s.tty < 0 || tcgetattr(s.tty, &saved) != 0) {
    std::fprintf(stderr, "doorconsole: attach needs a terminal\n");
    return 1;
  }
  if (!client_connect(path, mode, &s.link, &error)) {
    std::fprintf(stderr, "doorconsole: %s\n", error.c_str());
    return 1;
  }
  if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGWINCH, SIGHUP, SIGINT, SIGTERM, SIGQUIT}) sigaction(sig, &sa, nullptr);

  termios raw = saved;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(s.tty, TCSANOW, &raw);
  client_send(s.link, CONSOLE_FRAME_SIZE, window_size(s.tty));

  while (!s.done) {
    pollfd fds[3] = {{s.tty, POLLIN, 0}, {s.link.fd, POLLIN, 0}, {signal_pipe[0], POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[2].revents & POLLIN) {
      char sig = 0;
      while (::read(signal_pipe[0], &sig, 1) == 1) {
        if (sig == SIGWINCH) {
          client_send(s.link, CONSOLE_FRAME_SIZE, window_size(s.tty));
        } else {
          s.ending = std::string("ended by signal ") + strsignal(sig) + "; the door goes on";
          s.done = true;
        }
      }
    }
    if (!s.done && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      if (client_receive(s.link)) {
        take_frames(s);
      } else {
        s.ending = "the door has ended";
        s.done = true;
      }
    }
    if (!s.done && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) take_keys(s);
  }
  client_close(s.link);
  write_all(s.tty, CONSOLE_LEAVE_SEQUENCE, sizeof CONSOLE_LEAVE_SEQUENCE - 1);
  tcsetattr(s.tty, TCSANOW, &saved);
  ::close(s.tty);
  for (const std::string &notice : s.notices) {
    std::fprintf(stderr, "doorconsole: %s\n", client_printable_lines(notice).c_str());
  }
  if (!s.shown) return 1;  // refused
  std::fprintf(stderr, "doorconsole: %s: %s\n", path.c_str(), s.ending.c_str());
  return 0;
}
