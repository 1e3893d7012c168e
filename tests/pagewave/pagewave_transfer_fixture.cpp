// The transfer dialogues and the caller's lrzsz shared by the transfer tests.
#include "pagewave_transfer_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "testkit/lrzsz_peer.h"

namespace pwtest {

// With a wrapper, its first element becomes the program that is run and the rest its leading
// arguments, followed by the door's program and config. {"/bin/sh", "-c", script} thus runs sh
// with -c, script, program, config, which makes the door's program $0 inside the script.
void Transfers::start(const std::string &path, const std::vector<std::string> &wrapper,
                      const std::vector<std::string> &env) {
  testkit::make_dirs(caller_dir());
  std::vector<std::string> door_env = env;
  // An empty path puts the door's own directory first, so a script placed there is found before
  // one of the same name further along.
  door_env.push_back(
      "PATH=" +
      (path.empty() ? door_file("") + ":" + SUITE_BIN_DIR + ":" + std::getenv("PATH") : path));
  std::vector<std::string> args(wrapper.begin() + (wrapper.empty() ? 0 : 1), wrapper.end());
  if (!wrapper.empty()) args.push_back(program);
  args.push_back(config);
  run = std::make_unique<DoorRun>(wrapper.empty() ? program : wrapper[0], args, door_env);
  ASSERT_TRUE(run->chat_logging_with_lines()) << run->console->errors();
}

// Failures are EXPECTs because gtest's ASSERT macros need a void function, and this one returns
// the directory.
std::string Transfers::path_of(const std::string &name,
                               const std::vector<std::string> &names) const {
  std::string bin = dir / name;
  testkit::make_dirs(bin);
  for (const std::string &host_name : names) {
    std::string host;
    for (const char *place : {"/usr/bin/", "/bin/"}) {
      // The first place that has the program wins, so /bin is tried only for what /usr/bin lacks.
      if (host.empty() && ::access((place + host_name).c_str(), X_OK) == 0)
        host = place + host_name;
    }
    EXPECT_FALSE(host.empty()) << host_name;
    EXPECT_EQ(::symlink(host.c_str(), (bin + "/" + host_name).c_str()), 0) << host_name;
  }
  return bin;
}

// The rows are searched one by one on each poll, so text that wraps onto a second row is not
// found.
bool Transfers::sysop_sees(const std::string &text) {
  return run->console->wait_for([&] {
    for (int row = 1; row <= 25; ++row) {
      if (run->sysop_row(row).find(text) != std::string::npos) return true;
    }
    return false;
  });
}

bool Transfers::dialogue(const char *hot_key, char direction, const std::string &name,
                         char protocol) {
  // Taken before the hot key, so that a prompt left from an earlier transfer cannot satisfy the
  // waits below.
  const size_t from = run->caller.bytes().size();
  run->sysop(hot_key);
  if (!caller_sees(from, ">bort? ")) return false;
  run->sysop(std::string(1, direction));
  // The hot key is ESC and a letter: "\x1bt" has 't' at index 1 and asks by direction, while
  // "\x1bz" asks "File name: " both ways.
  if (!caller_sees(from, direction == 'S' && hot_key[1] == 't' ? "Name of file to SEND: "
                         : hot_key[1] == 't'                   ? "Name of file to RECEIVE: "
                                                               : "File name: ")) {
    return false;
  }
  run->sysop(name + "\r");
  if (protocol != 0) {
    if (!caller_sees(from, "Protocol: <")) return false;
    run->sysop(std::string(1, protocol));
    return caller_sees(from, "Begin transfer now, press Ctrl+X to about transfer...");
  }
  return true;
}

void Transfers::wait_door_child() {
  const std::string pid = std::to_string(run->console->pid());
  for (int i = 0; i < 1000; ++i) {
    std::ifstream children("/proc/" + pid + "/task/" + pid + "/children");
    std::string first;
    // The list is empty until the door has a child, so reading one word from it is the whole test.
    if (children >> first) return;
    run->caller.pump(20);
  }
}

int Transfers::caller_runs(const std::vector<std::string> &argv) {
  wait_door_child();
  const int fd = run->caller.lend();
  const pid_t pid = lrzsz::start(argv, caller_dir(), fd, fd, dir / "caller.err");
  // The console is read meanwhile: the transfer program's messages go to
  // it, and a terminal nobody reads would hold the door up.
  int code = -1;
  // A child can be reaped only once, so its code is kept and later calls return at once. A normal
  // exit gives its status, a kill by signal 9 gives 128 + 9 = 137.
  const auto ended = [&] {
    if (code != -1) return true;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) return false;
    code = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    return true;
  };
  // The condition does the work: up to 12 waits in a row, ended early once the program is reaped.
  for (int i = 0; i < 12 && !run->console->wait_for(ended); ++i) {
  }
  if (code == -1) code = lrzsz::wait(pid, 1);
  run->caller.take_back();
  return code;
}

// The outcome is looked up once, without waiting, so it must reach the caller before the key
// prompt does.
void Transfers::back_to_chat(size_t from, const std::string &outcome) {
  ASSERT_TRUE(caller_sees(from, "Press any key to continue..."))
      << testkit::read_file(dir / "caller.err");
  EXPECT_NE(run->caller.bytes().find(outcome, from), std::string::npos);
  ASSERT_TRUE(sysop_sees("Press any key to continue..."));
  run->sysop(" ");
  ASSERT_TRUE(run->wait_chat());
  // The panes as they were, the unfinished lines included.
  EXPECT_TRUE(run->wait_both(2, 2, "sysop waits", "sysop waits")) << run->sysop_row(2);
  EXPECT_TRUE(run->wait_both(11, 2, "caller waits", "caller waits")) << run->sysop_row(11);
}

void Transfers::finish_chat() {
  run->sysop("\x1b");
  EXPECT_EQ(run->console->wait_exit(), 0);
  EXPECT_TRUE(lrzsz::processes_in(dir.path()).empty());
}

void Transfers::alt_z_both_ways(size_t size) {
  const std::string bytes = lrzsz::pattern(size);
  testkit::write_file(door_file("Gift File.bin"), bytes);
  size_t from = run->caller.bytes().size();
  ASSERT_TRUE(dialogue("\x1bz", 'S', door_file("Gift File.bin"), 0));
  EXPECT_EQ(caller_runs({"rz", "-b"}), 0) << testkit::read_file(dir / "caller.err");
  back_to_chat(from, "Transfer completed!");
  EXPECT_EQ(testkit::read_file(caller_dir() + "/Gift File.bin"), bytes);

  testkit::write_file(caller_dir() + "/upload.bin", bytes);
  // Moved past the first transfer, whose "Transfer completed!" would otherwise pass for the
  // second's.
  from = run->caller.bytes().size();
  ASSERT_TRUE(dialogue("\x1bz", 'R', door_file("Kept As.Bin"), 0));
  EXPECT_EQ(caller_runs({"sz", "-b", "upload.bin"}), 0) << testkit::read_file(dir / "caller.err");
  back_to_chat(from, "Transfer completed!");
  EXPECT_EQ(testkit::read_file(door_file("Kept As.Bin")), bytes);
  finish_chat();
  // Both records are sought as one string, which also proves their order and that nothing was
  // logged between them.
  EXPECT_NE(
      log().find(dos_text("\r\n\r\nSENT file [" + door_file("Gift File.bin") +
                          "]\r\n\r\n\r\nRECEIVED file [" + door_file("Kept As.Bin") + "]\r\n")),
      std::string::npos)
      << log();
}

}  // namespace pwtest
