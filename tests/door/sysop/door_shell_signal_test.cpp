// The BBS's SIGTERM or SIGHUP while the sysop is in the DOS shell (Alt+D) of
// a door: the shell and its jobs end, then the door ends through its exit
// routine with the console's modes back, within a few seconds. On the
// door's controlling terminal the shell has job control, so its jobs run in
// process groups of their own.
#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "testkit/door_probe_fixture.h"
#include "testkit/process_watch.h"

namespace ptytest {
namespace {

struct Case {
  const char *name;
  int sig;
  bool controlling;   // the console is the door's controlling terminal
  const char *shell;  // $SHELL
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

const Case CASES[] = {
    {"TermJobControl", SIGTERM, true, "/bin/sh"},
    {"HupJobControl", SIGHUP, true, "/bin/sh"},
    {"TermBashJobControl", SIGTERM, true, "/bin/bash"},
    {"TermNamedConsole", SIGTERM, false, "/bin/sh"},
    {"HupNamedConsole", SIGHUP, false, "/bin/sh"},
};

class ShellEnding : public DoorProbeTest, public ::testing::WithParamInterface<Case> {
 protected:
  bool console_shows(const std::string &text) {
    return door->wait_for([&] {
      for (int row = 1; row <= 25; ++row) {
        if (door->text(row, 1, 80).find(text) != std::string::npos) return true;
      }
      return false;
    });
  }

  // The probe door waiting for a key, and the sysop's Alt+D.
  void open_shell(bool controlling, const char *shell) {
    write_bbs({});
    PtyOptions options;
    options.controlling = controlling;
    options.env = {caller.env(),
                   "DOOR_PROBE_STEPS=getc|getc",
                   std::string("SHELL=") + shell,
                   "HOME=" + dir.path(),
                   "ENV=",
                   "BASH_ENV="};
    door = std::make_unique<PtyConsole>(testkit::bin("door_input_probe"),
                                        std::vector<std::string>{config_path()}, options);
    caller.release_door_end();
    ASSERT_FALSE(door->wait_line("READY ").empty()) << door->errors();
    door->type(
        "\x1b"
        "d");
    ASSERT_TRUE(console_shows("Type EXIT to return to the door.....")) << door->errors();
  }
};

TEST_P(ShellEnding, TheShellAndItsJobsEndThenTheDoor) {
  const Case &c = GetParam();
  ASSERT_NO_FATAL_FAILURE(open_shell(c.controlling, c.shell));
  // A job in the background and one in the foreground.
  door->type("sleep 1000 & sleep 999\r");
  std::vector<Process> seen;
  ASSERT_TRUE(door->wait_for([&] {
    seen = processes_below(door->pid());
    int sleeping = 0;
    for (const Process &p : seen) sleeping += p.name == "sleep";
    return sleeping == 2;
  })) << names(seen);
  const size_t before = caller.bytes().size();

  const auto signalled = std::chrono::steady_clock::now();
  door->signal(c.sig);
  EXPECT_EQ(door->wait_exit(), 0) << door->errors();
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(5));

  // The exit routine ran: the caller's colours reset, the console's modes back.
  caller.wait_closed();
  EXPECT_NE(caller.bytes().find(RESET_COLOUR, before), std::string::npos);
  const termios now = door->terminal_modes();
  EXPECT_EQ(now.c_lflag, door->initial_modes().c_lflag);
  EXPECT_EQ(now.c_iflag, door->initial_modes().c_iflag);
  EXPECT_EQ(now.c_oflag, door->initial_modes().c_oflag);

  std::vector<Process> left = still_there(seen);
  for (int i = 0; i < 200 && !left.empty(); ++i) {
    caller.pump(50);
    left = still_there(seen);
  }
  EXPECT_TRUE(left.empty()) << names(left) << " of " << names(seen);
}

// The interrupt key in the shell stops the shell's own job, and an interrupt
// sent to the door while the shell runs is ignored: neither ends the door.
TEST_F(ShellEnding, InterruptsDuringTheShellAreTheShellsNotTheDoors) {
  ASSERT_NO_FATAL_FAILURE(open_shell(true, "/bin/sh"));
  const auto sleeping = [&] {
    for (const Process &p : processes_below(door->pid())) {
      if (p.name == "sleep") return true;
    }
    return false;
  };
  door->type("sleep 999\r");
  ASSERT_TRUE(door->wait_for(sleeping));
  door->type("\x03");
  ASSERT_TRUE(door->wait_for([&] { return !sleeping(); }));
  door->signal(SIGINT);
  door->signal(SIGQUIT);
  door->type("echo $((6*7))\r");
  ASSERT_TRUE(console_shows("42"));
  door->type("exit\r");
  ASSERT_TRUE(door->wait_for([this] { return door->alt_screen(); }));
  caller.send("k");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=107");
  door->type("j");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=106");
  EXPECT_EQ(door->wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Shells, ShellEnding, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case> &i) { return i.param.name; });

}  // namespace
}  // namespace ptytest
