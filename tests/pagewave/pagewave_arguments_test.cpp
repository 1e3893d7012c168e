// What process lists show of a running door: its command line as the BBS
// gave it, never rewritten (upper-cased) by the door's start-up.
#include <string>
#include <vector>

#include "pagewave_fixture.h"

namespace {

using pwtest::Pagewave;

TEST_F(Pagewave, TheCommandLineStaysAsGiven) {
  // The configuration in lower case: found all the same, shown as typed.
  std::string lower = config;
  lower.replace(lower.size() - std::string("CFG/PAGEWAVE.CFG").size(), std::string::npos,
                "cfg/pagewave.cfg");
  const std::vector<std::string> args = {lower, "/host:Night Owl"};
  pwtest::DoorRun run(program, args, {});
  ASSERT_TRUE(run.wait_chat()) << run.console->errors();
  std::string cmdline =
      testkit::read_file("/proc/" + std::to_string(run.console->pid()) + "/cmdline");
  std::string expected = program + '\0';
  for (const std::string &a : args) expected += a + '\0';
  EXPECT_EQ(cmdline, expected);
  run.sysop("\x1b");
  EXPECT_EQ(run.console->wait_exit(), 0);
}

}  // namespace
