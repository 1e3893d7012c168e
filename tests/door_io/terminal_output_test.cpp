// Terminal output end to end: a real door binary started with door_init, the
// caller on a socketpair read through libvterm (a real terminal emulator)
// and byte for byte, the sysop's console on a pseudo-terminal.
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

#include "pty_console.h"
#include "testkit/testkit.h"

namespace {

using Lines = std::vector<std::string>;

// DOOR.SYS of a remote caller on COM1; `ansi` picks GR or NG on line 20.
std::string door_sys(bool ansi) {
  Lines lines(52, "0");
  lines[0] = "COM1:";
  lines[1] = "38400";
  lines[3] = "2";
  lines[9] = "Gail Force";
  lines[10] = "Reno, NV";
  lines[14] = "100";
  lines[18] = "45";
  lines[19] = ansi ? "GR" : "NG";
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

class TerminalOutput : public ::testing::Test {
 protected:
  testkit::TempDir dir;
  int caller = -1;  // the caller's end of the line
  int door_end = -1;
  std::unique_ptr<ptytest::PtyConsole> pty;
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

  // Starts the door with the script; returns once it printed DONE, with the
  // caller's bytes read until the line is quiet.
  Lines output;  // the probe's standard output before DONE

  void start(bool ansi, const Lines &script) {
    testkit::write_file(dir / "BBS/DOOR.SYS", door_sys(ansi));
    std::string text;
    for (const auto &line : script) text += line + "\n";
    testkit::write_file(dir / "script", text);
    pty = std::make_unique<ptytest::PtyConsole>(
        testkit::bin("door_terminal_probe"), Lines{"C:\\DOOR.CFG"},
        ptytest::PtyOptions{{"DOS_DRIVE_C=" + dir.path(), "DOS_DRIVE_D=" + dir.path(),
                             "DOOR_COM1=fd:" + std::to_string(door_end),
                             "DOOR_PROBE_SCRIPT=" + dir / "script"}});
    close(door_end);
    door_end = -1;
    for (std::string line; (line = pty->wait_line("")) != "DONE";) {
      ASSERT_FALSE(line.empty()) << "the door ended early";
      output.push_back(line);
    }
    read_caller(150);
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
    const ssize_t n = write(caller, "x", 1);
    EXPECT_EQ(n, 1);
    const int code = pty->wait_exit();
    read_caller(150);
    return code;
  }
};

TEST_F(TerminalOutput, LineFeedSendsLineFeedThenCarriageReturn) {
  start(true, {"puts ab\\ncd\\r\\n"});
  EXPECT_EQ(received, "ab\n\rcd\r\n\r");
  CallerScreen caller_screen;
  caller_screen.feed(received);
  EXPECT_EQ(caller_screen.text(1, 1, 2), "ab");
  EXPECT_EQ(caller_screen.text(2, 1, 2), "cd");
  EXPECT_EQ(pty->text(1, 1, 2), "ab");
  EXPECT_EQ(pty->text(2, 1, 2), "cd");
  EXPECT_EQ(pty->cursor_row(), 3);
  EXPECT_EQ(pty->cursor_column(), 1);
  EXPECT_EQ(finish(), 0);
}

TEST_F(TerminalOutput, ColourFourteenOnOneOnBothScreens) {
  start(true, {"color 14 1", "puts Hi"});
  EXPECT_EQ(received, "\x1b[0;1;33;44mHi");
  CallerScreen caller_screen;
  caller_screen.feed(received);
  const VTermScreenCell c = caller_screen.cell(1, 1);
  ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&c.fg));
  EXPECT_EQ(c.chars[0], 'H');
  EXPECT_EQ(c.fg.indexed.idx, 3);  // yellow, shown bright
  EXPECT_TRUE(c.attrs.bold);
  EXPECT_EQ(c.bg.indexed.idx, 4);  // blue
  const ptytest::Cell local = pty->cell(1, 1);
  const ptytest::Cell want = ptytest::expected_cell('H', 0x1E);
  EXPECT_EQ(local.ch, want.ch);
  EXPECT_EQ(local.fg, want.fg);
  EXPECT_EQ(local.bg, want.bg);
  // The exit routine resets the caller's colours.
  EXPECT_EQ(finish(), 0);
  EXPECT_EQ(received, "\x1b[0;1;33;44mHi\x1b[0;37;40m");
}

TEST_F(TerminalOutput, WithoutAnsiGotoSendsNothingAndClearSendsFormFeed) {
  start(false, {"puts ab", "goto 10 5", "color 14 1", "puts c", "clear", "puts d"});
  EXPECT_EQ(received, "abc\fd");
  EXPECT_EQ(pty->text(1, 1, 3), "d  ");  // the local window was cleared too
  EXPECT_EQ(pty->cell(1, 1).fg, ptytest::expected_cell('d', 0x07).fg);
  EXPECT_EQ(finish(), 0);
  EXPECT_EQ(received, "abc\fd");  // no colour reset without ANSI
}

TEST_F(TerminalOutput, WithAnsiGotoAndClear) {
  start(true, {"puts abc", "goto 10 5", "puts X", "clear", "goto 7 3", "puts Y"});
  EXPECT_EQ(received, "abc\x1b[5;10HX\x1b[2J\x1b[3;7HY");
  CallerScreen caller_screen;
  caller_screen.feed(received);
  EXPECT_EQ(caller_screen.text(3, 7, 1), "Y");
  EXPECT_EQ(caller_screen.text(5, 10, 1), " ");
  EXPECT_EQ(pty->text(3, 7, 1), "Y");
  EXPECT_EQ(pty->text(5, 10, 1), " ");
  EXPECT_EQ(pty->text(1, 1, 3), "   ");
  EXPECT_NE(pty->text(24, 1, 80).find("Gail Force"), std::string::npos);  // the status bar
  EXPECT_EQ(finish(), 0);
}

TEST_F(TerminalOutput, PrintfLongerThanTheWorkBufferIsSentWhole) {
  start(true, {"printf_long 3000"});
  EXPECT_EQ(output, Lines{"COUNT=3000"});
  EXPECT_EQ(received, std::string(3000, 'L'));
  EXPECT_EQ(finish(), 0);
}

TEST_F(TerminalOutput, StartUpSendsNothingToTheCaller) {
  start(true, {});
  EXPECT_EQ(received, "");
  EXPECT_NE(pty->text(24, 1, 80).find("Gail Force"), std::string::npos);
  EXPECT_EQ(pty->text(1, 1, 80), std::string(80, ' '));
  EXPECT_EQ(finish(), 0);
}

TEST_F(TerminalOutput, StartUpFailureLeavesTheCallerLineUntouched) {
  testkit::write_file(dir / "DOOR.CFG", "GAP\r\nD:\\NOWHERE\r\nBBS\r\nx\r\n0\r\n");
  ptytest::PtyConsole failing(
      testkit::bin("door_terminal_probe"), Lines{"C:\\DOOR.CFG"},
      ptytest::PtyOptions{{"DOS_DRIVE_C=" + dir.path(), "DOS_DRIVE_D=" + dir.path(),
                           "DOOR_COM1=fd:" + std::to_string(door_end)}});
  close(door_end);
  door_end = -1;
  EXPECT_EQ(failing.wait_exit(), 1);
  EXPECT_EQ(failing.text(1, 1, 39), "\u25A0 ERROR: D:\\NOWHERE\\DOOR.SYS not found!");
  read_caller(100);
  EXPECT_EQ(received, "");
}

}  // namespace
