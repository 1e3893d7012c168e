// The caller's line on the host: devices through termios, standard input and
// output, inherited descriptors; carrier, DTR and the never-blocking I/O.
#include "platform/serial/host_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console/console.h"
#include "platform/host/host.h"
#include "platform/serial/host_line_speed.h"
#include "platform/serial/host_line_state.h"
#include "platform/serial/line_codec.h"
#include "platform/serial/line_output.h"
#include "platform/time/bios_tick.h"

namespace {

HostLine *com_lines[4] = {nullptr, nullptr, nullptr, nullptr};

// Lines the drop file named in place of DOOR_COMn.
struct ComAssignment {
  std::string name;
  bool telnet = false;
};
ComAssignment com_assigned[4];

bool look_due(HostLook &look) {
  if (look.uses_left > 0) {
    --look.uses_left;
    return false;
  }
  look.uses_left = HOST_LOOK_USES;
  const uint64_t now = host_coarse_ms();
  if (now == look.at_ms) return false;
  look.at_ms = now;
  return true;
}

// The device's modem lines, read again as look_due allows.
bool modem_bits(HostLine *line, int *bits) {
  if (look_due(line->modem_look)) {
    line->modem_read_ok = ioctl(line->in_fd, TIOCMGET, &line->modem_bits) == 0;
  }
  *bits = line->modem_bits;
  return line->modem_read_ok;
}

bool is_empty(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

bool line_gone(const HostLine *line) { return line->input_ended || line->output_gone; }

// Reports a host call on the line that failed, unless the caller is gone.
void report_failure(const HostLine *line, const char *what) {
  if (!line_gone(line)) host_report_failure_on(line->in_fd, line->label.c_str(), what);
}

// A readiness check that never waits; false when not ready.
bool ready_now(int fd, short events, short *revents) {
  pollfd p{fd, events, 0};
  int r = poll(&p, 1, 0);
  *revents = r > 0 ? p.revents : 0;
  return r > 0;
}

// Replaces a descriptor by /dev/null so that the other side sees the end of
// the connection while the number stays taken.
void drop_descriptor(const HostLine *line, int fd) {
  int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) {
    close(fd);
    return;
  }
  if (dup2(null_fd, fd) < 0) report_failure(line, "cannot hang up");
  close(null_fd);
}

void setup_terminal(HostLine *line, bool device) {
  if (!isatty(line->in_fd) || tcgetattr(line->in_fd, &line->saved) != 0) return;
  termios raw = line->saved;
  cfmakeraw(&raw);
  raw.c_cflag |= CREAD;
  // The door owns the modem lines itself; closing must not hang the caller up.
  if (device) raw.c_cflag |= CLOCAL;
  raw.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(line->in_fd, TCSANOW, &raw) == 0) {
    line->terminal = true;
  } else {
    // The door goes on over the line as it is, echo and line editing and all.
    report_failure(line, "cannot put the line in raw mode");
  }
  int bits = 0;
  line->modem_lines = ioctl(line->in_fd, TIOCMGET, &bits) == 0;
}

void restore_terminal(HostLine *line) {
  if (!line->terminal) return;
  termios back = line->saved;
  back.c_cflag &= ~static_cast<tcflag_t>(HUPCL);  // keep DTR up for the BBS
  if (tcsetattr(line->in_fd, TCSANOW, &back) != 0) {
    report_failure(line, "cannot put the line's terminal modes back");
  }
  line->terminal = false;
}

// Moves the codec's waiting bytes (encoded output, telnet's answers) into
// the line's output ring; true when none are left.
bool flush_codec(HostLine *line) {
  LineCodec *c = line->codec;
  if (!c || c->pending_len == 0) return true;
  const long r = line_output_put(line, c->pending, c->pending_len);
  if (r < 0) {
    c->pending_len = 0;
    return true;
  }
  const auto taken = static_cast<size_t>(r);
  std::memmove(c->pending, c->pending + taken, c->pending_len - taken);
  c->pending_len -= taken;
  return c->pending_len == 0;
}

