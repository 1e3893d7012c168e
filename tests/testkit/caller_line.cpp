// The caller's end of a socketpair over libvterm.
#include "testkit/caller_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace ptytest {

// Plays the remote caller for a door program: one end of a socketpair goes to the door, and a
// background thread reads the other. What arrives is kept as raw bytes and also fed to a libvterm
// screen, both under one mutex, so tests can search the stream or inspect cells and the cursor.
// Start the door with env(), then call release_door_end(). lend() and take_back() go in pairs
// around direct use of the descriptor.
CallerLine::CallerLine() {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) throw std::runtime_error("no socketpair");
  mine_ = sv[0];
  door_ = sv[1];
  // Closes this end in an exec'd child. The door's end stays inheritable, as env() passes its
  // number.
  fcntl(mine_, F_SETFD, FD_CLOEXEC);
  // The reader drains the socket while holding the mutex, so a blocking read would lock the test
  // out.
  fcntl(mine_, F_SETFL, O_NONBLOCK);
  vt_ = vterm_new(25, 80);
  vterm_set_utf8(vt_, 0);  // the caller's terminal takes code page 437 bytes
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
  // Comes last because the thread uses the socket and the terminal at once.
  reader_ = std::thread([this] { read_loop(); });
}

// The reader has to be joined before the descriptors are closed and the terminal is freed, since
// it uses both. After lend() it is already joined.
CallerLine::~CallerLine() {
  stop_ = true;
  if (reader_.joinable()) reader_.join();
  if (mine_ >= 0) ::close(mine_);
  if (door_ >= 0) ::close(door_);
  if (vt_ != nullptr) vterm_free(vt_);
}

std::string CallerLine::env() const { return "DOOR_COM1=fd:" + std::to_string(door_); }

// Call it once the door has its own copy. While this copy stays open, the read end never sees end
// of file and closed_ is not set when the door exits.
void CallerLine::release_door_end() {
  if (door_ >= 0) ::close(door_);
  door_ = -1;
}

void CallerLine::read_loop() {
  char buf[65536];
  while (!stop_ && !closed_) {
    int fd = -1;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      fd = mine_;
    }
    if (fd < 0) break;
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, 20);
    // The lock is let go between reads, and the reader steps aside while the
    // test waits for it: a door that sends faster than the reads go would
    // otherwise keep the test from looking at what came.
    for (int reads = 0; reads < 4; ++reads) {
      while (lookers_.load() > 0) std::this_thread::yield();
      std::lock_guard<std::mutex> guard(mutex_);
      if (mine_ < 0) return;
      const ssize_t n = ::read(mine_, buf, sizeof buf);
      // Only end of file counts as closed. An empty socket returns -1 and just goes back to the
      // poll.
      if (n == 0) closed_ = true;
      if (n <= 0) break;
      bytes_.append(buf, static_cast<size_t>(n));
      vterm_input_write(vt_, buf, static_cast<size_t>(n));
    }
  }
}

// The reader is joined before blocking mode returns, so it cannot get stuck in a read. The
// descriptor still belongs to this object, and the borrower must not close it.
int CallerLine::lend() {
  stop_ = true;
  if (reader_.joinable()) reader_.join();
  fcntl(mine_, F_SETFL, 0);
  return mine_;
}

// Needs a prior lend(): assigning to a thread that is still joinable ends the process. stop_ is
// cleared first, or the new loop would exit at once.
void CallerLine::take_back() {
  fcntl(mine_, F_SETFL, O_NONBLOCK);
  stop_ = false;
  reader_ = std::thread([this] { read_loop(); });
}

// Announces the wait before locking, so the reader yields between reads. The mutex is not
// recursive, so a caller holding the guard must not call another method that looks.
std::unique_lock<std::mutex> CallerLine::look() const {
  ++lookers_;
  std::unique_lock<std::mutex> guard(mutex_);
  --lookers_;
  return guard;
}

void CallerLine::pump(int timeout_ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
}

std::string CallerLine::bytes() const {
  const auto guard = look();
  return bytes_;
}

// Searches everything received so far, so text that came before the call also matches.
bool CallerLine::wait_for(std::string_view text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (bytes().find(text) == std::string::npos) {
    if (closed_ || std::chrono::steady_clock::now() > deadline) return false;
    pump(20);
  }
  return true;
}

void CallerLine::wait_closed() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!closed_ && std::chrono::steady_clock::now() < deadline) pump(20);
}

void CallerLine::send(std::string_view bytes) {
  // The end does not block (the reader shares it): a full socket is waited
  // out, as a terminal's write would wait, for as long as the door takes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!bytes.empty() && mine_ >= 0) {
    const ssize_t n = ::write(mine_, bytes.data(), bytes.size());
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) &&
        std::chrono::steady_clock::now() < deadline) {
      pollfd p{mine_, POLLOUT, 0};
      ::poll(&p, 1, 20);
      continue;
    }
    // Any other error, or a passed deadline, drops the rest of the bytes without a report.
    if (n <= 0) break;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Takes the lock so the descriptor is not closed in the middle of a read. The -1 then makes the
// reader leave.
void CallerLine::hang_up() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (mine_ >= 0) ::close(mine_);
  mine_ = -1;
  closed_ = true;
}

// Rows and columns count from 1, so cell(1, 1) reads libvterm's position 0, 0. A colour is its
// palette index, -1 for the default or -2 for a direct RGB colour.
Cell CallerLine::cell(int row, int column) const {
  const auto guard = look();
  VTermScreenCell c{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
  const auto index = [](const VTermColor &colour, bool fg) {
    if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
    return VTERM_COLOR_IS_INDEXED(&colour) ? static_cast<int>(colour.indexed.idx) : -2;
  };
  return Cell{c.chars[0], index(c.fg, true), index(c.bg, false), c.attrs.blink != 0};
}

// Locks once per cell, so output arriving meanwhile can mix two screen states. Empty cells read as
// blanks and characters from 0x100 up as '?'.
std::string CallerLine::text(int row, int column, int length) const {
  std::string out;
  for (int i = 0; i < length; ++i) {
    const uint32_t ch = cell(row, column + i).ch;
    out += ch == 0 ? ' ' : static_cast<char>(ch < 0x100 ? ch : '?');
  }
  return out;
}

int CallerLine::cursor_row() const {
  const auto guard = look();
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int CallerLine::cursor_column() const {
  const auto guard = look();
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

}  // namespace ptytest
