// What the Linux BBS tests stand on: a tmux pane read with capture-pane (a
// real terminal for Debian's telnet client or a door), child processes, and
// a sample TriBBS data directory with the listener in front of a door.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace bbstest {

// Quotes a word for the shell command tmux runs; joins quoted words.
std::string quoted(const std::string &word);
std::string joined(const std::vector<std::string> &words);

// One tmux server of its own, one 80 x 25 pane running `command` in UTF-8.
class TmuxPane {
 public:
  TmuxPane(const testkit::TempDir &dir, const std::string &command,
           const std::string &name = "tmux");
  ~TmuxPane() { run("kill-server"); }
  TmuxPane(const TmuxPane &) = delete;
  TmuxPane &operator=(const TmuxPane &) = delete;

  std::string screen() const { return run("capture-pane -p -J"); }
  // The rows from the top, with their colours as escape sequences when
  // `styled`.
  std::vector<std::string> rows(bool styled = false) const;
  std::string row(int n) const;
  // Waits up to 30 seconds for `text` on the screen.
  bool wait_for(const std::string &text) const;
  void type(const std::string &keys) const { run("send-keys -l " + quoted(keys)); }
  // A key by its tmux name (Enter, Escape, C-h).
  void key(const std::string &name) const { run("send-keys " + name); }

 private:
  std::string run(const std::string &args) const;
  std::string socket_;
};

// A child process of the test, waited for at the end.
class Child {
 public:
  explicit Child(const std::vector<std::string> &argv);
  ~Child() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;
  // The exit code; -1 when the child is still running after 30 seconds.
  int wait_exit();

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

class LinuxBbs : public ::testing::Test {
 protected:
  testkit::TempDir dir;

  void SetUp() override;

  // The node's door configuration: the drop-file type and directory, then
  // the door's keywords.
  std::string write_node_config(const std::string &type, const std::string &keywords);
  // CAKEDAY's, pointing at the TriBBS data directory.
  std::string write_config(const std::string &type, const std::string &greeting);

  // Starts the listener in front of the door (`door`: program and arguments;
  // DOOR_CONSOLE=none unless `env` names a console); returns its port.
  std::string start_listener(std::unique_ptr<Child> *listener, const std::string &mode,
                             const std::vector<std::string> &env,
                             const std::vector<std::string> &door);

  // The sysop's console: another terminal, whose own program reads no keys;
  // its device name in `tty`.
  std::unique_ptr<TmuxPane> open_console(std::string *tty);
};

// PAGEWAVE linked into its program directory as a sysop installs it, with a
// node configuration of the header alone.
class LinuxBbsPagewave : public LinuxBbs {
 protected:
  std::string program;

  void SetUp() override;
  std::string page_log() const { return testkit::read_file(dir / "PAGEWAVE/PAGE.LOG"); }
  // The door's clock from 2026-03-07 09:05 at five times the speed: the
  // twenty alert cycles take seconds, and a page is logged on its day.
  static std::vector<std::string> fast_clock();
};

inline constexpr const char *ANYTIME = "/P:08:00,08:00";  // paging hours of the whole day

// The caller answers the page prompt; true once the reason is asked for.
bool answer_page(const TmuxPane &pane, const std::string &answer);

}  // namespace bbstest
