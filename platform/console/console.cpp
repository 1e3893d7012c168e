// The console renderer, its key input and the terminal's restoration.
#include "platform/console/console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console/console_render.h"
#include "platform/console/console_socket.h"
#include "platform/console/cp437.h"
#include "platform/console/video.h"
#include "platform/host/host.h"
#include "platform/time/bios_tick.h"

namespace {

constexpr const char *ENTER_SEQUENCE = CONSOLE_ENTER_SEQUENCE;
constexpr const char *LEAVE_SEQUENCE = CONSOLE_LEAVE_SEQUENCE;
constexpr size_t ENTER_LENGTH = sizeof CONSOLE_ENTER_SEQUENCE - 1;
constexpr size_t LEAVE_LENGTH = sizeof CONSOLE_LEAVE_SEQUENCE - 1;

struct Console {
  bool opened = false;  // console_open ran
  bool served = false;  // the console is served on a socket instead (console_socket.h)
  int fd = -1;
  termios saved{};
  bool have_saved = false;
  ConsoleView view;        // what the terminal shows
  bool suspended = false;  // a child program has the terminal
  std::string out;         // bytes for the terminal not yet taken by it
  size_t out_sent = 0;     // how much of `out` it has taken
  bool stalled = false;    // it stopped taking bytes: don't wait for it again
  std::string transcript;  // recent standard output, shown again after the screen is left
};

constexpr size_t TRANSCRIPT_LIMIT = 4096;
// A full picture: at most a colour change, a glyph and a row's cursor move
// per cell.
constexpr size_t FLUSH_RESERVE = 64 * 1024;
// How long a flush waits for a terminal that takes no bytes at all before it
// leaves the rest queued and lets the program go on.
constexpr int STALL_MS = 2000;

Console console;

// State the signal handlers read: plain atomics, set before handlers exist.
std::atomic<int> signal_fd{-1};
std::atomic<bool> redraw_pending{false};
std::atomic<bool> signal_suspended{false};
termios signal_saved{};

// The self-pipe that ends a wait early; made once, on first use, before any
// signal handler or other thread can reach it.
struct WakePipe {
  int read_fd = -1;
  int write_fd = -1;
  WakePipe() {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
      read_fd = fds[0];
      write_fd = fds[1];
    }
  }
};

const WakePipe &wake_pipe() {
  static const WakePipe pipe;
  return pipe;
}

// What the console could not do to its terminal, on standard error as the
// console's other problems.
void report_failure(int fd, const char *what) { host_report_failure_on(fd, "DOOR_CONSOLE", what); }

// The terminal's own modes again, at once (waiting for the output to drain
// could wait for ever on a stuck terminal); keys meant for the door are
// dropped rather than left for whatever reads the terminal next. False when
// the terminal refused the modes. Only async-signal-safe calls.
bool put_modes_back(int fd, const termios *modes) {
  tcflush(fd, TCIFLUSH);
  return tcsetattr(fd, TCSANOW, modes) == 0;
}

void put_modes_back_or_report(int fd, const termios *modes) {
  if (!put_modes_back(fd, modes)) report_failure(fd, "cannot put the terminal's modes back");
}

// Only async-signal-safe calls: used from the handlers as well, where a
// failure has nobody to be told to.
void restore_terminal(int fd) {
  if (fd < 0) return;
  host_write_all(fd, LEAVE_SEQUENCE, LEAVE_LENGTH);
  put_modes_back(fd, &signal_saved);
}

// False when the terminal refused raw mode. Only async-signal-safe calls.
bool make_raw(int fd) {
  termios raw = signal_saved;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return tcsetattr(fd, TCSANOW, &raw) == 0;  // keys typed ahead stay
}

// Outside the handlers: the sysop's keys then reach the door only at Enter,
// echoed, and the door goes on with them.
void make_raw_or_report(int fd) {
  if (!make_raw(fd)) report_failure(fd, "cannot put the terminal in raw mode");
}

void on_fatal_signal(int sig) {
  const int saved_errno = errno;
  restore_terminal(signal_fd.load());
  console_socket_unlink_now();
  errno = saved_errno;
  // SA_RESETHAND put the default action back: raise again to end as intended.
  raise(sig);
}

void on_stop_signal(int sig) {
  (void)sig;
  const int saved_errno = errno;
  const int fd = signal_fd.load();
  const bool suspended = signal_suspended.load();
  if (!suspended) restore_terminal(fd);
  raise(SIGSTOP);
  // Running again: raw mode back and a fresh picture at the next flush.
  if (fd >= 0 && !suspended) {
    make_raw(fd);
    host_write_all(fd, ENTER_SEQUENCE, ENTER_LENGTH);
  }
  redraw_pending.store(true);
  errno = saved_errno;
}

void on_resize(int sig) {
  (void)sig;
  redraw_pending.store(true);
  console_wake();
}

