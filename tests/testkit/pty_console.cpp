// The pseudo-terminal harness over libvterm.
#include "testkit/pty_console.h"
#include "testkit/testkit.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char **environ;

namespace ptytest {

namespace {

// IBM colour to ANSI colour, written out here rather than taken from the
// renderers' table, so that a fault in that table shows in the tests.
constexpr int ANSI_COLOUR[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Gives -1 for the terminal's default colour, the palette index for an indexed one, and -2 for a
// direct RGB colour, which therefore equals no expected cell.
int colour_index(const VTermColor &colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return -1;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return -2;
}

// U+2588, for instance, takes the last branch and becomes the bytes E2 96 88.
void append_utf8(std::string &out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

// Turns a PC text attribute into the cell the emulator should show. 0x1E has foreground 14, which
// maps to 3 + 8 = 11, background 1, which maps to 4, and no blink. Bit 7 is blink, so a background
// has only eight colours.
Cell expected_cell(uint32_t ch, uint8_t attribute) {
  const int fg = attribute & 0x0F;
  return Cell{ch, ANSI_COLOUR[fg & 7] + (fg & 8), ANSI_COLOUR[(attribute >> 4) & 7],
              (attribute & 0x80) != 0};
}

PtyConsole::PtyConsole(const std::string &program, const std::vector<std::string> &args,
                       const PtyOptions &options) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  const std::string slave_path = ptsname(master_);
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(options.rows);
  ws.ws_col = static_cast<unsigned short>(options.columns);
  ioctl(master_, TIOCSWINSZ, &ws);
  // The parent keeps its own slave descriptor open for the object's life: the master then sees no
  // hang-up when the program closes its side, and terminal_modes() can still ask afterwards.
  // O_NOCTTY keeps the terminal from becoming the test runner's own.
  slave_ = ::open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  // Taken before the fork, so these are the modes before the program could change them.
  tcgetattr(slave_, &initial_);

  // The parent's environment without its console and lines; the options'
  // entries replace any of the same name.
  auto overridden = [&options](const char *entry) {
    for (const auto &e : options.env) {
      // The comparison includes the '=', so an option TERM=x replaces TERM but leaves TERMINFO
      // alone.
      const size_t eq = e.find('=');
      if (std::strncmp(entry, e.c_str(), eq + 1) == 0) return true;
    }
    return false;
  };
  std::vector<std::string> env;
  for (char **e = environ; *e; ++e) {
    if (std::strncmp(*e, "DOOR_CONSOLE=", 13) != 0 && std::strncmp(*e, "DOOR_COM", 8) != 0 &&
        !overridden(*e)) {
      env.emplace_back(*e);
    }
  }
  bool console_named = false;
  for (const auto &e : options.env) console_named |= e.rfind("DOOR_CONSOLE=", 0) == 0;
  // Without a controlling terminal the program is told the slave's path by name, unless the test
  // names a console itself.
  if (!options.controlling && !console_named) env.push_back("DOOR_CONSOLE=" + slave_path);
  for (std::string e : options.env) {
    if (const size_t at = e.find("@PTY@"); at != std::string::npos) e.replace(at, 5, slave_path);
    env.push_back(e);
  }

  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec removes the original pipe ends from the program; the copies dup2 makes on 1 and
  // 2 do not carry the flag and stay open.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<char *> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char *>(program.c_str()));
  for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  // These pointers lead into the strings of `env`, which must not change from here until execve.
  // Both arrays are built before the fork, so the child has nothing to allocate.
  std::vector<char *> envp;
  envp.reserve(env.size() + 1);
  for (auto &e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_ = fork();
  if (pid_ == 0) {
    // A new session starts without a controlling terminal, and only a session leader may take one
    // with TIOCSCTTY below.
    setsid();
    int tty = -1;
    if (options.controlling) {
      tty = ::open(slave_path.c_str(), O_RDWR);
      // _exit skips the exit handlers and stdio buffers copied from the test process. 120 means
      // the terminal did not open, 127 further down that execve failed.
      if (tty < 0) _exit(120);
      ioctl(tty, TIOCSCTTY, 0);
    }
    if (options.stdin_is_pty) {
      dup2(tty >= 0 ? tty : ::open(slave_path.c_str(), O_RDWR | O_NOCTTY), 0);
    } else {
      dup2(::open("/dev/null", O_RDONLY), 0);
    }
    dup2(out_pipe[1], 1);
    if (options.stderr_is_pty) {
      dup2(tty >= 0 ? tty : ::open(slave_path.c_str(), O_RDWR | O_NOCTTY), 2);
    } else {
      dup2(err_pipe[1], 2);
    }
    // The program starts with the signals at their defaults, whatever the
    // tests were started with (nohup, a shell's background job): an ignored
    // SIGHUP or SIGINT would stay ignored in it.
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) std::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // With the write ends closed in the parent, a read here can report end of file once the program
  // and its children have closed theirs.
  out_ = out_pipe[0];
  err_fd_ = err_pipe[0];
  // pump() reads each descriptor until nothing is left, which would hang on a blocking one.
  fcntl(master_, F_SETFL, O_NONBLOCK);
  fcntl(out_, F_SETFL, O_NONBLOCK);
  fcntl(err_fd_, F_SETFL, O_NONBLOCK);

  vt_ = vterm_new(options.rows, options.columns);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  callbacks_.settermprop = on_settermprop;
  callbacks_.bell = on_bell;
  // libvterm keeps both pointers, so this object must stay at its address while vt_ lives.
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

PtyConsole::~PtyConsole() {
  // A status of 0 or more means the child has been reaped; its pid may then belong to another
  // process and must not be signalled.
  if (pid_ > 0 && status_ < 0) {
    kill(pid_, SIGKILL);
    testkit::reap(pid_, nullptr);
  }
  for (int fd : {master_, slave_, out_, err_fd_}) {
    if (fd >= 0) ::close(fd);
  }
  if (vt_) vterm_free(vt_);
}

int PtyConsole::on_settermprop(VTermProp prop, VTermValue *value, void *user) {
  auto *self = static_cast<PtyConsole *>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean != 0;
  if (prop == VTERM_PROP_ALTSCREEN) self->alt_screen_ = value->boolean != 0;
  if (prop == VTERM_PROP_TITLE && value->string != nullptr) self->title_ = value->string;
  return 1;
}

int PtyConsole::on_bell(void *user) {
  ++static_cast<PtyConsole *>(user)->bells_;
  return 1;
}

// Waits up to the timeout for output, then drains all three sources. Console bytes go both to the
// raw record and to the emulator. A descriptor of -1 is ignored by poll, which is how a closed
// pipe, or a console the test leaves unread, drops out.
void PtyConsole::pump(int timeout_ms) {
  pollfd fds[3] = {
      {read_console_ ? master_ : -1, POLLIN, 0}, {out_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  ::poll(fds, 3, timeout_ms);
  char buf[8192];
  for (; read_console_;) {
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) break;
    console_bytes_.append(buf, static_cast<size_t>(n));
    vterm_input_write(vt_, buf, static_cast<size_t>(n));
  }
  for (;;) {
    const ssize_t n = out_ >= 0 ? ::read(out_, buf, sizeof buf) : -1;
    if (n == 0) {
      ::close(out_);
      out_ = -1;
    }
    if (n <= 0) break;
    out_buffer_.append(buf, static_cast<size_t>(n));
  }
  for (;;) {
    const ssize_t n = err_fd_ >= 0 ? ::read(err_fd_, buf, sizeof buf) : -1;
    if (n == 0) {
      ::close(err_fd_);
      err_fd_ = -1;
    }
    if (n <= 0) break;
    err_.append(buf, static_cast<size_t>(n));
  }
}

// Lines before the match are thrown away, while those after it stay buffered for the next call, so
// waits must follow the order of printing. Returns an empty string after ten seconds or once
// standard output has closed.
std::string PtyConsole::wait_line(std::string_view prefix) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    for (size_t nl; (nl = out_buffer_.find('\n')) != std::string::npos;) {
      std::string line = out_buffer_.substr(0, nl);
      out_buffer_.erase(0, nl + 1);
      if (line.compare(0, prefix.size(), prefix) == 0) {
        // pump() reads the console before standard output, so console bytes written just ahead of
        // this line may still be waiting.
        pump(0);  // whatever the console got before the line
        return line;
      }
    }
    if (out_ < 0 || std::chrono::steady_clock::now() > deadline) return "";
    pump(50);
  }
}

bool PtyConsole::wait_screen(int row, int column, std::string_view text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    pump(20);
    // The byte length serves as the number of cells, so the expected text should be ASCII.
    if (this->text(row, column, static_cast<int>(text.size())) == text) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    int raw = 0;
    if (status_ >= 0 || testkit::reap(pid_, &raw, WNOHANG) == pid_) {
      // The child can be reaped only once, so its status is kept for wait_exit() and the
      // destructor. Death by signal gives 128 plus the number, 137 for SIGKILL.
      if (status_ < 0) status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      pump(0);
      // The program has ended and its last output is in, so this look is final.
      return this->text(row, column, static_cast<int>(text.size())) == text;
    }
  }
}

void PtyConsole::type(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else {
      // The terminal's input queue is full. Taking the program's output meanwhile keeps it from
      // blocking on a write and never reading its input.
      pump(10);
    }
  }
}

void PtyConsole::signal(int sig) const { kill(pid_, sig); }

// The kernel's window size and the emulator's grid are changed together, or the program would draw
// for a different size than the tests read.
void PtyConsole::resize(int rows, int columns) const {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &ws);  // the kernel tells the foreground with SIGWINCH
  vterm_set_size(vt_, rows, columns);
}

bool PtyConsole::wait_stopped() {
  // At most 500 rounds of up to 20 ms, about ten seconds; arriving output cuts a round short.
  for (int i = 0; i < 500; ++i) {
    int raw = 0;
    if (testkit::reap(pid_, &raw, WUNTRACED | WNOHANG) == pid_ && WIFSTOPPED(raw)) {
      pump(0);  // what it wrote before stopping
      return true;
    }
    pump(20);
  }
  return false;
}

int PtyConsole::wait_exit() {
  if (status_ >= 0) return status_;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int raw = 0;
  while (testkit::reap(pid_, &raw, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      // A program still running after ten seconds is killed, so the caller sees 137 instead of
      // hanging.
      kill(pid_, SIGKILL);
      testkit::reap(pid_, &raw);
      break;
    }
    pump(20);
  }
  pump(0);
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return status_;
}

// Rows and columns count from 1 here and from 0 in libvterm. Only the first code point of a cell
// is compared; combining marks are left out.
Cell PtyConsole::cell(int row, int column) const {
  VTermScreenCell c{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
  return Cell{c.chars[0], colour_index(c.fg, true), colour_index(c.bg, false), c.attrs.blink != 0};
}

std::string PtyConsole::text(int row, int column, int length) const {
  std::string out;
  for (int i = 0; i < length; ++i) {
    const uint32_t ch = cell(row, column + i).ch;
    // A cell never written holds 0 and reads as a blank, so erased and space-filled areas compare
    // equal.
    append_utf8(out, ch == 0 ? ' ' : ch);
  }
  return out;
}

int PtyConsole::cursor_row() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int PtyConsole::cursor_column() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

// Asks through the parent's slave descriptor, so the modes the program left behind can be read
// after it has ended.
termios PtyConsole::terminal_modes() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t;
}

}  // namespace ptytest