// At exit, after every exit routine of the program: what is still owed (the
// codecs' last bytes included) is sent before the terminal modes go back,
// so that it goes out raw.
struct LinesAtExit {
  LinesAtExit() = default;
  LinesAtExit(const LinesAtExit &) = delete;
  LinesAtExit &operator=(const LinesAtExit &) = delete;
  ~LinesAtExit() {
    for (int pass = 0; pass < 2; ++pass) {
      for (HostLine *line : com_lines) {
        if (line) flush_codec(line);
      }
      host_line_flush_all(true);
    }
    for (HostLine *line : com_lines) {
      if (line) restore_terminal(line);
    }
  }
} lines_at_exit;

// The connection is over in both directions (a hang-up, or DTR dropped it).
void line_lost(HostLine *line) {
  line->input_ended = true;
  line->output_gone = true;
  line->out.tail.store(line->out.head.load());
  line->pos = line->len = 0;
}

// A modem-line set the device refused, each kind reported once a line: flow
// control moves RTS again and again, and one report tells the sysop.
enum : unsigned { DTR_UP = 1, DTR_DOWN = 2, RTS_UP = 4, RTS_DOWN = 8 };

void set_modem_line(HostLine *line, int bit, bool up, unsigned kind, const char *what) {
  if (ioctl(line->in_fd, up ? TIOCMBIS : TIOCMBIC, &bit) == 0 || (line->reported & kind)) return;
  line->reported |= kind;
  report_failure(line, what);
}

bool parse_fd(const char *text, int *fd) {
  if (!*text) return false;
  long value = 0;
  for (const char *p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
    if (value > 1000000) return false;
  }
  *fd = static_cast<int>(value);
  return true;
}

void ignore_sigpipe() { std::signal(SIGPIPE, SIG_IGN); }

// The wait hook: whatever the lines owe is handed to the host before the
// program blocks.
void flush_before_wait() {
  for (HostLine *line : com_lines) {
    if (!line) continue;
    flush_codec(line);
    // After the wait the host is asked afresh.
    line->input_look.uses_left = 0;
    line->modem_look.uses_left = 0;
    line->modem_look.at_ms = 0;
    line->status_look.uses_left = 0;
    line->status_look.at_ms = 0;
  }
  host_line_flush_all(false);
}

void line_ready(HostLine *line) {
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    bios_add_wait_hook(flush_before_wait);
  }
  line_output_start(line);
}

void classify(HostLine *line, bool device) {
  struct stat st {};
  if (fstat(line->in_fd, &st) == 0 && S_ISSOCK(st.st_mode)) {
    line->kind = LineKind::socket;
    return;
  }
  line->kind = LineKind::stream;
  // The caller's terminal is not the sysop's screen: a console drawn there
  // gives it up (and puts its modes back) before the line takes its own.
  if (isatty(line->in_fd)) console_release_if_line(line->in_fd);
  if (line->out_fd != line->in_fd && isatty(line->out_fd)) console_release_if_line(line->out_fd);
  setup_terminal(line, device);
}

ssize_t line_read(HostLine *line, void *buf, size_t n) {
  if (line->kind == LineKind::socket) return recv(line->in_fd, buf, n, MSG_DONTWAIT);
  short revents = 0;
  if (!ready_now(line->in_fd, POLLIN, &revents)) {
    errno = EAGAIN;
    return -1;
  }
  if (revents & POLLNVAL) {
    errno = EBADF;
    return -1;
  }
  return read(line->in_fd, buf, n);
}

}  // namespace

HostLine *host_line_open(const char *name, const char *label) {
  ignore_sigpipe();
  auto *line = new HostLine;
  line->label = label;
  if (std::strcmp(name, "stdio") == 0) {
    line->in_fd = STDIN_FILENO;
    line->out_fd = STDOUT_FILENO;
    classify(line, false);
    line_ready(line);
    return line;
  }
  if (std::strncmp(name, "fd:", 3) == 0) {
    int fd = -1;
    if (!parse_fd(name + 3, &fd) || fcntl(fd, F_GETFD) < 0) {
      std::fprintf(stderr, "%s: %s is not an open descriptor\n", label, name);
      return line;
    }
    // The descriptor stays the BBS's; only a child the door starts must not
    // get it unless it is handed over.
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    line->in_fd = line->out_fd = fd;
    classify(line, false);
    line_ready(line);
    return line;
  }
  // O_NONBLOCK only for the open itself (a port without carrier must not
  // block it); the descriptor is blocking again, as a transfer program that
  // inherits it expects, and every read and write here polls first.
  int fd = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    host_report_failure(label, (std::string("cannot open ") + name).c_str());
    return line;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    host_report_failure(label, (std::string("cannot make ") + name + " blocking").c_str());
  }
  line->in_fd = line->out_fd = fd;
  line->owned = true;
  classify(line, true);
  line_ready(line);
  return line;
}

