// The ways a Linux BBS starts a native door, as docs/linux-bbs.md gives
// them, with CAKEDAY and PAGEWAVE on a sample TriBBS data directory: the
// caller is Debian's telnet client, or a UTF-8 terminal, in a tmux pane
// whose screen is read with capture-pane.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "linux_bbs_fixture.h"
#include "testkit/testkit.h"

namespace {

using bbstest::answer_page;
using bbstest::ANYTIME;
using bbstest::Child;
using bbstest::joined;
using bbstest::LinuxBbs;
using bbstest::LinuxBbsPagewave;
using bbstest::TmuxPane;

// A greeting with a 0xFF between two letters and the house's box.
const std::string GREETING =
    "\x1b[2J@X0FA\xff"
    "B Happy birthday, @FIRST@!\r\n\xc9\xcd\xcd\xbb\r\n";

TEST_F(LinuxBbs, Door32SysDoorWithTheInheritedTelnetSocket) {
  const std::string config = write_config("DOOR32", GREETING);
  std::unique_ptr<Child> listener;
  const std::string port =
      start_listener(&listener, "door32", {}, {testkit::bin("cakeday"), config});
  ASSERT_FALSE(port.empty());
  TmuxPane pane(dir, "telnet 127.0.0.1 " + port);
  ASSERT_TRUE(pane.wait_for("Press a key")) << pane.screen();
  const std::string screen = pane.screen();
  // The 0xFF came as one byte: the B after it was not taken as a command.
  EXPECT_NE(screen.find("B Happy birthday, Carol!"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("A B Happy"), std::string::npos) << "one glyph stands between A and B";
  // The BBS put the client in character mode: one key ends the door.
  pane.type("x");
  EXPECT_EQ(listener->wait_exit(), 0);
  EXPECT_TRUE(pane.wait_for("Connection closed by foreign host.")) << pane.screen();
}

TEST_F(LinuxBbs, RawSocketDoorSpeaksTelnetItselfToAUtf8Terminal) {
  const std::string config = write_config("TRIBBS", GREETING);
  std::unique_ptr<Child> listener;
  const std::string port = start_listener(
      &listener, "stdio", {"DOOR_COM1=stdio", "DOOR_TELNET=server", "DOOR_CHARSET=utf8"},
      {testkit::bin("cakeday"), config});
  ASSERT_FALSE(port.empty());
  TmuxPane pane(dir, "telnet 127.0.0.1 " + port);
  ASSERT_TRUE(pane.wait_for("Press a key")) << pane.screen();
  // The box in its glyphs, and the greeting from the top row: the clear
  // homed the cursor below telnet's own lines.
  EXPECT_NE(pane.screen().find("\u2554\u2550\u2550\u2557"), std::string::npos) << pane.screen();
  EXPECT_NE(pane.row(1).find("Happy birthday, Carol!"), std::string::npos) << pane.screen();
  // The door's negotiation put the client in character mode: a UTF-8 key
  // alone ends it.
  pane.type("\u00e9");
  EXPECT_EQ(listener->wait_exit(), 0);
}

TEST_F(LinuxBbs, StdioDoorInAUtf8Terminal) {
  const std::string config = write_config("TRIBBS", GREETING);
  const std::string command = joined({"/usr/bin/env", "DOOR_COM1=stdio", "DOOR_CHARSET=utf8",
                                      "DOOR_CONSOLE=none", testkit::bin("cakeday"), config}) +
                              "; echo exit=$?";
  TmuxPane pane(dir, command);
  ASSERT_TRUE(pane.wait_for("Press a key")) << pane.screen();
  EXPECT_NE(pane.screen().find("\u2554\u2550\u2550\u2557"), std::string::npos) << pane.screen();
  EXPECT_NE(pane.row(1).find("A\u00a0B Happy birthday, Carol!"), std::string::npos)
      << pane.screen();
  pane.type("q");
  EXPECT_TRUE(pane.wait_for("exit=0")) << pane.screen();
}

TEST_F(LinuxBbsPagewave, Door32SysPageThatNobodyAnswers) {
  const std::string config = write_node_config("DOOR32", "");
  std::unique_ptr<Child> listener;
  const std::string port =
      start_listener(&listener, "door32", fast_clock(), {program, config, ANYTIME});
  ASSERT_FALSE(port.empty());
  TmuxPane pane(dir, "telnet 127.0.0.1 " + port);
  // The pane's terminal answered the door's ANSI probe itself. Character
  // mode: one key answers; a backspace (Ctrl-H, as a BBS terminal program
  // sends it) edits; Enter arrives as one carriage return.
  ASSERT_TRUE(answer_page(pane, "Y")) << pane.screen();
  pane.type("I need helq");
  pane.key("C-h");
  pane.type("p");
  pane.key("Enter");
  ASSERT_TRUE(pane.wait_for("Returning you to Sample TriBBS")) << pane.screen();
  EXPECT_EQ(listener->wait_exit(), 0);
  EXPECT_TRUE(pane.wait_for("Connection closed by foreign host.")) << pane.screen();
  // The dialogue from the prompt's row on (telnet's own lines scroll away).
  const auto styled = pane.rows(true);
  const auto lines = pane.rows();
  const auto prompt = std::find(lines.begin(), lines.end(), "Page the sysop (Y/n)");
  ASSERT_NE(prompt, lines.end()) << pane.screen();
  ASSERT_GE(lines.end() - prompt, 8);
  ASSERT_EQ(styled.size(), lines.size());
  const auto at = static_cast<size_t>(prompt - lines.begin());
  EXPECT_NE(styled[at].find("\x1b[33mY\x1b[37m/\x1b[33mn\x1b[37m)"), std::string::npos)
      << "Y and n in yellow: " << styled[at];
  // The field in yellow on blue; the spinner put back where it started each
  // time, leaving twenty dots and nothing else.
  EXPECT_NE(styled[at + 1].find("\x1b[33m\x1b[44mI need help" + std::string(49, ' ')),
            std::string::npos)
      << styled[at + 1];
  const std::vector<std::string> expected{"Paging the sysop for you, Carol" + std::string(20, '.'),
                                          "", "Sorry, but the sysop isn't availible for chat.", "",
                                          "Returning you to Sample TriBBS"};
  EXPECT_EQ(std::vector<std::string>(prompt + 3, prompt + 8), expected) << pane.screen();
  EXPECT_TRUE(
      std::regex_match(page_log(), std::regex(R"(\*{50}\r\r\n)"
                                              R"(Carol Stone paged you at  9:0[5-9]am )"
                                              R"(on 03/07/2026\.\r\r\n)"
                                              R"(Reason for paging\.\.\.I need help\r\r\n)")))
      << page_log();
}

TEST_F(LinuxBbsPagewave, RawSocketPageAnsweredAtTheConsoleOpensTheChatInUtf8) {
  const std::string config = write_node_config("TRIBBS", "");
  std::string tty;
  const auto console_pane = open_console(&tty);
  ASSERT_FALSE(tty.empty());
  TmuxPane &console = *console_pane;
  std::unique_ptr<Child> listener;
  const std::string port = start_listener(
      &listener, "stdio",
      {"DOOR_COM1=stdio", "DOOR_TELNET=server", "DOOR_CHARSET=utf8", "DOOR_CONSOLE=" + tty},
      {program, config, ANYTIME});
  ASSERT_FALSE(port.empty());
  TmuxPane pane(dir, "telnet 127.0.0.1 " + port);
  ASSERT_TRUE(answer_page(pane, "y")) << pane.screen();
  pane.type("Chat?");
  pane.key("Enter");
  ASSERT_TRUE(pane.wait_for("Paging the sysop for you, Carol")) << pane.screen();
  console.type(" ");
  // The chat screen's frame in its box glyphs on the caller's terminal, as
  // on the sysop's.
  ASSERT_TRUE(pane.wait_for("Chat time")) << pane.screen();
  ASSERT_TRUE(console.wait_for("Chat time")) << console.screen();
  for (const TmuxPane *screen : {&pane, &console}) {
    EXPECT_EQ(screen->row(2), "\u2502" + std::string(78, ' ') + "\u2502") << screen->screen();
    EXPECT_EQ(screen->row(21).substr(0, 3), "\u2514") << screen->screen();
    EXPECT_NE(screen->row(20).find("\u2502 ESC ends chat Chat time"), std::string::npos)
        << screen->screen();
  }
  // The caller's keys in the caller's pane on both screens.
  pane.type("hello there");
  for (const TmuxPane *screen : {&pane, &console}) {
    EXPECT_TRUE(screen->wait_for("\u2502hello there ")) << screen->screen();
    EXPECT_EQ(screen->row(11).substr(0, 14), "\u2502hello there") << screen->screen();
  }
  console.key("Escape");
  EXPECT_TRUE(pane.wait_for("Returning you to Sample TriBBS")) << pane.screen();
  EXPECT_EQ(listener->wait_exit(), 0);
  EXPECT_FALSE(testkit::file_exists(dir / "PAGEWAVE/PAGE.LOG")) << "an answered page";
}

}  // namespace

namespace {

// The caller's side of a telnet transfer: its client hands the data between
// the socket and its own rz, taking IAC escapes out one way and putting them
// in the other, as a BBS terminal program does.
class TelnetPeer {
 public:
  // Bytes from the socket to rz: IAC IAC is 0xFF, commands are dropped.
  std::string decode(const char *bytes, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
      const auto b = static_cast<uint8_t>(bytes[i]);
      if (state_ == 2) {
        state_ = 0;
      } else if (state_ == 1) {
        state_ = b == 0xFF ? 0 : (b >= 251 ? 2 : 0);
        if (b == 0xFF) out += '\xff';
      } else if (b == 0xFF) {
        state_ = 1;
      } else {
        out += static_cast<char>(b);
      }
    }
    return out;
  }
  static std::string encode(const char *bytes, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
      out += bytes[i];
      if (bytes[i] == '\xff') out += '\xff';
    }
    return out;
  }

