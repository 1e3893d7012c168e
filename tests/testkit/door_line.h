// Test fixture for a door on a real line: the probe door started with
// door_init, the caller on a socketpair read all the time and shown by
// libvterm, the sysop's console on a pseudo-terminal.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vterm.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testkit/pty_console.h"
#include "testkit/testkit.h"

namespace doorline {

using Lines = std::vector<std::string>;

// How the door is started.
struct DoorSetup {
  bool ansi = true;     // DOOR.SYS line 20 GR or NG
  int time_limit = 45;  // minutes
  std::string speed = "38400";
  Lines script;  // the probe's calls
  Lines env;     // more NAME=value entries (libfaketime ...)
};

// DOOR.SYS of a remote caller on COM1.
inline std::string door_sys(const DoorSetup &setup) {
  Lines lines(52, "0");
  lines[0] = "COM1:";
  lines[1] = setup.speed;
  lines[3] = "2";
  lines[9] = "Gail Force";
  lines[10] = "Reno, NV";
  lines[14] = "100";
  lines[18] = std::to_string(setup.time_limit);
  lines[19] = setup.ansi ? "GR" : "NG";
  lines[35] = "Gale";
  std::string out;
  for (const auto &line : lines) out += line + "\r\n";
  return out;
}

// What the caller's terminal shows.
class CallerScreen {
 public:
  CallerScreen() : vt_(vterm_new(25, 80)) {
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~CallerScreen() { vterm_free(vt_); }
  CallerScreen(const CallerScreen &) = delete;
  CallerScreen &operator=(const CallerScreen &) = delete;

  void feed(const std::string &bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  VTermScreenCell cell(int row, int column) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    return c;
  }
  std::string text(int row, int column, int length) const {
    std::string out;
    for (int i = 0; i < length; ++i) {
      const uint32_t ch = cell(row, column + i).chars[0];
      out += ch == 0 ? ' ' : static_cast<char>(ch);
    }
    return out;
  }
  int cursor_row() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
  }
  int cursor_column() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
  }

 private:
  VTerm *vt_;
  VTermScreen *screen_;
};

class DoorLine : public ::testing::Test {
 protected:
  testkit::TempDir dir;
  int caller = -1;  // the caller's end of the line
  int door_end = -1;
  std::unique_ptr<ptytest::PtyConsole> pty;
  Lines output;          // the probe's result lines read so far
  std::string received;  // what the caller got, up to the last read_caller

  // The caller reads all the time, as a terminal does: a line that nobody
  // reads fills up and holds the door.
  std::thread reader;
  std::mutex mutex;
  std::string incoming;
  std::atomic<bool> stop{false};

  void read_loop() {
    char buf[4096];
    while (!stop) {
      pollfd p{caller, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = read(caller, buf, sizeof buf);
      if (n <= 0) return;
      const std::lock_guard<std::mutex> lock(mutex);
      incoming.append(buf, static_cast<size_t>(n));
    }
  }

  void SetUp() override {
    testkit::make_dirs(dir / "BBS");
    testkit::write_file(dir / "DOOR.CFG", "GAP\r\nD:\\BBS\r\nThe Cake Shop BBS\r\nx\r\n0\r\n");
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    door_end = sv[0];
    caller = sv[1];
    fcntl(caller, F_SETFD, FD_CLOEXEC);
    reader = std::thread([this] { read_loop(); });
  }
  void TearDown() override {
    stop = true;
    reader.join();
    if (caller >= 0) close(caller);
    if (door_end >= 0) close(door_end);
  }

  // Starts the door.
  void launch(const DoorSetup &setup) {
    testkit::write_file(dir / "BBS/DOOR.SYS", door_sys(setup));
    std::string text;
    for (const auto &line : setup.script) text += line + "\n";
    testkit::write_file(dir / "script", text);
    Lines env = {"DOS_DRIVE_C=" + dir.path(), "DOS_DRIVE_D=" + dir.path(),
                 "DOOR_COM1=fd:" + std::to_string(door_end), "DOOR_PROBE_SCRIPT=" + dir / "script"};
    env.insert(env.end(), setup.env.begin(), setup.env.end());
    pty = std::make_unique<ptytest::PtyConsole>(testkit::bin("door_terminal_probe"),
                                                Lines{"C:\\DOOR.CFG"}, ptytest::PtyOptions{env});
    close(door_end);
    door_end = -1;
  }

  // Starts the door and returns once it printed DONE, with its result lines
  // in `output` and the caller's bytes read until the line is quiet.
  void start(bool ansi, const Lines &script) {
    DoorSetup setup;
    setup.ansi = ansi;
    setup.script = script;
    launch(setup);
    wait_done();
  }

  void wait_done() {
    for (std::string line; (line = pty->wait_line("")) != "DONE";) {
      ASSERT_FALSE(line.empty()) << "the door ended early";
      output.push_back(line);
    }
    read_caller(150);
  }

  // The caller types.
  void send(const std::string &bytes) {
    ASSERT_EQ(write(caller, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // What the caller got once `quiet_ms` passed without a new byte.
  void read_caller(int quiet_ms) {
    size_t seen = 0;
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(quiet_ms));
      const std::lock_guard<std::mutex> lock(mutex);
      if (incoming.size() == seen) break;
      seen = incoming.size();
    }
    const std::lock_guard<std::mutex> lock(mutex);
    received = incoming;
  }

  // The caller types a key: the probe ends and its exit routine runs.
  int finish() {
    send("x");
    const int code = pty->wait_exit();
    read_caller(150);
    return code;
  }
};

}  // namespace doorline