void host_line_close(HostLine *line) {
  if (!line) return;
  flush_codec(line);  // best effort: what the door sent last
  line_output_end(line);
  restore_terminal(line);
  if (line->codec) line_codec_free(line->codec);
  if (line->owned) close(line->in_fd);
  delete line;
}

namespace {

// The first use of a COM port opens its line: kept out of the lookup, which
// a FOSSIL call makes every time.
[[gnu::noinline]] void open_com_line(int com, HostLine *&slot) {
  char var[16];
  char label[8];
  char fallback[24];
  std::snprintf(var, sizeof var, "DOOR_COM%d", com);
  std::snprintf(label, sizeof label, "COM%d", com);
  std::snprintf(fallback, sizeof fallback, "/dev/ttyS%d", com - 1);
  const ComAssignment &assigned = com_assigned[com - 1];
  const char *name = std::getenv(var);
  if (!assigned.name.empty()) name = assigned.name.c_str();
  slot = host_line_open(name && *name ? name : fallback, label);
  // Telnet belongs to sockets and standard I/O, never to a device path; a
  // line the drop file named has telnet when the drop file says so.
  const bool inherited =
      name && (std::strcmp(name, "stdio") == 0 || std::strncmp(name, "fd:", 3) == 0);
  LineTelnet telnet = inherited ? line_codec_telnet_setting(label) : LineTelnet::off;
  if (!assigned.name.empty()) {
    telnet = !assigned.telnet               ? LineTelnet::off
             : telnet == LineTelnet::server ? LineTelnet::server
                                            : LineTelnet::inherited;
  }
  if (host_line_alive(slot)) slot->codec = line_codec_new(telnet, line_codec_utf8_setting(label));
}

}  // namespace

HostLine *host_line_for_com(int com) {
  if (com < 1 || com > 4) return nullptr;
  HostLine *&slot = com_lines[com - 1];
  if (!slot) open_com_line(com, slot);
  return slot;
}

void host_line_close_all() {
  for (HostLine *&line : com_lines) {
    host_line_close(line);
    line = nullptr;
  }
}

bool host_line_alive(const HostLine *line) { return line->kind != LineKind::dead; }

namespace {

// One read of what the host has into the empty buffer, through the codec:
// the bytes read from the host, 0 when it had none or the input ended.
size_t receive(HostLine *line) {
  const ssize_t r = host_retry(
      [&] { return line_read(line, line->buffer, sizeof line->buffer - (line->codec ? 1 : 0)); });
  if (r > 0) {
    line->pos = 0;
    line->len = static_cast<size_t>(r);
    if (line->codec) {
      line->len = line_codec_receive(line->codec, line->buffer, line->len);
      flush_codec(line);  // telnet's answers
    }
    return static_cast<size_t>(r);
  }
  // End of file, a hang-up (EIO) or a reset.
  if (r == 0 || !is_empty(errno)) line->input_ended = true;
  return 0;
}

}  // namespace

void host_line_fill(HostLine *line, bool now) {
  // A caller that asks for itself (at most once a clock step) gets the
  // modem lines afresh too.
  if (now) line->modem_look.uses_left = 0;
  if (line->codec) flush_codec(line);
  if (line->kind == LineKind::dead || line->input_ended || line->pos < line->len) return;
  if (now) {
    line->input_look.at_ms = host_coarse_ms();
  } else if (!look_due(line->input_look)) {
    return;
  }
  receive(line);
}

