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
#include "platform/host/host.h"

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

ConsoleSize window_size(int tty) {
  winsize ws{};
  if (ioctl(tty, TIOCGWINSZ, &ws) != 0) {
    host_report_failure_on(tty, "doorconsole", "cannot read the terminal's window size");
  }
  ConsoleSize size;
  size.rows = ws.ws_row;
  size.columns = ws.ws_col;
  return size;
}

// The terminal's alternate screen entered and left, as the door's picture
// and a program in its shell switch it.
constexpr char ALT_ENTER[] = "\x1b[?1049h";
constexpr char ALT_LEAVE[] = "\x1b[?1049l";
constexpr size_t ALT_LENGTH = sizeof ALT_ENTER - 1;

// Modes a shell or its programs may have left set, put back: bracketed
// paste, cursor keys and keypad, mouse reports, colours, the cursor, wrap.
constexpr char MODES_BACK[] =
    "\x1b[?2004l\x1b[?1l\x1b>\x1b[?1000l\x1b[?1002l\x1b[?1006l\x1b[0m\x1b[?25h\x1b[?7h";

struct Session {
  int tty = -1;
  DoorLink link;
  std::vector<std::string> notices;
  std::string ending;  // why the session ended
  bool done = false;
  bool shown = false;      // the door sent a picture: the session was granted
  bool alternate = false;  // the terminal shows its alternate screen
  std::string tail;        // the last output bytes, for a switch split between frames
};

void note_screen(Session &s, const std::string &output) {
  const std::string seen = s.tail + output;
  const size_t enter = seen.rfind(ALT_ENTER);
  const size_t leave = seen.rfind(ALT_LEAVE);
  if (enter != std::string::npos || leave != std::string::npos) {
    s.alternate = leave == std::string::npos || (enter != std::string::npos && enter > leave);
  }
  s.tail = seen.substr(seen.size() > ALT_LENGTH ? seen.size() - (ALT_LENGTH - 1) : 0);
}

// The terminal as it was: the picture left, or after a shell a clean line
// below what it showed; then the modes the session changed.
void leave_terminal(const Session &s, const termios &saved) {
  if (s.shown) {
    host_write_all(s.tty, MODES_BACK, sizeof MODES_BACK - 1);
    if (s.alternate) {
      host_write_all(s.tty, CONSOLE_LEAVE_SEQUENCE, sizeof CONSOLE_LEAVE_SEQUENCE - 1);
    } else {
      host_write_all(s.tty, "\r\n", 2);
    }
  }
  if (tcsetattr(s.tty, TCSANOW, &saved) != 0) {
    host_report_failure_on(s.tty, "doorconsole", "cannot put the terminal's modes back");
  }
}

// A transfer program runs on the caller's line: the picture is away meanwhile.
void show_transfer(Session &s, const std::string &payload) {
  ConsoleTransfer transfer;
  std::string text = "\x1b[0m\r\ndoorconsole: ";
  if (console_frame_transfer_decode(payload, &transfer)) {
    text += (transfer.sending ? "sending " : "receiving ") + client_printable(transfer.file) +
            (transfer.sending ? " to" : " from") + " the caller by " +
            client_printable(transfer.protocol) +
            ": the transfer is running; the door's screen is back when it ends";
  } else {
    text += "the transfer has ended";
  }
  text += "\r\n";
  host_write_all(s.tty, text.data(), text.size());
}

void end_session(Session &s, const std::string &payload) {
  s.done = true;
  const uint8_t how = console_frame_end_decode(payload);
  if (how == CONSOLE_END_TAKEN_OVER && !s.notices.empty()) {
    s.ending = client_printable(s.notices.back()) + "; the door goes on";
    s.notices.pop_back();
  } else if (how == CONSOLE_END_REFUSED) {
    s.shown = false;
  } else {
    s.ending = "the door has ended";
  }
}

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
      host_write_all(s.tty, payload.data(), payload.size());
      note_screen(s, payload);
      s.shown = true;
    }
    if (type == CONSOLE_FRAME_NOTICE) s.notices.push_back(payload);
    if (type == CONSOLE_FRAME_TRANSFER) show_transfer(s, payload);
    if (type == CONSOLE_FRAME_END) {
      end_session(s, payload);
      return;
    }
  }
}

// Keys typed: everything up to a detach key goes to the door.
void take_keys(Session &s) {
  char buffer[4096];
  const ssize_t n = host_retry([&] { return ::read(s.tty, buffer, sizeof buffer); });
  if (n <= 0) {
    if (n < 0 && errno == EAGAIN) return;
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
  std::vector<std::string> untrusted;
  if (node.find('/') == std::string::npos && client_socket_paths(&untrusted).empty()) {
    for (const std::string &why : untrusted)
      std::fprintf(stderr, "doorconsole: %s; not used\n", why.c_str());
    std::fprintf(stderr, "doorconsole: %s\n", client_nothing_found().c_str());
    return 1;
  }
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
  if (!client_connect(path, mode, &s.link, &error, window_size(s.tty))) {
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
  if (tcsetattr(s.tty, TCSANOW, &raw) != 0) {
    host_report_failure_on(s.tty, "doorconsole", "cannot put the terminal in raw mode");
  }

  while (!s.done) {
    pollfd fds[3] = {{s.tty, POLLIN, 0}, {s.link.fd, POLLIN, 0}, {signal_pipe[0], POLLIN, 0}};
    if (host_retry([&] { return ::poll(fds, 3, -1); }) < 0) break;
    if (fds[2].revents & POLLIN) {
      char sig = 0;
      while (::read(signal_pipe[0], &sig, 1) == 1) {
        if (sig == SIGWINCH) {
          client_send(s.link, CONSOLE_FRAME_SIZE, console_frame_size_encode(window_size(s.tty)));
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
  leave_terminal(s, saved);
  ::close(s.tty);
  for (const std::string &notice : s.notices) {
    std::fprintf(stderr, "doorconsole: %s\n", client_printable_lines(notice).c_str());
  }
  if (!s.shown) return 1;  // refused
  std::fprintf(stderr, "doorconsole: %s: %s\n", path.c_str(), s.ending.c_str());
  return 0;
}
