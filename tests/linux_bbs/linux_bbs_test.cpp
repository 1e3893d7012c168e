// The ways a Linux BBS starts a native door, as docs/linux-bbs.md gives
// them, each with CAKEDAY on a sample TriBBS data directory: the caller is
// Debian's telnet client, or a UTF-8 terminal, in a tmux pane whose screen
// is read with capture-pane.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "testkit/testkit.h"

namespace {

// Quotes a word for the shell command tmux runs.
std::string quoted(const std::string &word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string joined(const std::vector<std::string> &words) {
  std::string out;
  for (const auto &w : words) out += (out.empty() ? "" : " ") + quoted(w);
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
    const std::string path = dir / "NODE1.CFG";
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