void host_line_discard_input(HostLine *line) {
  line->pos = line->len = 0;
  if (line->kind == LineKind::dead || line->input_ended) return;
  // Only what the host holds now, so that a caller who keeps sending cannot
  // hold the program here; where the host cannot tell, one buffer's worth.
  int held = 0;
  if (ioctl(line->in_fd, FIONREAD, &held) != 0) held = static_cast<int>(LINE_BUFFER_SIZE);
  for (auto left = static_cast<size_t>(held > 0 ? held : 0); left > 0;) {
    const size_t got = receive(line);  // through the codec: telnet still answers
    line->pos = line->len = 0;
    if (got == 0) break;
    left = got < left ? left - got : 0;
  }
}

size_t host_line_buffered(const HostLine *line) { return line->len - line->pos; }

int host_line_peek(const HostLine *line) {
  return line->pos < line->len ? line->buffer[line->pos] : -1;
}

int host_line_take(HostLine *line) {
  if (line->pos >= line->len) return -1;
  return line->buffer[line->pos++];
}

namespace {

// One byte may become several: it is taken once the earlier ones are in the
// ring, and what the ring has no room for waits in the codec.
[[gnu::noinline]] int put_through_codec(HostLine *line, uint8_t byte) {
  if (line->kind == LineKind::dead || line->output_gone.load()) return -1;
  if (!flush_codec(line)) return line->output_gone.load() ? -1 : 0;
  LineCodec *c = line->codec;
  c->pending_len = line_codec_send(c, byte, c->pending);
  flush_codec(line);
  return line->output_gone.load() ? -1 : 1;
}

}  // namespace

// Small, so that the sender's byte goes straight into the ring where no codec
// stands between.
int host_line_put(HostLine *line, uint8_t byte) {
  if (!line->codec) return line_output_put_byte(line, byte);
  return put_through_codec(line, byte);
}

bool host_line_status_due(HostLine *line) { return look_due(line->status_look); }

bool host_line_carrier(HostLine *line) {
  if (line->kind == LineKind::dead) return false;
  if (line->modem_lines && !line_gone(line)) {
    int bits = 0;
    if (modem_bits(line, &bits)) return (bits & TIOCM_CD) != 0;
  }
  host_line_fill(line, false);
  return !line_gone(line) || line->pos < line->len;
}

bool host_line_cts(HostLine *line) {
  if (line->kind == LineKind::dead || !line->modem_lines || line_gone(line)) return true;
  int bits = 0;
  if (!modem_bits(line, &bits) || (bits & TIOCM_CTS) != 0) {
    line->cts_down_since_ms = 0;
    return true;
  }
  // A line held by CTS for the whole allowance is lost, once.
  const uint64_t now = bios_clock_ms();
  if (line->cts_down_since_ms == 0) line->cts_down_since_ms = now != 0 ? now : 1;
  if (now - line->cts_down_since_ms >= host_line_stall_limit_ms()) {
    line->output_gone = true;
    return true;
  }
  return false;
}

void host_line_set_dtr(HostLine *line, bool up) {
  if (line->kind == LineKind::dead) return;
  if (line->modem_lines) {
    set_modem_line(line, TIOCM_DTR, up, up ? DTR_UP : DTR_DOWN,
                   up ? "cannot raise DTR" : "cannot drop DTR");
    return;
  }
  if (up || line->terminal) return;  // a pseudo-terminal has no DTR to drop
  // What was sent before the hang-up goes out first, as from a UART.
  host_line_flush(line, true);
  line_output_lock();
  if (line->out.writer_fd >= 0) close(line->out.writer_fd);
  line->out.writer_fd = -1;
  if (line->kind == LineKind::socket) {
    shutdown(line->in_fd, SHUT_RDWR);
    if (line->out_fd != line->in_fd) shutdown(line->out_fd, SHUT_RDWR);
  } else if (line->owned) {
    close(line->in_fd);
    line->in_fd = line->out_fd = -1;
    line->owned = false;
    line->kind = LineKind::dead;
  } else {
    drop_descriptor(line, line->out_fd);
    if (line->in_fd != line->out_fd) drop_descriptor(line, line->in_fd);
  }
  line_lost(line);
  line_output_unlock();
}

void host_line_set_rts(HostLine *line, bool up) {
  if (line->kind == LineKind::dead || !line->modem_lines || line_gone(line)) return;
  set_modem_line(line, TIOCM_RTS, up, up ? RTS_UP : RTS_DOWN,
                 up ? "cannot raise RTS" : "cannot drop RTS");
}

