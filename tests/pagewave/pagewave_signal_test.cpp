// The BBS ends the pager (SIGTERM, SIGHUP) while the sysop is in the DOS
// shell of the chat or while a transfer runs with the caller not answering:
// the child and everything below it end (the shell's jobs, lrzsz under
// TTPROT.EXE, the relay of a UTF-8 line), then the door ends through its
// exit routine with the console's modes back, within a few seconds.
#include <termios.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "pagewave_fixture.h"
#include "testkit/process_watch.h"

namespace {

using ptytest::names;
using ptytest::Process;
using ptytest::processes_below;
using ptytest::still_there;

// What the sysop has running when the signal comes.
enum class Child { shell, ttprot, batch };

struct Case {
  const char *name;
  Child child;
  int sig;
  bool utf8;  // the caller's line has a codec: the transfer goes through the relay
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

const Case CASES[] = {
    {"ShellTerm", Child::shell, SIGTERM, false},        // ignored by an interactive shell
    {"ShellHup", Child::shell, SIGHUP, false},          // ends the shell and its jobs
    {"TtprotTerm", Child::ttprot, SIGTERM, false},      // passed on by the driver to sz
    {"TtprotHup", Child::ttprot, SIGHUP, false},        // the same
    {"TtprotRelayTerm", Child::ttprot, SIGTERM, true},  // and the relay stopped
    {"BatchTerm", Child::batch, SIGTERM, false},        // SEND.BAT's sz, the child itself
};

// The colour reset of the library's exit routine.
constexpr const char *RESET_COLOUR = "\x1b[0;37;40m";

class Ending : public pwtest::Pagewave, public ::testing::WithParamInterface<Case> {
 protected:
  std::unique_ptr<pwtest::DoorRun> run;

  void start_chat(bool utf8) {
    std::vector<std::string> env = {
        "PATH=" + door_file("") + ":" + SUITE_BIN_DIR + ":" + std::getenv("PATH"), "SHELL=/bin/sh",
        "HOME=" + dir.path()};
    if (utf8) env.emplace_back("DOOR_CHARSET=utf8");
    run = std::make_unique<pwtest::DoorRun>(program, std::vector<std::string>{config}, env);
    ASSERT_TRUE(run->wait_chat()) << run->console->errors();
  }

  bool console_shows(const std::string &text) {
    return run->console->wait_for([&] {
      for (int row = 1; row <= 25; ++row) {
        if (run->sysop_row(row).find(text) != std::string::npos) return true;
      }
      return false;
    });
  }

  // Until `count` processes named `name` run below the door.
  bool running_below(const std::string &name, size_t count) {
    return run->console->wait_for([&] {
      size_t found = 0;
      for (const Process &p : processes_below(run->console->pid())) found += p.name == name;
      return found >= count;
    });
  }

  // A Zmodem send through TTPROT.EXE (Alt+T) or SEND.BAT (Alt+Z), until sz
  // offers the file and waits for a receiver that never answers (its own
  // timeout is half a minute).
  void start_send(bool ttprot) {
    testkit::write_file(door_file("gift.bin"), std::string(64 * 1024, 'x'));
    run->sysop(ttprot ? "\x1bt" : "\x1bz");
    ASSERT_TRUE(run->caller.wait_for(">bort? "));
    run->sysop("S");
    ASSERT_TRUE(run->caller.wait_for(ttprot ? "Name of file to SEND: " : "File name: "));
    run->sysop(door_file("gift.bin") + "\r");
    if (ttprot) {
      ASSERT_TRUE(run->caller.wait_for("Protocol: <"));
      run->sysop("Z");
    }
    ASSERT_TRUE(running_below("sz", 1)) << run->console->errors();
  }
};

TEST_P(Ending, TheChildAndEverythingBelowItEndThenTheDoor) {
  const Case &c = GetParam();
  ASSERT_NO_FATAL_FAILURE(start_chat(c.utf8));
  if (c.child == Child::shell) {
    run->sysop(
        "\x1b"
        "d");
    ASSERT_TRUE(console_shows("Type EXIT to return to PAGEWAVE")) << run->console->errors();
    // A job in the background and one in the foreground.
    run->sysop("sleep 1000 & sleep 999\r");
    ASSERT_TRUE(running_below("sleep", 2));
  } else {
    ASSERT_NO_FATAL_FAILURE(start_send(c.child == Child::ttprot));
  }
  // The relay is a process of the door's own, under the door's name.
  if (c.utf8) {
    ASSERT_TRUE(running_below("pagewave", 1));
  }
  const std::vector<Process> seen = processes_below(run->console->pid());
  const size_t before = run->caller.bytes().size();

  const auto signalled = std::chrono::steady_clock::now();
  run->console->signal(c.sig);
  EXPECT_EQ(run->console->wait_exit(), 0) << run->console->errors();
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(5));

  // The exit routine ran: the caller's colours reset, the console's modes back.
  run->caller.wait_closed();
  EXPECT_NE(run->caller.bytes().find(RESET_COLOUR, before), std::string::npos);
  const termios now = run->console->terminal_modes();
  const termios &was = run->console->initial_modes();
  EXPECT_EQ(now.c_lflag, was.c_lflag);
  EXPECT_EQ(now.c_iflag, was.c_iflag);
  EXPECT_EQ(now.c_oflag, was.c_oflag);

  // Nothing the door started is left, nor anything in their groups.
  std::vector<Process> left = still_there(seen);
  for (int i = 0; i < 200 && !left.empty(); ++i) {
    run->caller.pump(50);
    left = still_there(seen);
  }
  EXPECT_TRUE(left.empty()) << names(left) << " of " << names(seen);
}

// An interrupt (the console's Ctrl+C while the transfer has the terminal)
// is the transfer's: it is cancelled and the chat goes on.
TEST_F(Ending, AnInterruptDuringATransferCancelsItAndTheChatGoesOn) {
  ASSERT_NO_FATAL_FAILURE(start_chat(false));
  ASSERT_NO_FATAL_FAILURE(start_send(true));
  const std::vector<Process> seen = processes_below(run->console->pid());
  run->console->signal(SIGINT);
  ASSERT_TRUE(run->caller.wait_for("Press any key to continue..."));
  EXPECT_TRUE(still_there(seen).empty()) << names(still_there(seen));
  run->sysop(" ");
  ASSERT_TRUE(run->wait_chat());
  run->sysop("\x1b");
  EXPECT_EQ(run->console->wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Children, Ending, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case> &i) { return i.param.name; });

}  // namespace
