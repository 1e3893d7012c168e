// The ways a Linux BBS starts a native door, as docs/linux-bbs.md gives
// them, each with CAKEDAY on a sample TriBBS data directory: the caller is
// Debian's telnet client, or a UTF-8 terminal, in a tmux pane whose screen
// is read with capture-pane.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "testkit/testkit.h"

namespace {

// Quotes a word for the shell command tmux runs.
std::string quoted(const std::string &word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string joined(const std::vector<std::string> &words) {
  std::string out;
  for (const auto &w : words) {
    if (!out.empty()) out += ' ';
    out += quoted(w);
  }
  return out;
}

std::string output_of(const std::string &command) {
  std::string out;
  if (FILE *p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// One tmux server of its own, one 80 x 25 pane running `command` in UTF-8.
class TmuxPane {
 public:
  TmuxPane(const testkit::TempDir &dir, const std::string &command) {
    socket_ = dir / "tmux.sock";
    testkit::write_file(dir / "tmux.conf", "set -g remain-on-exit on\nset -g status off\n");
    run("-f " + quoted(dir / "tmux.conf") + " new-session -d -x 80 -y 25 " + quoted(command));
  }
  ~TmuxPane() { run("kill-server"); }
  TmuxPane(const TmuxPane &) = delete;
  TmuxPane &operator=(const TmuxPane &) = delete;

  std::string screen() const { return run("capture-pane -p -J"); }
  std::string row(int n) const {
    const std::string all = screen();
    size_t at = 0;
    for (int i = 1; i < n && at != std::string::npos; ++i) {
      at = all.find('\n', at);
      if (at != std::string::npos) ++at;
    }
    return at == std::string::npos ? "" : all.substr(at, all.find('\n', at) - at);
  }
  // Waits up to 30 seconds for `text` on the screen.
  bool wait_for(const std::string &text) const {
    for (int i = 0; i < 300; ++i) {
      if (screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  void type(const std::string &keys) const { run("send-keys -l " + quoted(keys)); }

 private:
  std::string run(const std::string &args) const {
    return output_of("LC_ALL=C.UTF-8 tmux -u -S " + quoted(socket_) + " " + args + " 2>&1");
  }
  std::string socket_;
};

// A child process of the test, waited for at the end.
class Child {
 public:
  explicit Child(const std::vector<std::string> &argv) {
    pid_ = fork();
    if (pid_ == 0) {
      std::vector<char *> args;
      for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
  }
  ~Child() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;
  // The exit code; -1 when the child is still running after 30 seconds.
  int wait_exit() {
    for (int i = 0; i < 3000 && status_ < 0; ++i) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

constexpr uint32_t USER_SIZE = 1024;
constexpr uint32_t BIRTHDAY_AT = 355;
constexpr uint32_t CAROL = 2;  // the sample's caller on node 1

class LinuxBbs : public ::testing::Test {
 protected:
  testkit::TempDir dir;

  void SetUp() override {
    const auto made = testkit::run("mkbbs", {"--nodes=2", "--users=4", dir.path()});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    // Carol's birthday is today, so the door greets her.
    char today[16];
    const std::time_t now = std::time(nullptr);
    std::strftime(today, sizeof today, "%m/%d/61", std::localtime(&now));
    std::string users = testkit::read_file(dir / "MWORK/USERS.DAT");
    users.replace((CAROL - 1) * USER_SIZE + BIRTHDAY_AT, 8, today);
    testkit::write_file(dir / "MWORK/USERS.DAT", users);
  }

  // The node's door configuration: the drop-file type and directory, then
  // CAKEDAY's keywords pointing at the TriBBS data directory.
  std::string write_config(const std::string &type, const std::string &greeting) {
    testkit::write_file(dir / "GREET.ANS", greeting);
    std::string path = dir / "NODE1.CFG";
    testkit::write_file(path, type + "\n" + dir / "LINE1" + "\nSample TriBBS\nSysop\n0\nNODE=1\n" +
                                  "NODE1MAINDIRECTORY=" + dir.path() +
                                  "\nCAKEDAYFILE=" + dir / "GREET.ANS" + "\n");
    return path;
  }

  // Starts the listener in front of the door; returns its port.
  std::string start_listener(std::unique_ptr<Child> *listener, const std::string &mode,
                             const std::vector<std::string> &env, const std::string &config) {
    std::vector<std::string> argv{testkit::bin("door_listener"), dir / "port", mode, dir / "LINE1",
                                  "/usr/bin/env"};
    argv.insert(argv.end(), env.begin(), env.end());
    argv.push_back("DOOR_CONSOLE=none");
    argv.push_back(testkit::bin("cakeday"));
    argv.push_back(config);
    *listener = std::make_unique<Child>(argv);
    for (int i = 0; i < 1000 && !testkit::file_exists(dir / "port"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string port = testkit::read_file(dir / "port");
    while (!port.empty() && port.back() == '\n') port.pop_back();
    return port;
  }
};

// A greeting with a 0xFF between two letters and the house's box.
const std::string GREETING =
    "\x1b[2J@X0FA\xff"
    "B Happy birthday, @FIRST@!\r\n\xc9\xcd\xcd\xbb\r\n";

TEST_F(LinuxBbs, Door32SysDoorWithTheInheritedTelnetSocket) {
  const std::string config = write_config("DOOR32", GREETING);
  std::unique_ptr<Child> listener;
  const std::string port = start_listener(&listener, "door32", {}, config);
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
      &listener, "stdio", {"DOOR_COM1=stdio", "DOOR_TELNET=server", "DOOR_CHARSET=utf8"}, config);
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