void host_line_set_speed(HostLine *line, uint32_t bps) {
  if (!line->terminal) return;
  // The bytes sent at the old speed go first, as TCSADRAIN does for the host.
  host_line_flush(line, true);
  char reason[128];
  if (!line_speed_set(line->in_fd, bps, reason, sizeof reason)) {
    const std::string what = "the line cannot be set to " + std::to_string(bps) + " bps";
    host_report(line->label.c_str(), what.c_str(), reason);
  }
}

void host_line_set_format(HostLine *line, int data_bits, int parity, int stop_bits) {
  if (!line->terminal) return;
  host_line_flush(line, true);
  static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  if (data_bits < 5 || data_bits > 8) return;
  // As a sysop reads a format: 8N1, 7E1.
  char what[40];
  std::snprintf(what, sizeof what, "cannot set the line to %d%c%d", data_bits,
                parity == 1   ? 'O'
                : parity == 2 ? 'E'
                              : 'N',
                stop_bits == 2 ? 2 : 1);
  termios t{};
  if (tcgetattr(line->in_fd, &t) != 0) {
    report_failure(line, what);
    return;
  }
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
  t.c_cflag |= sizes[data_bits - 5];
  if (parity == 1) t.c_cflag |= PARENB | PARODD;
  if (parity == 2) t.c_cflag |= PARENB;
  if (stop_bits == 2) t.c_cflag |= CSTOPB;
  if (tcsetattr(line->in_fd, TCSADRAIN, &t) != 0) report_failure(line, what);
}

void host_line_wait(HostLine *line, bool for_write, int timeout_ms) {
  if (line->kind == LineKind::dead) return;
  if (for_write) host_line_flush(line);
  if (for_write ? line->output_gone.load() : (line->input_ended || line->pos < line->len)) return;
  pollfd p{for_write ? line->out_fd : line->in_fd, static_cast<short>(for_write ? POLLOUT : POLLIN),
           0};
  host_retry([&] { return poll(&p, 1, timeout_ms); });
}

int host_line_input_fd(const HostLine *line) {
  // An ended input is always readable: watching it would turn waits into spins.
  return line->kind == LineKind::dead || line->input_ended ? -1 : line->in_fd;
}

void host_line_assign_com(int com, const char *name, bool telnet) {
  if (com < 1 || com > 4) return;
  com_assigned[com - 1].name = name;
  com_assigned[com - 1].telnet = telnet;
}

bool host_line_shares_file(const HostLine *line, int fd) {
  struct stat st {};
  if (line->kind == LineKind::dead || fd < 0 || fstat(fd, &st) != 0) return false;
  for (const int own : {line->in_fd, line->out_fd}) {
    struct stat mine {};
    if (fstat(own, &mine) != 0) continue;
    // A device opened twice is two files of one device.
    if (S_ISCHR(st.st_mode) && S_ISCHR(mine.st_mode) && st.st_rdev == mine.st_rdev) return true;
    if (st.st_dev == mine.st_dev && st.st_ino == mine.st_ino) return true;
  }
  return false;
}

HostDescriptor host_line_descriptor_kind(int fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return HostDescriptor::closed;
  if (S_ISSOCK(st.st_mode)) return HostDescriptor::socket;
  if (isatty(fd)) return HostDescriptor::terminal;
  return HostDescriptor::other;
}

void host_line_set_binary(HostLine *line, bool on) {
  if (line->codec) line_codec_set_binary(line->codec, on);
}

bool host_line_has_codec(const HostLine *line) { return line->codec != nullptr; }

bool host_line_flush(HostLine *line, bool wait) {
  // A codec's bytes move into the ring as it empties.
  for (;;) {
    const bool codec_empty = flush_codec(line);
    line_output_flush(line, wait);
    if (codec_empty || !wait || line->output_gone.load()) {
      return codec_empty && host_line_unsent(line) == 0;
    }
  }
}

int host_line_read_fd(const HostLine *line) {
  return line->kind == LineKind::dead ? -1 : line->in_fd;
}

int host_line_write_fd(const HostLine *line) {
  return line->kind == LineKind::dead ? -1 : line->out_fd;
}
