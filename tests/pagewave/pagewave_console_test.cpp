// PAGEWAVE run headless with its console on a socket: the page reaches
// doorconsole watch and the sysop's notify program, and the sysop answers
// it from an attached doorconsole.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "pagewave_fixture.h"

namespace {

using pwtest::DoorRun;
using pwtest::Pagewave;

// Follows one page from the caller's request to the sysop's answer. The door runs with its console
// on a socket, one doorconsole watches from before the page is made and a second attaches while it
// is ringing; a shared temporary XDG_RUNTIME_DIR lets them meet. A generated script records what
// the door passes to its notify program. Leaving the chat has to end both the door and the
// attached console.
constexpr const char *ANYTIME = "/P:08:00,08:00";

TEST_F(Pagewave, APageReachesDoorconsoleAndIsAnsweredFromAnAttachedOne) {
  testkit::TempDir runtime;
  const std::string notifier = dir / "notify.sh";
  const std::string args_file = dir / "notify.args";
  // The script writes to a temporary name and then renames it, so the file is complete as soon as
  // it exists, which is all the test waits for.
  testkit::write_file(notifier, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > " + args_file +
                                    ".tmp\nmv " + args_file + ".tmp " + args_file + "\n");
  chmod(notifier.c_str(), 0755);
  const std::vector<std::string> console_env = {"XDG_RUNTIME_DIR=" + runtime.path(),
                                                "DOOR_CONSOLE=socket"};
  ptytest::PtyOptions watch_options;
  watch_options.env = console_env;
  ptytest::PtyConsole watch(testkit::bin("doorconsole"), {"watch", "--bell"}, watch_options);

  std::vector<std::string> env = console_env;
  env.push_back("DOOR_PAGE_NOTIFY=" + notifier);
  DoorRun run(program, {config, ANYTIME}, env);
  ASSERT_TRUE(run.caller.wait_for("Page the sysop (")) << run.console->errors();
  run.caller.send("Y");
  ASSERT_TRUE(run.caller.wait_for("Reason for paging? "));
  // Quotes, a command substitution and backticks: if a shell evaluated this text, PWNED would be
  // created.
  const std::string reason = "O'Hara \"now\"; $(touch PWNED) `id`";
  run.caller.send(reason + "\r");
  ASSERT_TRUE(run.caller.wait_for("Paging the sysop for you, "));

  const std::string line = watch.wait_line("");
  EXPECT_NE(line.find("node 1: page from Carol Stone: " + reason + "\a"), std::string::npos)
      << line;
  for (int i = 0; i < 500 && !testkit::file_exists(args_file); ++i) run.caller.pump(20);
  // The argument count comes first: 3 shows that the reason, blanks and quotes included, stayed
  // one argument.
  EXPECT_EQ(testkit::read_file(args_file), "3\n1\nCarol Stone\n" + reason + "\n");
  EXPECT_FALSE(testkit::file_exists(dir / "PWNED"));

  ptytest::PtyOptions sysop_options;
  sysop_options.env = console_env;
  sysop_options.controlling = true;
  sysop_options.stdin_is_pty = true;
  ptytest::PtyConsole sysop(testkit::bin("doorconsole"), {"attach", "1"}, sysop_options);
  ASSERT_TRUE(sysop.wait_for([&] {
    for (int row = 1; row <= 23; ++row) {
      if (sysop.text(row, 1, 80).find("Paging the sysop for you, Carol") != std::string::npos) {
        return true;
      }
    }
    return false;
  })) << sysop.errors();
  sysop.type("x");
  ASSERT_TRUE(run.wait_caller_screen(20, 17, "Chat time"));
  ASSERT_TRUE(sysop.wait_screen(20, 17, "Chat time"));
  sysop.type("\x1b");
  EXPECT_EQ(run.console->wait_exit(), 0);
  EXPECT_EQ(sysop.wait_exit(), 0);
  EXPECT_FALSE(testkit::file_exists(door_file("PAGE.LOG")));
  watch.signal(SIGTERM);
  watch.wait_exit();
}

}  // namespace