 private:
  int state_ = 0;
};

bool write_all(int fd, const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t r = write(fd, bytes.data() + done, bytes.size() - done);
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

TEST(LinuxBbsTransfer, ZmodemThroughTheTelnetRelayKeepsEveryByte) {
  testkit::TempDir dir;
  testkit::make_dirs(dir / "in");
  // Data full of what telnet changes: 0xFF runs, CR LF, CR NUL.
  std::string data;
  uint32_t seed = 12345;
  for (int i = 0; i < 48 * 1024; ++i) {
    seed = seed * 1103515245u + 12345u;
    const uint32_t r = seed >> 16;
    data += (r % 7 == 0) ? '\xff' : (r % 11 == 0) ? '\r' : static_cast<char>(r & 0xFF);
  }
  data += std::string("\r\n\r\0\xff\xff\xff", 7);
  testkit::write_file(dir / "DATA.BIN", data);

  int line[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
  const int door_end = fcntl(line[1], F_DUPFD, 10);  // inherited by the door
  close(line[1]);
  Child door({"/usr/bin/env", "DOOR_COM1=fd:" + std::to_string(door_end), "DOOR_TELNET=1",
              testkit::bin("line_relay_probe"), "/usr/bin/sz", "-q", "-b", dir / "DATA.BIN"});
  close(door_end);

  int to_rz[2];
  int from_rz[2];
  ASSERT_EQ(pipe2(to_rz, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(from_rz, O_CLOEXEC), 0);
  const pid_t rz = fork();
  if (rz == 0) {
    if (chdir((dir / "in").c_str()) != 0) _exit(126);
    dup2(to_rz[0], 0);
    dup2(from_rz[1], 1);
    execl("/usr/bin/rz", "rz", "-q", "-b", "-y", static_cast<char *>(nullptr));
    _exit(127);
  }
  close(to_rz[0]);
  close(from_rz[1]);

  TelnetPeer peer;
  bool rz_open = true;
  bool line_open = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (rz_open && std::chrono::steady_clock::now() < deadline) {
    pollfd fds[2] = {{line_open ? line[0] : -1, POLLIN, 0}, {from_rz[0], POLLIN, 0}};
    if (poll(fds, 2, 10) <= 0) continue;
    char buf[8192];
    if (fds[0].revents & (POLLIN | POLLHUP)) {
      const ssize_t n = read(line[0], buf, sizeof buf);
      if (n > 0) {
        write_all(to_rz[1], peer.decode(buf, static_cast<size_t>(n)));
      } else {
        line_open = false;  // the door is gone: rz sees the end of its input
        close(to_rz[1]);
        to_rz[1] = -1;
      }
    }
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      const ssize_t n = read(from_rz[0], buf, sizeof buf);
      if (n <= 0) {
        rz_open = false;
      } else {
        write_all(line[0], TelnetPeer::encode(buf, static_cast<size_t>(n)));
      }
    }
  }
  if (to_rz[1] >= 0) close(to_rz[1]);
  close(from_rz[0]);
  int st = 0;
  for (int i = 0; i < 1000 && waitpid(rz, &st, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (i == 999) {
      kill(rz, SIGKILL);  // a broken transfer leaves rz waiting for minutes
      waitpid(rz, &st, 0);
    }
  }
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
  shutdown(line[0], SHUT_RDWR);
  EXPECT_EQ(door.wait_exit(), 0);
  close(line[0]);
  ASSERT_TRUE(testkit::file_exists(dir / "in/DATA.BIN"));
  EXPECT_TRUE(testkit::read_file(dir / "in/DATA.BIN") == data) << "the file arrived changed";
}

}  // namespace

namespace {

// A pseudo-terminal standing for a serial caller: the door gets the far
// side (as a path or an inherited descriptor), the test reads the near one.
class SerialCaller {
 public:
  SerialCaller() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(master_);
    unlockpt(master_);
    path_ = ptsname(master_);
    far_ = open(path_.c_str(), O_RDWR | O_NOCTTY);  // inherited
  }
  ~SerialCaller() {
    if (far_ >= 0) close(far_);
    close(master_);
  }
  SerialCaller(const SerialCaller &) = delete;
  SerialCaller &operator=(const SerialCaller &) = delete;

  const std::string &path() const { return path_; }
  int far_fd() const { return far_; }
  void release_far() {
    close(far_);
    far_ = -1;
  }
  // Reads until `text` arrived; false after 30 seconds. (While no one holds
  // the far side open the near one reports a hang-up at once, so the wait is
  // measured by the clock, not by polls.)
  bool wait_for(const std::string &text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (got_.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{master_, POLLIN, 0};
      char buf[4096];
      const ssize_t n = poll(&p, 1, 10) > 0 ? read(master_, buf, sizeof buf) : 0;
      if (n > 0) {
        got_.append(buf, static_cast<size_t>(n));
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    return got_.find(text) != std::string::npos;
  }
  void send(const std::string &bytes) { write_all(master_, bytes); }
  speed_t speed() const {
    termios t{};
    tcgetattr(master_, &t);
    return cfgetospeed(&t);
  }

 private:
  int master_ = -1;
  int far_ = -1;
  std::string path_;
  std::string got_;
};

TEST_F(LinuxBbs, Door32SysEveryCommTypeStartsTheDoor) {
  const std::string config = write_config("DOOR32", GREETING);
  for (const char *type : {"0", "1", "2"}) {
    SCOPED_TRACE(std::string("comm type ") + type);
    SerialCaller serial;
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    fcntl(pair[0], F_SETFD, FD_CLOEXEC);
    const std::string handle =
        std::string(type) == "1" ? std::to_string(serial.far_fd()) : std::to_string(pair[1]);
    testkit::write_file(dir / "LINE1/DOOR32.SYS", std::string(type) + "\r\n" + handle +
                                                      "\r\n38400\r\nLinux BBS\r\n2\r\nCarol "
                                                      "Stone\r\nCarol\r\n20\r\n55\r\n1\r\n1\r\n");
    // A local logon is served at the sysop's console, here the terminal.
    const std::string console = std::string(type) == "0" ? serial.path() : "none";
    Child door({"/usr/bin/env", "DOOR_CONSOLE=" + console, testkit::bin("cakeday"), config});
    close(pair[1]);
    serial.release_far();
    if (std::string(type) == "0") {
      ASSERT_TRUE(serial.wait_for("Press a key"));
      serial.send("x");
      EXPECT_EQ(door.wait_exit(), 0);
      char probe = 0;
      EXPECT_EQ(recv(pair[0], &probe, 1, MSG_DONTWAIT), 0) << "nothing on the socket";
    } else if (std::string(type) == "1") {
      ASSERT_TRUE(serial.wait_for("Press a key"));
      serial.send("x");
      EXPECT_EQ(door.wait_exit(), 0);
    } else {
      std::string got;
      char buf[4096];
      for (int i = 0; i < 300 && got.find("Press a key") == std::string::npos; ++i) {
        pollfd p{pair[0], POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
          const ssize_t n = read(pair[0], buf, sizeof buf);
          if (n > 0) got.append(buf, static_cast<size_t>(n));
        }
      }
      ASSERT_NE(got.find("Press a key"), std::string::npos);
      EXPECT_NE(got.find("A\xff\xff"
                         "B Happy"),
                std::string::npos)
          << "0xFF doubled on telnet";
      write_all(pair[0], std::string("\xff\xfd\x01x", 4));
      EXPECT_EQ(door.wait_exit(), 0);
    }
    close(pair[0]);
  }
}

TEST_F(LinuxBbs, CallinfoCodesSixAndSevenReachTheSerialCallerAtTheirSpeed) {
  const std::string config = write_config("WC", GREETING);
  const std::string drop = testkit::read_file(dir / "LINE1/CALLINFO.BBS");
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = drop.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(drop.substr(at, end - at));
  }
  ASSERT_GE(lines.size(), 35u);
  const std::pair<const char *, speed_t> cases[] = {{"6", B38400}, {"7", B57600}};
  for (const auto &[code, speed] : cases) {
    SCOPED_TRACE(std::string("speed code ") + code);
    lines[1] = code;
    lines[28] = "COM1";
    lines[30] = "57600";
    std::string text;
    for (const auto &l : lines) text += l + "\r\n";
    testkit::write_file(dir / "LINE1/CALLINFO.BBS", text);
    SerialCaller serial;  // its far side stays open, so the line has no gap
    Child door({"/usr/bin/env", "DOOR_CONSOLE=none", "DOOR_COM1=" + serial.path(),
                testkit::bin("cakeday"), config});
    ASSERT_TRUE(serial.wait_for("Press a key"));
    EXPECT_EQ(serial.speed(), speed);
    serial.send("x");
    EXPECT_EQ(door.wait_exit(), 0);
  }
}

}  // namespace