void install_handler(int sig, void (*handler)(int), int flags) {
  struct sigaction old {};
  if (sigaction(sig, nullptr, &old) != 0) return;
  if (old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO)) return;  // someone else's
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

void install_handlers() {
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL,
                  SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ}) {
    install_handler(sig, on_fatal_signal, SA_RESETHAND | SA_NODEFER);
  }
  install_handler(SIGTSTP, on_stop_signal, SA_RESTART);
  install_handler(SIGWINCH, on_resize, SA_RESTART);
}

// The device of the terminal behind a descriptor; /dev/tty stands for the
// controlling terminal, whose own device the kernel tells.
bool terminal_device(const struct stat &st, int fd, dev_t *device) {
  if (!S_ISCHR(st.st_mode)) return false;
  *device = st.st_rdev;
  if (st.st_rdev == makedev(5, 0) && fd >= 0) {
    unsigned int encoded = 0;
    if (ioctl(fd, TIOCGDEV, &encoded) != 0) return false;
    *device = makedev((encoded & 0xFFF00u) >> 8, (encoded & 0xFFu) | ((encoded >> 12) & 0xFFF00u));
  }
  return true;
}

bool same_terminal(int a, int b) {
  struct stat sa = {};
  struct stat sb = {};
  dev_t da = 0;
  dev_t db = 0;
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return terminal_device(sa, a, &da) && terminal_device(sb, b, &db) && da == db;
}

bool same_terminal_path(int fd, const char *path) {
  struct stat sa = {};
  struct stat sb = {};
  dev_t da = 0;
  dev_t db = 0;
  if (fstat(fd, &sa) != 0 || stat(path, &sb) != 0) return false;
  return terminal_device(sa, fd, &da) && terminal_device(sb, -1, &db) && da == db;
}

// True when the terminal on `fd` is one of the caller's lines as the
// environment names them (DOOR_COMn: a device, stdio or fd:N).
bool is_caller_line(int fd) {
  for (int n = 1; n <= 4; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "DOOR_COM%d", n);
    const char *value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
      char device[32];
      std::snprintf(device, sizeof device, "/dev/ttyS%d", n - 1);
      if (same_terminal_path(fd, device)) return true;
    } else if (std::strcmp(value, "stdio") == 0) {
      if (same_terminal(fd, 0) || same_terminal(fd, 1)) return true;
    } else if (std::strncmp(value, "fd:", 3) == 0) {
      char *end = nullptr;
      const long other = std::strtol(value + 3, &end, 10);
      if (end != value + 3 && *end == '\0' && other >= 0 && other < 65536 &&
          same_terminal(fd, static_cast<int>(other))) {
        return true;
      }
    } else if (same_terminal_path(fd, value)) {
      return true;
    }
  }
  return false;
}

