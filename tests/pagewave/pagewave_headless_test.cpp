// PAGEWAVE headless with its console on a socket and the sysop detached: a
// caller who hangs up while the door waits on the sysop (a transfer prompt,
// the help window, the colour picker, the shell) ends the door, as a lost
// carrier does anywhere else, and its socket goes with it.
#include <memory>
#include <string>
#include <vector>

#include "pagewave_fixture.h"
#include "testkit/process_watch.h"

namespace {

using ptytest::Process;

constexpr const char *ANYTIME = "/P:08:00,08:00";

struct Case {
  const char *name;
  const char *keys;   // typed at the attached console in the chat
  const char *shows;  // on the console once the door waits on the sysop
  bool shell;
};

const Case CASES[] = {
    {"TransferPrompt", "\x1bt", "Type of Transfer", false},
    {"HelpWindow", "\x1bOP", "Change the sysop and/or", false},
    {"ColourPicker",
     "\x1b"
     "c",
     "Hit ESCAPE to return to chat mode", false},
    {"Shell",
     "\x1b"
     "d",
     "Type EXIT to return to PAGEWAVE", true},
};

class Headless : public pwtest::Pagewave, public ::testing::WithParamInterface<Case> {
 protected:
  testkit::TempDir runtime;
  std::vector<std::string> console_env() const {
    return {"XDG_RUNTIME_DIR=" + runtime.path(), "DOOR_CONSOLE=socket", "SHELL=/bin/sh",
            "HOME=" + dir.path()};
  }
  std::string node_socket() const { return runtime.path() + "/door-console/node1.sock"; }
};

bool shows(ptytest::PtyConsole &console, const std::string &text) {
  return console.wait_for([&] {
    for (int row = 1; row <= 25; ++row) {
      if (console.text(row, 1, 80).find(text) != std::string::npos) return true;
    }
    return false;
  });
}

TEST_P(Headless, AHangUpWhileTheDoorWaitsOnADetachedSysopEndsTheDoor) {
  const Case &c = GetParam();
  pwtest::DoorRun run(program, {config, ANYTIME}, console_env());
  ASSERT_TRUE(run.caller.wait_for("Page the sysop (")) << run.console->errors();
  run.caller.send("Y");
  ASSERT_TRUE(run.caller.wait_for("Reason for paging? "));
  run.caller.send("files\r");
  ASSERT_TRUE(run.caller.wait_for("Paging the sysop for you, "));

  ptytest::PtyOptions options;
  options.env = console_env();
  options.controlling = true;
  options.stdin_is_pty = true;
  ptytest::PtyConsole sysop(testkit::bin("doorconsole"), {"attach", "1"}, options);
  ASSERT_TRUE(shows(sysop, "Paging the sysop for you, Carol")) << sysop.errors();
  sysop.type("x");
  ASSERT_TRUE(sysop.wait_screen(20, 17, "Chat time"));
  sysop.type(c.keys);
  ASSERT_TRUE(shows(sysop, c.shows)) << sysop.errors();
  std::vector<Process> below;
  if (c.shell) {
    sysop.type("sleep 999\r");
    ASSERT_TRUE(sysop.wait_for([&] {
      below = ptytest::processes_below(run.console->pid());
      for (const Process &p : below) {
        if (p.name == "sleep") return true;
      }
      return false;
    }));
  }
  sysop.type("\x1d");  // Ctrl+]: detached, the door goes on waiting
  EXPECT_EQ(sysop.wait_exit(), 0);
  ASSERT_TRUE(testkit::file_exists(node_socket()));

  run.caller.hang_up();
  // Within wait_exit's 10 seconds, else it is killed and gives 137.
  EXPECT_EQ(run.console->wait_exit(), 0) << run.console->errors();
  EXPECT_FALSE(testkit::file_exists(node_socket()));
  if (c.shell) {
    EXPECT_TRUE(ptytest::still_there(below).empty()) << ptytest::names(ptytest::still_there(below));
  }
}

INSTANTIATE_TEST_SUITE_P(Waits, Headless, ::testing::ValuesIn(CASES),
                         [](const auto &param) { return std::string(param.param.name); });

}  // namespace
