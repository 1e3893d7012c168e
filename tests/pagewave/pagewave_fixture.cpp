// The sample BBS and door runs shared by the PAGEWAVE tests.
#include "pagewave_fixture.h"

#include <unistd.h>

#include <chrono>
#include <thread>

namespace pwtest {

// Sets up the sample BBS, starts the door between a caller's line and a sysop's console, and polls
// both screens for expected text. SetUp() has to run first, since it fills in the program and
// configuration paths that a DoorRun is given. The waits return false when their turns run out
// instead of failing the test, so the caller decides what that means. The caller's side is pumped
// in a loop here, while the sysop's relies on the console's own wait.
std::vector<std::string> faketime(const std::string &date, int speed) {
  std::string value = "@" + date;
  if (speed != 1) value += " x" + std::to_string(speed);
  // AddressSanitizer insists on being the first library loaded and would stop the program because
  // of the preloaded one; this turns that check off.
  return {std::string("LD_PRELOAD=") + FAKETIME_LIBRARY, "FAKETIME=" + value,
          "ASAN_OPTIONS=verify_asan_link_order=0"};
}

void Pagewave::SetUp() {
  const auto made =
      testkit::run("mkbbs", {"--now=2026-03-07T09:00", "--nodes=2", "--users=4", dir.path()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  program = dir / "PAGEWAVE/pagewave";
  ASSERT_EQ(::symlink(testkit::bin("pagewave").c_str(), program.c_str()), 0);
  config = dir / "CFG/PAGEWAVE.CFG";
}

std::string Pagewave::door_file(const std::string &name) const {
  return dir / ("PAGEWAVE/" + name);
}

testkit::RunResult Pagewave::run_plain(const std::vector<std::string> &args) {
  testkit::RunOptions o;
  o.env.push_back("DOOR_CONSOLE=none");
  return testkit::run(program, args, o);
}

DoorRun::DoorRun(const std::string &program, const std::vector<std::string> &args,
                 const std::vector<std::string> &env, bool answer) {
  ptytest::PtyOptions o;
  o.env = env;
  o.env.push_back(caller.env());
  console = std::make_unique<ptytest::PtyConsole>(program, args, o);
  // Released only after the door has started with it. A copy kept open here would hide the door's
  // closing of the line.
  caller.release_door_end();
  if (answer) answer_ansi();
}

void DoorRun::answer_ansi() {
  if (caller.wait_for("\x1b[6n")) caller.send("\x1b[1;1R");
}

bool DoorRun::wait_caller_screen(int row, int column, const std::string &text) {
  for (int i = 0; i < 500; ++i) {
    if (caller.text(row, column, static_cast<int>(text.size())) == text) return true;
    caller.pump(20);
  }
  return false;
}

bool DoorRun::wait_sysop(int row, int column, const std::string &text) {
  int cells = 0;
  // UTF-8 continuation bytes (10xxxxxx) take no cell of their own: the Logging tab with its two
  // edges is 13 bytes but 9 cells.
  for (const char c : text) cells += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return console->wait_for([&] { return console->text(row, column, cells) == text; });
}

bool DoorRun::wait_both(int row, int column, const std::string &caller_text,
                        const std::string &sysop_text) {
  return wait_caller_screen(row, column, caller_text) && wait_sysop(row, column, sysop_text);
}

bool DoorRun::wait_chat() {
  // The status row of the shipped screen and the sysop's title tab.
  return wait_caller_screen(20, 17, "Chat time") && wait_sysop(20, 17, "Chat time");
}

bool DoorRun::chat_logging_with_lines() {
  if (!wait_chat()) return false;
  sysop("\x1bl");
  if (!wait_sysop(1, 72, "Logging")) return false;
  sysop("sysop waits");
  caller.send("caller waits");
  return wait_both(11, 2, "caller waits", "caller waits") &&
         wait_both(2, 2, "sysop waits", "sysop waits");
}

bool DoorRun::wait_caller_bytes(size_t from, const std::string &text) {
  for (int i = 0; i < 1000; ++i) {
    if (caller.bytes().find(text, from) != std::string::npos) return true;
    caller.pump(20);
  }
  return false;
}

std::string dos_text(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace pwtest
