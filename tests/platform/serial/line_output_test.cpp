// What a caller sees of the door's gathered output: a prompt arrives before
// the door waits, a hang-up in a long display ends the door as a lost
// carrier, and the BBS's SIGTERM ends a door whose caller takes nothing.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>

#include "testkit/door_probe_fixture.h"

namespace ptytest {
namespace {

using Clock = std::chrono::steady_clock;

// A large ANSI file: coloured numbered lines, as art is stored.
std::string big_ansi(size_t size) {
  std::string out;
  for (int line = 0; out.size() < size; ++line) {
    out += "\x1b[1;" + std::to_string(31 + line % 7) + "m" + std::to_string(100000 + line) +
           std::string(60, '=') + "\x1b[0m\r\n";
  }
  return out;
}

class DoorLineOutput : public DoorProbeTest {};

// The caller answers only once the question is on its screen: a door whose
// prompt sat unsent would wait for ever.
TEST_F(DoorLineOutput, APromptReachesTheCallerBeforeTheDoorWaits) {
  write_bbs(DoorCaller{});
  start("puts Your favourite cake? |getc|puts Again? |getc");
  ASSERT_TRUE(caller.wait_for("Your favourite cake? "));
  caller.send("c");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=99");
  ASSERT_TRUE(caller.wait_for("Again? "));
  caller.send("d");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=100");
  EXPECT_EQ(door->wait_exit(), 0);
}

// Larger than the door's ring and the socket's buffer together, so the door
// is still sending when the caller goes; what it still owes is dropped and
// it ends (the display goes on only on the sysop's screen).
TEST_F(DoorLineOutput, AHangUpDuringALongDisplayEndsTheDoor) {
  write_bbs(DoorCaller{});
  testkit::write_file(dir / "BIG.ANS", big_ansi(512u << 10));
  start("display " + dir / "BIG.ANS");
  ASSERT_TRUE(caller.wait_for("100010"));
  caller.send("N");  // non-stop: the door is busy sending when the caller goes
  ASSERT_TRUE(caller.wait_for("100100"));
  caller.hang_up();
  EXPECT_EQ(door->wait_line("DISPLAYED"), "DISPLAYED");
  EXPECT_EQ(door->wait_exit(), 0);  // wait_exit kills after 10 s
}

// A caller's socket that nobody reads (a frozen client): the door is stuck
// sending, in the middle of a display (2 MB) or in its exit's last flush
// (200 KB, most of it taken by the socket), until the BBS's first SIGTERM,
// which ends it at once.
TEST_F(DoorLineOutput, SigtermEndsADoorWhoseCallerTakesNothing) {
  write_bbs(DoorCaller{});
  for (const size_t size : {size_t{2} << 20, size_t{200} << 10}) {
    testkit::write_file(dir / "BIG.ANS", big_ansi(size));
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    PtyOptions options;
    options.env = {"DOOR_COM1=fd:" + std::to_string(sv[1]),
                   "DOOR_PROBE_STEPS=display " + dir / "BIG.ANS"};
    PtyConsole frozen(testkit::bin("door_input_probe"), {config_path()}, options);
    close(sv[1]);
    ASSERT_FALSE(frozen.wait_line("READY ").empty()) << frozen.errors();
    send(sv[0], "N", 1, 0);  // non-stop, so that the door goes on sending
    const auto started = Clock::now();
    frozen.wait_for([&] { return Clock::now() - started > std::chrono::milliseconds(1500); });
    const auto asked = Clock::now();
    frozen.signal(SIGTERM);
    EXPECT_EQ(frozen.wait_exit(), 0) << size;
    EXPECT_LT(Clock::now() - asked, std::chrono::seconds(5)) << size;
    close(sv[0]);
  }
}

}  // namespace
}  // namespace ptytest
