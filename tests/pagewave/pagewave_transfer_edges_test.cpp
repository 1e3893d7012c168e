// The edges of a transfer as a BBS of today meets them: what the caller's
// program still sends once the transfer program has ended (its repeated
// end frames, a flood that never stops) is thrown away and never answers
// "Press any key" or reaches the chat; a transfer that failed says so and
// leaves no record; the transfer program's messages reach the sysop and
// never the caller, also when the door's standard error is the caller's
// line (a telnet server that runs its doors on a pseudo-terminal).
#include <cctype>
#include <string>
#include <vector>

#include "pagewave_transfer_fixture.h"
#include "testkit/lrzsz_peer.h"

namespace {

using pwtest::dos_text;
using pwtest::Transfers;
using testkit::read_file;
using testkit::write_file;

// The door run by a telnet server on a pseudo-terminal that is its standard
// input, output and error.
std::vector<std::string> telnetd_pty() { return {testkit::bin("pty_telnetd")}; }

// The door with its standard error on the caller's socket.
const std::vector<std::string> STDERR_ON_SOCKET = {"/bin/sh", "-c",
                                                   "exec \"$0\" \"$@\" 2>&\"${DOOR_COM1#fd:}\""};

// Alt+T's names: upper-cased for TTPROT.EXE, in its messages and the log.
std::string upper(std::string text) {
  for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Text without a carriage return, so that the caller's pane would show
// whatever of a frame got into it.
std::string gift(size_t lines) {
  std::string text;
  for (size_t i = 0; i < lines; ++i) text += "line " + std::to_string(i) + " of the gift\n";
  return text;
}

class TransferEdges : public Transfers {
 protected:
  // Both panes exactly as they were before the transfer: nothing of the
  // caller's last bytes typed into them.
  void panes_untouched() {
    const std::string caller_row = "caller waits" + std::string(77 - 12, ' ');
    const std::string sysop_row = "sysop waits" + std::string(77 - 11, ' ');
    EXPECT_TRUE(run->wait_both(11, 2, caller_row, caller_row)) << run->sysop_row(11);
    EXPECT_TRUE(run->wait_both(2, 2, sysop_row, sysop_row)) << run->sysop_row(2);
    EXPECT_EQ(run->sysop_row(12, 2, 77), std::string(77, ' '));
  }

  // Anywhere on the console's screen.
  bool console_shows(const std::string &text) {
    for (int row = 1; row <= 25; ++row) {
      if (run->sysop_row(row).find(text) != std::string::npos) return true;
    }
    return false;
  }
};

struct Way {
  const char *name;
  const char *hot_key;
  char direction;
  char protocol;  // 0: Alt+Z's scripts
};

// A Zmodem transfer on the pseudo-terminal of a telnet server: lrzsz's sz
// flushes the terminal as it ends, which throws away its closing "OO" with
// it, so the caller's rz sends its end frame again for each thing it reads
// from the door afterwards. None of those frames answers "Press any key" or
// is typed into the chat or its log.
TEST_F(TransferEdges, TheCallersLastFramesAfterATransferNeverReachTheChat) {
  // A quiet time long enough for the caller's answers to come within it on
  // a loaded machine.
  start("", telnetd_pty(), {"DOOR_TRANSFER_QUIET_MS=2000"});
  const Way ways[] = {
      {"Alt+T send", "\x1bt", 'S', 'Z'},
      {"Alt+Z send", "\x1bz", 'S', 0},
      {"Alt+T receive", "\x1bt", 'R', 'Z'},
  };
  std::string records;
  int n = 0;
  for (const Way &w : ways) {
    SCOPED_TRACE(w.name);
    const std::string bytes = gift(2000);
    const std::string name = "FILE" + std::to_string(++n) + ".TXT";
    const bool send = w.direction == 'S';
    write_file(send ? door_file(name) : caller_dir() + "/" + name, bytes);
    ASSERT_TRUE(dialogue(w.hot_key, w.direction, door_file(name), w.protocol));
    EXPECT_EQ(caller_runs(send ? std::vector<std::string>{"rz", "-b"}
                               : std::vector<std::string>{"sz", "-b", name}),
              0)
        << read_file(dir / "caller.err");
    // The caller's program has said all it will (and read what the door
    // showed meanwhile): the door still waits for its key.
    EXPECT_TRUE(sysop_sees("Transfer completed!"));
    ASSERT_TRUE(sysop_sees("Press any key to continue..."));
    EXPECT_NE(run->sysop_row(20, 17, 9), "Chat time");
    run->sysop("!");  // would show in the sysop's pane had the chat come back
    ASSERT_TRUE(run->wait_chat());
    panes_untouched();
    EXPECT_EQ(read_file(send ? caller_dir() + "/" + name : door_file(name)), bytes);
    records += std::string("\r\n\r\n") + (send ? "SENT" : "RECEIVED") + " file [" +
               (w.protocol != 0 ? upper(door_file(name)) : door_file(name)) + "]\r\n";
  }
  finish_chat();
  EXPECT_NE(log().find(dos_text(records)), std::string::npos) << log();
  EXPECT_EQ(log().find("B08"), std::string::npos) << log();
}

// A caller who never stops sending holds the door only a few seconds: then
// "Press any key" comes all the same.
TEST_F(TransferEdges, ACallerWhoNeverGoesQuietDoesNotHoldTheDoor) {
  start();
  write_file(door_file("TAKEN.BIN"), "already here");
  const size_t from = run->caller.bytes().size();
  ASSERT_TRUE(dialogue("\x1bt", 'R', door_file("TAKEN.BIN"), 'Z'));
  bool prompted = false;
  for (int i = 0; i < 3000 && !prompted; ++i) {
    run->caller.send(std::string(64, '\0'));  // bytes the chat would drop
    run->caller.pump(10);
    prompted = run->caller.bytes().find("Press any key to continue...", from) != std::string::npos;
  }
  ASSERT_TRUE(prompted);
  EXPECT_NE(run->caller.bytes().find("Transfer failed!", from), std::string::npos);
  run->sysop(" ");
  ASSERT_TRUE(run->wait_chat());
  panes_untouched();
  finish_chat();
}

struct Line {
  const char *name;
  std::vector<std::string> wrapper;
};

class TransferMessages : public TransferEdges, public ::testing::WithParamInterface<Line> {};

// A receive that is refused (the name is taken) is a failure on both
// screens and leaves no record; why it was refused is shown on the sysop's
// console, never on the caller's line, though the door's standard error is
// that line.
TEST_P(TransferMessages, ARefusedReceiveIsToldToTheSysopAsAFailure) {
  start("", GetParam().wrapper);
  write_file(door_file("TAKEN.BIN"), "already here");
  struct Refusal {
    const char *hot_key;
    char protocol;
    std::string why;  // the program's message
  };
  const Refusal refusals[] = {
      {"\x1bt", 'Z',
       upper(door_file("TAKEN.BIN")) + ": the file already exists; nothing was received"},
      {"\x1bz", 0, "RECEIVE.BAT: " + door_file("TAKEN.BIN") + " already exists"},
  };
  for (const Refusal &r : refusals) {
    SCOPED_TRACE(r.why);
    const size_t from = run->caller.bytes().size();
    ASSERT_TRUE(dialogue(r.hot_key, 'R', door_file("TAKEN.BIN"), r.protocol));
    ASSERT_TRUE(caller_sees(from, "Press any key to continue..."));
    EXPECT_NE(run->caller.bytes().find("Transfer failed!", from), std::string::npos);
    EXPECT_EQ(run->caller.bytes().find("Transfer completed!", from), std::string::npos);
    EXPECT_TRUE(run->console->wait_for([&] {
      return run->console->console_bytes().find(r.why) != std::string::npos;
    })) << run->console->console_bytes();
    ASSERT_TRUE(sysop_sees("Transfer failed!"));
    run->sysop(" ");
    ASSERT_TRUE(run->wait_chat());
    panes_untouched();
  }
  EXPECT_EQ(read_file(door_file("TAKEN.BIN")), "already here");
  finish_chat();
  run->caller.wait_closed();
  const std::string caller_saw = run->caller.bytes();
  EXPECT_EQ(caller_saw.find("already exists"), std::string::npos) << caller_saw;
  EXPECT_EQ(caller_saw.find("ttprot"), std::string::npos) << caller_saw;
  EXPECT_EQ(log().find("RECEIVED"), std::string::npos) << log();
}

INSTANTIATE_TEST_SUITE_P(StderrOnTheLine, TransferMessages,
                         ::testing::Values(Line{"TelnetdPty", telnetd_pty()},
                                           Line{"Socket", STDERR_ON_SOCKET}),
                         [](const ::testing::TestParamInfo<Line> &i) { return i.param.name; });

}  // namespace
