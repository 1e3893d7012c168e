// Two doors of one node: the second finds the node's socket held by the
// first (a door that never ended), says so, and doorconsole names the choice
// instead of picking one of them.
#include <string>
#include <vector>

#include "testkit/door_probe_fixture.h"

namespace ptytest {
namespace {

class ConsoleNodeTest : public DoorProbeTest {
 protected:
  testkit::TempDir runtime;  // the sysop's XDG_RUNTIME_DIR

  std::string socket_dir() const { return runtime / "door-console"; }
  std::vector<std::string> env() const {
    return {"XDG_RUNTIME_DIR=" + runtime.path(), "DOOR_CONSOLE=socket"};
  }

  testkit::RunResult doorconsole(const std::vector<std::string> &args) const {
    testkit::RunOptions options;
    options.env = env();
    return testkit::run("doorconsole", args, options);
  }
};

TEST_F(ConsoleNodeTest, ASecondDoorOfTheNodeIsReportedAndAttachNamesTheChoice) {
  write_bbs(DoorCaller{});
  start("getc", {}, "", "", true, env());
  const int first = pid;
  const std::string held = socket_dir() + "/node1.sock";
  ASSERT_TRUE(door->wait_for([&] { return testkit::file_exists(held); })) << door->errors();

  // The next caller's door on the same node, the first still running.
  CallerLine caller2;
  PtyOptions options;
  options.env = env();
  options.env.push_back(caller2.env());
  options.env.emplace_back("DOOR_PROBE_STEPS=getc");
  PtyConsole second(testkit::bin("door_input_probe"), {config_path()}, options);
  caller2.release_door_end();
  const std::string ready = second.wait_line("READY ");
  ASSERT_FALSE(ready.empty()) << second.errors();
  const int second_pid = std::atoi(ready.c_str() + ready.find(' ', 6) + 1);
  const std::string own = socket_dir() + "/pid" + std::to_string(second_pid) + ".sock";
  ASSERT_TRUE(testkit::file_exists(own));

  // Its log line says so once.
  const std::string told = "DOOR_CONSOLE: node 1: " + held +
                           " is held by another running door (pid " + std::to_string(first) + ")";
  ASSERT_TRUE(second.wait_for([&] { return second.errors().find(told) != std::string::npos; }))
      << second.errors();
  EXPECT_EQ(second.errors().find(told), second.errors().rfind(told));

  const std::string choice = "node 1 is served by 2 running doors:\n  pid " +
                             std::to_string(first) + " at " + held + "\n  pid " +
                             std::to_string(second_pid) + " at " + own +
                             "\nname one: doorconsole attach pid:PID, or the socket's path\n";
  const testkit::RunResult list = doorconsole({"list"});
  EXPECT_EQ(list.exit_code, 0);
  EXPECT_NE(list.out.find(choice), std::string::npos) << list.out;

  const testkit::RunResult attach = doorconsole({"attach", "1"});
  EXPECT_EQ(attach.exit_code, 1);
  EXPECT_EQ(attach.err, "doorconsole: " + choice) << attach.err;

  // Picked by pid, the second door's console, which tells its first console too.
  PtyOptions sysop_options;
  sysop_options.env = env();
  sysop_options.controlling = true;
  sysop_options.stdin_is_pty = true;
  PtyConsole sysop(testkit::bin("doorconsole"), {"attach", "pid:" + std::to_string(second_pid)},
                   sysop_options);
  ASSERT_TRUE(sysop.wait_screen(24, 2, "Carol Stone")) << sysop.errors();
  sysop.type("\x1d");
  EXPECT_EQ(sysop.wait_exit(), 0);
  EXPECT_NE(
      sysop.errors().find("is held by another running door (pid " + std::to_string(first) + ")"),
      std::string::npos)
      << sysop.errors();

  second.signal(SIGTERM);
  EXPECT_EQ(second.wait_exit(), 0);
  EXPECT_FALSE(testkit::file_exists(own));
}

}  // namespace
}  // namespace ptytest
