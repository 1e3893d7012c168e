// Every signal that asks the pager to end, during a chat with the log on:
// the BBS's SIGTERM and SIGHUP, an interrupt or quit sent to the door, the
// timer and user signals. Each ends it as the BBS's own do: CHAT.LOG keeps
// the finished lines and gets the unfinished ones and its closing record,
// the caller's line is handed back and closed, the console's modes are
// put back, and the exit code is 0.
#include <termios.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "pagewave_fixture.h"

namespace {

using pwtest::AT_NINE;
using pwtest::CLOSED;
using pwtest::DoorRun;
using pwtest::dos_text;
using pwtest::OPENED;
using testkit::read_file;

// The colour reset of the library's exit routine.
constexpr const char *RESET_COLOUR = "\x1b[0;37;40m";

struct Ending {
  const char *name;
  int sig;
};

class SignalLog : public pwtest::Pagewave, public ::testing::WithParamInterface<Ending> {};

TEST_P(SignalLog, TheTranscriptKeepsItsLinesAndItsClosingRecord) {
  DoorRun run(program, {config}, pwtest::faketime(AT_NINE));
  ASSERT_TRUE(run.chat_logging_with_lines()) << run.console->errors();
  run.caller.send(" done\r");
  const std::string chat_log = door_file("CHAT.LOG");
  const std::string finished = OPENED + "\r\n[Carol Stone] caller waits done";
  ASSERT_TRUE(run.console->wait_for([&] { return read_file(chat_log) == dos_text(finished); }))
      << read_file(chat_log);
  const size_t before = run.caller.bytes().size();

  run.console->signal(GetParam().sig);
  EXPECT_EQ(run.console->wait_exit(), 0) << run.console->errors();
  EXPECT_EQ(read_file(chat_log), dos_text(finished + "\r\n[Sysop] sysop waits" + CLOSED));
  run.caller.wait_closed();
  EXPECT_NE(run.caller.bytes().find(RESET_COLOUR, before), std::string::npos);
  const termios now = run.console->terminal_modes();
  const termios &was = run.console->initial_modes();
  EXPECT_EQ(now.c_lflag, was.c_lflag);
  EXPECT_EQ(now.c_iflag, was.c_iflag);
  EXPECT_FALSE(run.console->alt_screen());
}

const Ending ENDINGS[] = {
    {"SIGINT", SIGINT},   {"SIGQUIT", SIGQUIT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP},
    {"SIGALRM", SIGALRM}, {"SIGUSR1", SIGUSR1}, {"SIGUSR2", SIGUSR2},
};

INSTANTIATE_TEST_SUITE_P(Signals, SignalLog, ::testing::ValuesIn(ENDINGS),
                         [](const ::testing::TestParamInfo<Ending> &i) { return i.param.name; });

}  // namespace