int choose_terminal() {
  const char *name = std::getenv("DOOR_CONSOLE");
  if (name != nullptr && std::strcmp(name, "none") == 0) return -1;
  const bool named = name != nullptr && *name != '\0';
  const char *path = named ? name : "/dev/tty";
  const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (named)
      std::fprintf(stderr, "DOOR_CONSOLE: cannot open %s: %s\n", path, std::strerror(errno));
    return -1;
  }
  if (!isatty(fd)) {
    std::fprintf(stderr, "DOOR_CONSOLE: %s is not a terminal\n", path);
    ::close(fd);
    return -1;
  }
  if (!named && is_caller_line(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void drain_wake_pipe() {
  char junk[64];
  const int fd = wake_pipe().read_fd;
  while (fd >= 0 && ::read(fd, junk, sizeof junk) > 0) {
  }
}

// The terminal went away (hung up, closed): carry on without a console.
void lose_console() {
  if (console.fd < 0) return;
  signal_fd.store(-1);
  ::close(console.fd);
  console.fd = -1;
}

// Hands the queued bytes to the terminal, waiting while it takes them. A
// terminal that takes nothing for STALL_MS keeps the rest queued, and later
// calls only offer it what it takes at once (the program's waits watch for
// room) until it has caught up: a stuck sysop's screen never holds up the
// door and its caller.
void drain() {
  Console &c = console;
  while (c.fd >= 0 && c.out_sent < c.out.size()) {
    const ssize_t n = host_retry(
        [&] { return ::write(c.fd, c.out.data() + c.out_sent, c.out.size() - c.out_sent); });
    if (n > 0) {
      c.out_sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EAGAIN) {
      pollfd pfd{c.fd, POLLOUT, 0};
      const int ready = c.stalled ? 0 : host_retry([&] { return ::poll(&pfd, 1, STALL_MS); });
      if (ready <= 0) {
        c.stalled = true;
        return;
      }
      if (pfd.revents & (POLLERR | POLLHUP)) lose_console();
      continue;
    }
    lose_console();
  }
  c.out.clear();
  c.out_sent = 0;
  c.stalled = false;
}

void send(const char *data, size_t length) {
  console.out.append(data, length);
  drain();
}

void at_exit_close() { console_close(); }

// DOOR_CONSOLE=socket or socket:PATH: the console is served to doorconsole.
// True when that was asked for (served or, failing that, none).
bool open_socket() {
  const char *name = std::getenv("DOOR_CONSOLE");
  if (name == nullptr || std::strncmp(name, "socket", 6) != 0) return false;
  if (name[6] != '\0' && name[6] != ':') return false;
  if (!console_socket_open(name[6] == ':' ? name + 7 : "")) return true;
  console.served = true;
  console.transcript.reserve(TRANSCRIPT_LIMIT * 2);
  install_handlers();
  std::atexit(at_exit_close);
  bios_set_wait_hook(console_flush);
  return true;
}

}  // namespace

void console_open() {
  if (console.opened) return;
  console.opened = true;
  (void)wake_pipe();
  if (open_socket()) return;
  const int fd = choose_terminal();
  if (fd < 0) return;
  if (tcgetattr(fd, &console.saved) == 0) {
    console.have_saved = true;
    signal_saved = console.saved;
  }
  // Room for the largest picture and the transcript now, so that drawing
  // never needs memory later, when it may have run out.
  console.out.reserve(FLUSH_RESERVE);
  console.transcript.reserve(TRANSCRIPT_LIMIT * 2);
  console.fd = fd;
  signal_fd.store(fd);
  install_handlers();
  std::atexit(at_exit_close);
  make_raw_or_report(fd);
  send(ENTER_SEQUENCE, ENTER_LENGTH);
  console.view.full_redraw = true;
  bios_set_wait_hook(console_flush);
}

void console_close() {
  if (console.served) {
    console.served = false;
    // What the program printed last goes to the attached sysop, who sees it
    // once the picture is gone (doorconsole shows it as it shows any text
    // from a door).
    console_socket_close(console.transcript);
    console.transcript.clear();
    return;
  }
  if (console.fd < 0) return;
  const int fd = console.fd;
  signal_fd.store(-1);
  console.fd = -1;
  // Finish a sequence still queued, so that the terminal reads the rest right.
  host_write_all(fd, console.out.data() + console.out_sent, console.out.size() - console.out_sent);
  console.out.clear();
  console.out_sent = 0;
  if (!console.suspended) host_write_all(fd, LEAVE_SEQUENCE, LEAVE_LENGTH);
  if (console.have_saved) put_modes_back_or_report(fd, &console.saved);
  // What the program printed (a start-up failure, say) stays readable on the
  // terminal's own screen once the picture is gone; it may hold a caller's
  // name, so its control bytes are glyphs as in the picture.
  if (!console.transcript.empty()) {
    const std::string text = cp437_text_utf8(console.transcript, "\r\n", CP437_BELL_DROP);
    host_write_all(fd, text.data(), text.size());
    console.transcript.clear();
  }
  ::close(fd);
}

void console_suspend() {
  if (console.served && !console.suspended) {
    console.suspended = console_socket_suspend();
    return;
  }
  if (console.fd < 0 || console.suspended) return;
  console_flush();
  host_write_all(console.fd, console.out.data() + console.out_sent,
                 console.out.size() - console.out_sent);
  console.out.clear();
  console.out_sent = 0;
  host_write_all(console.fd, LEAVE_SEQUENCE, LEAVE_LENGTH);
  if (console.have_saved) put_modes_back_or_report(console.fd, &console.saved);
  console.suspended = true;
  signal_suspended.store(true);
}

void console_resume() {
  if (console.served && console.suspended) {
    console_socket_resume();
    console.suspended = false;
    return;
  }
  if (console.fd < 0 || !console.suspended) return;
  console.suspended = false;
  signal_suspended.store(false);
  // The child may have changed the terminal's shared flags: reads here
  // must not block.
  const int flags = fcntl(console.fd, F_GETFL);
  if (flags < 0 || fcntl(console.fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    report_failure(console.fd, "cannot make the terminal non-blocking");
  }
  make_raw_or_report(console.fd);
  send(ENTER_SEQUENCE, ENTER_LENGTH);
  console.view.full_redraw = true;
  console.view.cursor_shown = -1;
}

bool console_present() { return console.fd >= 0 || console.served; }

void console_transfer(bool sending, const char *file, const char *protocol) {
  if (console.served) console_socket_transfer(sending, file, protocol);
}

int console_fd() {
  return console.served && console.suspended ? console_socket_shell_terminal() : console.fd;
}

void console_flush() {
  if (console.served) {
    console_socket_flush();
    return;
  }
  if (console.fd < 0 || console.suspended) return;
  // The terminal first takes what it still owes; a new picture is worked out
  // only once it has, against what it will then show.
  drain();
  if (console.fd < 0 || !console.out.empty()) return;
  if (redraw_pending.exchange(false)) console.view.full_redraw = true;
  console_render(console.view, console.out);
  drain();
}

size_t console_read(uint8_t *buffer, size_t size) {
  if (console.served) return console_socket_read(buffer, size);
  if (console.fd < 0 || console.suspended || size == 0) return 0;
  const ssize_t n = host_retry([&] { return ::read(console.fd, buffer, size); });
  if (n > 0) return static_cast<size_t>(n);
  if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) lose_console();
  return 0;
}

void console_wait_input(int timeout_ms, bool want_input) {
  console_wait_input_or(timeout_ms, want_input, nullptr, 0);
}

void console_wait_input_or(int timeout_ms, bool want_input, pollfd *more, int more_count) {
  constexpr int MAX_MORE = 8;
  if (console.served) {
    console_socket_wait(timeout_ms, want_input, wake_pipe().read_fd, more,
                        more_count < MAX_MORE ? more_count : MAX_MORE);
    drain_wake_pipe();
    return;
  }
  console_flush();
  pollfd fds[2 + MAX_MORE];
  nfds_t count = 0;
  const int wake_fd = wake_pipe().read_fd;
  if (wake_fd >= 0) fds[count++] = pollfd{wake_fd, POLLIN, 0};
  nfds_t console_index = 2;
  const bool owed = console.fd >= 0 && !console.suspended && !console.out.empty();
  if ((want_input || owed) && console.fd >= 0 && !console.suspended) {
    console_index = count;
    const short events = static_cast<short>((want_input ? POLLIN : 0) | (owed ? POLLOUT : 0));
    fds[count++] = pollfd{console.fd, events, 0};
  }
  const nfds_t more_at = count;
  for (int i = 0; i < more_count && i < MAX_MORE; ++i) fds[count++] = more[i];
  if (count == 0) {
    if (timeout_ms >= 0) {
      host_pause_ms(static_cast<uint32_t>(timeout_ms));
    } else {
      ::pause();
    }
    return;
  }
  const int n = ::poll(fds, count, timeout_ms < 0 ? -1 : timeout_ms);
  for (nfds_t i = more_at; i < count; ++i) more[i - more_at].revents = fds[i].revents;
  if (n <= 0) return;
  if (wake_fd >= 0 && (fds[0].revents & POLLIN)) drain_wake_pipe();
  if (console_index < count) {
    const short revents = fds[console_index].revents;
    if ((revents & (POLLHUP | POLLERR | POLLNVAL)) && !(revents & POLLIN)) {
      lose_console();
    } else if (revents & POLLOUT) {
      drain();  // a stuck terminal took bytes again while the program waited
    }
  }
}

void console_wake() {
  const int fd = wake_pipe().write_fd;
  if (fd < 0) return;
  const char byte = 1;
  const ssize_t n = ::write(fd, &byte, 1);
  (void)n;  // a full pipe is already a wake-up
}

void console_bell() {
  if (console.served) {
    console_socket_bell();
    return;
  }
  if (console.fd < 0) return;
  console_flush();
  send("\a", 1);
}

void console_write_stdout(const char *text, size_t length) {
  // Printed before the screen is set up (a banner, a start-up failure), it
  // still goes to the sysop's console, never to an error stream the BBS may
  // have joined to the caller's line.
  console_open();
  if (console.suspended) {
    // A child program has the terminal: its own screen shows the text.
    const std::string out = cp437_text_utf8(text, length, "\r\n", CP437_BELL_RING);
    if (console.served) {
      console_socket_shell_text(out.data(), out.size());
    } else {
      host_write_all(console.fd, out.data(), out.size());
    }
    return;
  }
  if (console_present()) {
    for (size_t i = 0; i < length; ++i) {
      const auto ch = static_cast<uint8_t>(text[i]);
      if (ch == 7) {
        console_bell();
      } else {
        if (ch == '\n') bios_teletype('\r');
        bios_teletype(ch);
      }
    }
    const size_t keep = length < TRANSCRIPT_LIMIT ? length : TRANSCRIPT_LIMIT;
    if (console.transcript.size() + keep > TRANSCRIPT_LIMIT) {
      console.transcript.erase(0, console.transcript.size() + keep - TRANSCRIPT_LIMIT);
    }
    console.transcript.append(text + (length - keep), keep);
    console_flush();
    return;
  }
  const std::string out = cp437_text_utf8(text, length, "\n", CP437_BELL_RING);
  std::fflush(stderr);
  host_write_all(2, out.data(), out.size());
}

void console_release_if_line(int fd) {
  if (console.fd >= 0 && same_terminal(console.fd, fd)) console_close();
}
