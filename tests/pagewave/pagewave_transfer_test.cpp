// File transfers from the chat as the sysop and the caller meet them: the
// real pagewave with the caller's real lrzsz taking over the caller's end of
// the line while the transfer runs, TTPROT.EXE (Alt+T) and the sample
// SEND.BAT and RECEIVE.BAT (Alt+Z), CHAT.LOG's records, the failures, and
// the chat going on afterwards with the panes as they were.
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pagewave_transfer_fixture.h"
#include "testkit/lrzsz_peer.h"

namespace {

using testkit::read_file;
using testkit::write_file;

struct Protocol {
  char letter;
  std::vector<std::string> caller_receives;  // the caller's program when the sysop sends
  const char *caller_sends;                  // and when the sysop receives
};

const Protocol PROTOCOLS[] = {
    {'Z', {"rz", "-b"}, "sz"},
    {'Y', {"rb", "-b"}, "sb"},
    {'X', {"rx", "-c", "gift.bin"}, "sx"},
};

using pwtest::Transfers;

bool arrived_same(char protocol, const std::string &sent, const std::string &got) {
  return protocol == 'X' ? lrzsz::xmodem_same(sent, got) : got == sent;
}

class AltT : public Transfers, public ::testing::WithParamInterface<Protocol> {};

TEST_P(AltT, SendsAndReceivesFilesOfEveryByte) {
  start();
  std::string records;
  const Protocol &p = GetParam();
  {
    for (const bool send : {true, false}) {
      for (const size_t size : {size_t{0}, size_t{1}, (size_t{1} << 20) + 77}) {
        SCOPED_TRACE(std::string(1, p.letter) + (send ? " send " : " receive ") +
                     std::to_string(size));
        const std::string bytes = lrzsz::pattern(size);
        // Typed in lower case, upper-cased for TTPROT, found all the same.
        const std::string typed = dir.path() + (send ? "/pagewave/gift.bin" : "/pagewave/got.bin");
        const std::string from_file = send ? door_file("gift.bin") : caller_dir() + "/upload.bin";
        const std::string to_file = send ? caller_dir() + "/gift.bin" : door_file("GOT.BIN");
        write_file(from_file, bytes);
        const size_t from = run->caller.bytes().size();
        ASSERT_TRUE(dialogue("\x1bt", send ? 'S' : 'R', typed, p.letter));
        EXPECT_EQ(caller_runs(send ? p.caller_receives
                                   : std::vector<std::string>{p.caller_sends, "upload.bin"}),
                  0)
            << read_file(dir / "caller.err");
        back_to_chat(from, "Transfer completed!");
        EXPECT_TRUE(arrived_same(p.letter, bytes, read_file(to_file)));
        std::string upper = typed;
        for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        records +=
            "\r\n\r\n" + std::string(send ? "SENT" : "RECEIVED") + " file [" + upper + "]\r\n";
        std::filesystem::remove(from_file);
        std::filesystem::remove(to_file);
      }
    }
  }
  // The chat goes on: new keys land after the old lines.
  run->sysop("!");
  run->caller.send("?");
  EXPECT_TRUE(run->wait_both(2, 2, "sysop waits!", "sysop waits!"));
  EXPECT_TRUE(run->wait_both(11, 2, "caller waits?", "caller waits?"));
  finish_chat();
  EXPECT_NE(log().find(pwtest::dos_text(records)), std::string::npos) << log();
}

INSTANTIATE_TEST_SUITE_P(Protocols, AltT, ::testing::ValuesIn(PROTOCOLS),
                         [](const ::testing::TestParamInfo<Protocol> &i) {
                           return std::string(1, i.param.letter) + "modem";
                         });

TEST_F(Transfers, AltZRunsTheSampleScriptsWithTheNameAsTyped) {
  start();
  alt_z_both_ways((1u << 20) + 5);
}

// What each way out of the dialogue leaves: no transfer and no record for
// an empty name or an abort; a cancelled transfer is reported as failed and
// not logged; a caller who hangs up ends the door at the next key wait. No
// process is left.
TEST_F(Transfers, EmptyNamesAbortsCancelsAndHangUps) {
  start();
  struct Abandoned {
    const char *what;
    std::vector<std::string> keys;
  };
  const Abandoned abandoned[] = {
      {"Alt+T abort", {"\x1bt", "a"}},
      {"Alt+T empty name", {"\x1bt", "s", "\r"}},
      {"Alt+T abort at the protocol", {"\x1bt", "r", "FILE.ZIP\r", "a"}},
      {"Alt+Z abort", {"\x1bz", "A"}},
      {"Alt+Z empty name", {"\x1bz", "R", "\r"}},
  };
  for (const Abandoned &a : abandoned) {
    SCOPED_TRACE(a.what);
    const size_t from = run->caller.bytes().size();
    for (const std::string &k : a.keys) {
      run->sysop(k);
      run->caller.pump(200);
    }
    ASSERT_TRUE(caller_sees(from, "Type of Transfer <"));
    ASSERT_TRUE(run->wait_chat());
    EXPECT_TRUE(run->wait_both(2, 2, "sysop waits", "sysop waits"));
    EXPECT_EQ(run->caller.bytes().find("Transfer completed!", from), std::string::npos);
  }

  // The caller cancels with Ctrl+X half way through a send.
  write_file(door_file("gift.bin"), lrzsz::pattern(4u << 20));

  ASSERT_TRUE(dialogue("\x1bt", 'S', door_file("gift.bin"), 'Z'));
  {
    wait_door_child();
    const int fd = run->caller.lend();
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const pid_t peer =
        lrzsz::start({"rz", "-b"}, caller_dir(), pair[1], pair[1], dir / "caller.err");
    close(pair[1]);
    const std::string seen = lrzsz::relay(fd, pair[0], peer, 64 * 1024, lrzsz::Interrupt::cancel,
                                          "Press any key to continue...");
    close(pair[0]);
    run->caller.take_back();
    EXPECT_NE(seen.find("Transfer failed!"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("Transfer completed!"), std::string::npos) << seen;
  }
  run->sysop(" ");
  ASSERT_TRUE(run->wait_chat());
  EXPECT_TRUE(run->wait_both(2, 2, "sysop waits", "sysop waits"));
  EXPECT_TRUE(lrzsz::processes_in(dir.path()).empty());

  // The caller hangs up half way through a receive: nothing is stored and
  // the door ends on the lost carrier, with the log's closing record.
  write_file(caller_dir() + "/upload.bin", lrzsz::pattern(4u << 20));
  ASSERT_TRUE(dialogue("\x1bt", 'R', door_file("stored.bin"), 'Z'));
  {
    wait_door_child();
    const int fd = run->caller.lend();
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const pid_t peer = lrzsz::start({"sz", "-b", "upload.bin"}, caller_dir(), pair[1], pair[1],
                                    dir / "caller.err");
    close(pair[1]);
    lrzsz::relay(fd, pair[0], peer, 64 * 1024, lrzsz::Interrupt::hang_up);
    lrzsz::wait(peer);
    close(pair[0]);
    run->caller.take_back();
  }
  EXPECT_EQ(run->console->wait_exit(), 0) << run->console->errors();
  EXPECT_FALSE(testkit::file_exists(door_file("STORED.BIN")));
  EXPECT_TRUE(lrzsz::processes_in(dir.path()).empty());
  // Neither the abandoned dialogues nor the failed transfers left a record.
  EXPECT_EQ(log().find(" file ["), std::string::npos) << log();
  // The door's ending on the lost carrier closed the log: its last record.
  const std::string closing = pwtest::dos_text("\r\nLog closed at ");
  const size_t closed = log().rfind(closing);
  ASSERT_NE(closed, std::string::npos) << log();
  EXPECT_EQ(log().find('\n', closed + closing.size()), std::string::npos) << log();
}

// Looked for in the door's current directory and along a PATH of nothing
// but the shell (an installed ttprot is never seen): each is named with the
// places looked in, in white on red, and nothing is logged.
TEST_F(Transfers, AMissingDriverOrScriptIsNamedWithThePlacesLookedIn) {
  const std::string bin = path_of("bin", {"sh"});
  start(bin);
  const std::string here = std::filesystem::current_path();
  for (const char *hot_key : {"\x1bt", "\x1bz"}) {
    SCOPED_TRACE(hot_key + 1);
    const std::string name = hot_key[1] == 't' ? "TTPROT.EXE" : "SEND.BAT";
    const std::string message = name + " not found in " + here + " or on PATH (" + bin + ")";
    const size_t from = run->caller.bytes().size();
    ASSERT_TRUE(dialogue(hot_key, 'S', "FILE.ZIP", hot_key[1] == 't' ? 'Z' : 0));
    ASSERT_TRUE(caller_sees(from, message));
    const std::string start = name + " not found in ";
    EXPECT_TRUE(run->console->wait_for([&] {
      for (int row = 1; row <= 25; ++row) {
        const size_t at = run->sysop_row(row).find(start);
        if (at != std::string::npos) {
          const ptytest::Cell c = run->console->cell(row, static_cast<int>(at) + 1);
          const ptytest::Cell want = ptytest::expected_cell(c.ch, 0x4F);
          return c.fg == want.fg && c.bg == want.bg;
        }
      }
      return false;
    })) << "white on red";
    back_to_chat(from, message);
    EXPECT_EQ(run->caller.bytes().find("Transfer completed!", from), std::string::npos);
  }
  finish_chat();
  EXPECT_EQ(log().find(" file ["), std::string::npos) << log();
}

TEST_F(Transfers, AtALocalLogonTheKeysOnlyResetThePort) {
  ptytest::PtyOptions o;
  o.env = {"DOOR_COM1=/dev/null", "PATH=" + door_file("") + ":" + SUITE_BIN_DIR + ":/usr/bin:/bin"};
  ptytest::PtyConsole door(program, {config, "LOCAL", "/P:08:00,08:00"}, o);
  ASSERT_TRUE(door.wait_for([&] {
    for (int row = 1; row <= 23; ++row) {
      if (door.text(row, 1, 80).find("Please enter your name: ") != std::string::npos) return true;
    }
    return false;
  }));
  door.type("Sam Local\r");
  ASSERT_TRUE(door.wait_for([&] {
    for (int row = 1; row <= 23; ++row) {
      if (door.text(row, 1, 80).find("Page the sysop (Y/n)") != std::string::npos) return true;
    }
    return false;
  }));
  door.type("y");
  ASSERT_TRUE(door.wait_screen(20, 17, "Chat time"));
  door.type("\x1bt");
  door.type("\x1bz");
  door.type("x");
  EXPECT_TRUE(door.wait_screen(2, 2, "x"));
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(door.text(row, 1, 80).find("Type of Transfer"), std::string::npos);
  door.type("\x1b");
  EXPECT_EQ(door.wait_exit(), 0);
}

}  // namespace
