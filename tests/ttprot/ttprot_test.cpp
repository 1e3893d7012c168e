// The transfer driver as the pager runs it: the real ttprot binary on one end
// of a socketpair (or a pseudo-terminal) and the caller's real lrzsz on the
// other, files of every byte value, bad arguments, refusals, and callers who
// cancel or hang up half way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/lrzsz_peer.h"
#include "testkit/testkit.h"

namespace {

using testkit::read_file;
using testkit::write_file;

// Runs ttprot at one end of a line and an lrzsz program at the other, then checks exit codes,
// stored files and leftovers. Undisturbed transfers over a socketpair go through transfer, while
// the interrupted and terminal tests start both programs themselves and pass the bytes through a
// relay. Argument errors and refusals need no caller and capture the driver's output with
// testkit::run. Wherever a socket end is handed to a program, the test closes its own copy, so
// that the program's exit can reach the other side as end of file.
struct Ends {
  int driver = -1;
  int caller = -1;
};

Ends socket_line() {
  int sv[2];
  // Close-on-exec keeps each end out of the programs that are not meant to have it; a stray copy
  // would hide a hang-up.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) throw std::runtime_error("pair");
  return {sv[0], sv[1]};
}

// Driver and caller work in separate directories under one temporary root, so a file can have the
// same name on both sides and one search by path covers the processes of both.
class TtprotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::make_dirs(bbs());
    testkit::make_dirs(caller());
  }
  std::string bbs() const { return dir_ / "bbs"; }
  std::string caller() const { return dir_ / "caller"; }
  std::string err_log() const { return dir_ / "driver.err"; }

  pid_t start_driver(const std::vector<std::string> &args, int line) {
    std::vector<std::string> argv{testkit::bin("ttprot")};
    argv.insert(argv.end(), args.begin(), args.end());
    // The line is passed twice, as standard input and as standard output; messages go to the log
    // that failed checks print.
    return lrzsz::start(argv, bbs(), line, line, err_log());
  }

  // Driver and caller on a socketpair, both waited for: their exit codes.
  std::pair<int, int> transfer(const std::vector<std::string> &args,
                               const std::vector<std::string> &caller_argv) {
    Ends line = socket_line();
    const pid_t driver = start_driver(args, line.driver);
    const pid_t peer =
        lrzsz::start(caller_argv, caller(), line.caller, line.caller, dir_ / "caller.err");
    // Both programs have their copies by now. If these stayed open, a program whose partner died
    // would wait on a line that never closes.
    close(line.driver);
    close(line.caller);
    const int driver_code = lrzsz::wait(driver);
    return {driver_code, lrzsz::wait(peer)};
  }

  // Nothing of the driver's work is left: no scratch directory, no process.
  void expect_clean() {
    for (const auto &entry : std::filesystem::directory_iterator(bbs())) {
      // Searching backwards from position 0 can match only at the start, so this tests for the
      // prefix: 0 for ".ttprot-x", npos for "my.ttprot-x".
      EXPECT_EQ(entry.path().filename().string().rfind(".ttprot-", 0), std::string::npos)
          << entry.path();
    }
    // A program that is still running would be counted, so the tests wait for theirs before they
    // call this.
    EXPECT_TRUE(lrzsz::processes_in(dir_.path()).empty());
  }

  testkit::TempDir dir_;
};

struct Protocol {
  char letter;
  std::vector<std::string> caller_receives;  // the caller's program for a send
  const char *caller_sends;                  // the caller's program for a receive
};

// Xmodem carries no file name, so rx has to be told what to store; rz and rb take the name from
// the sender.
const Protocol PROTOCOLS[] = {
    {'Z', {"rz", "-b"}, "sz"},
    {'Y', {"rb", "-b"}, "sb"},
    {'X', {"rx", "-c", "gift.bin"}, "sx"},
};

// An empty file, a single byte, and 1048653 bytes, which leaves 77 over after whole blocks of 128
// or 1024 and so ends in a partly filled block.
const size_t SIZES[] = {0, 1, (1u << 20) + 77};

bool arrived_same(char protocol, const std::string &sent, const std::string &got) {
  // Xmodem pads its last block and does not transmit the length, so an exact comparison would fail
  // on a good transfer.
  return protocol == 'X' ? lrzsz::xmodem_same(sent, got) : got == sent;
}

// U sends to the caller, D receives from him; the pager upper-cases the
// name and the host file is found all the same.
TEST_F(TtprotTest, EveryProtocolBothWaysKeepsEveryByte) {
  for (const Protocol &p : PROTOCOLS) {
    for (const bool send : {true, false}) {
      for (size_t size : SIZES) {
        // The letter and the direction form the driver's argument: 'Z' with send gives "ZU",
        // without it "ZD".
        const std::string protocol = std::string(1, p.letter) + (send ? "U" : "D");
        SCOPED_TRACE(protocol + ", " + std::to_string(size) + " bytes");
        const std::string bytes = lrzsz::pattern(size);
        // A send has to find gift.bin from the argument GIFT.BIN. A receive stores upload.bin
        // under the name given to the driver, not the caller's.
        const std::string from = send ? bbs() + "/gift.bin" : caller() + "/upload.bin";
        const std::string to = send ? caller() + "/gift.bin" : bbs() + "/STORED.BIN";
        write_file(from, bytes);
        // The two directions also differ in port, speed, flow and the last argument, so both Y and
        // N, and an empty and a filled IRQ, are exercised.
        const auto [driver, peer] =
            send ? transfer({"2", "38400", "Y", protocol, "GIFT.BIN", ""}, p.caller_receives)
                 : transfer({"1", "2400", "N", protocol, "STORED.BIN", "4"},
                            {p.caller_sends, "upload.bin"});
        EXPECT_EQ(driver, 0) << read_file(err_log());
        EXPECT_EQ(peer, 0);
        EXPECT_TRUE(arrived_same(p.letter, bytes, read_file(to)));
        // The next round uses the same names, and a file left at the destination could get a
        // receive refused or pass for a fresh result.
        std::filesystem::remove(from);
        std::filesystem::remove(to);
        expect_clean();
      }
    }
  }
}

TEST_F(TtprotTest, BatchIntoADirectoryKeepsNamesAndReplacesNothing) {
  testkit::make_dirs(bbs() + "/inbox");
  write_file(bbs() + "/inbox/a.bin", "older file");
  write_file(caller() + "/a.bin", lrzsz::pattern(5000));
  write_file(caller() + "/b.bin", lrzsz::pattern(300));
  // The trailing backslash names a directory, matched to inbox despite its case. Both files arrive
  // in one session: a.bin collides and becomes a.bin.1, while b.bin keeps its name.
  const auto [driver, peer] =
      transfer({"1", "38400", "Y", "ZD", "INBOX\\", ""}, {"sz", "a.bin", "b.bin"});
  EXPECT_EQ(driver, 0) << read_file(err_log());
  EXPECT_EQ(peer, 0);
  EXPECT_EQ(read_file(bbs() + "/inbox/a.bin"), "older file");
  EXPECT_EQ(read_file(bbs() + "/inbox/a.bin.1"), lrzsz::pattern(5000));
  EXPECT_EQ(read_file(bbs() + "/inbox/b.bin"), lrzsz::pattern(300));
  expect_clean();
}

TEST_F(TtprotTest, BadArgumentsGetUsageAndLeaveTheLineAlone) {
  // The file exists, so a bad argument that slipped through would start a real send and show up as
  // bytes on standard output.
  write_file(bbs() + "/FILE.ZIP", "zip");
  // Apart from the wrong argument counts, each row spoils one argument of a call that would
  // otherwise be valid, including values just outside a range, such as ports 0 and 5.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"2", "38400", "Y", "ZU"},
      {"2", "38400", "Y", "ZU", "FILE.ZIP", "", "extra"},
      {"0", "38400", "Y", "ZU", "FILE.ZIP", ""},
      {"5", "38400", "Y", "ZU", "FILE.ZIP", ""},
      {"x", "38400", "Y", "ZU", "FILE.ZIP", ""},
      {"2", "0", "Y", "ZU", "FILE.ZIP", ""},
      {"2", "-9600", "Y", "ZU", "FILE.ZIP", ""},
      {"2", "fast", "Y", "ZU", "FILE.ZIP", ""},
      {"2", "38400", "YES", "ZU", "FILE.ZIP", ""},
      {"2", "38400", "", "ZU", "FILE.ZIP", ""},
      {"2", "38400", "Y", "ZZ", "FILE.ZIP", ""},
      {"2", "38400", "Y", "Z", "FILE.ZIP", ""},
      {"2", "38400", "Y", "ZUD", "FILE.ZIP", ""},
      {"2", "38400", "Y", "KU", "FILE.ZIP", ""},
      {"2", "38400", "Y", "ZU", "", ""},
      {"2", "38400", "Y", "ZU", std::string(128, 'A'), ""},
      {"2", "38400", "Y", "ZU", "FILE\n.ZIP", ""},
      {"2", "38400", "Y", "ZU", "FILE.ZIP", "16"},
      {"2", "38400", "Y", "ZU", "FILE.ZIP", "a"},
  };
  for (const auto &args : cases) {
    std::string shown;
    // Brackets make an empty argument visible in the trace, as "[]".
    for (const auto &a : args) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    testkit::RunOptions options;
    options.cwd = bbs();
    const testkit::RunResult r = testkit::run("ttprot", args, options);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("usage: ttprot PORT SPEED FLOW PROTOCOL FILE [IRQ]"), std::string::npos);
    EXPECT_EQ(r.out, "");  // not a byte on the caller's line
  }
  EXPECT_EQ(read_file(bbs() + "/FILE.ZIP"), "zip");
  // Exactly one entry, the ZIP itself: no scratch directory was made before the arguments were
  // checked.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(bbs()), {}), 1);
}

TEST_F(TtprotTest, RefusedFilesStopTheCallersProgram) {
  write_file(bbs() + "/TAKEN.ZIP", "keep me");
  testkit::make_dirs(bbs() + "/inbox");
  struct Case {
    std::vector<std::string> args;
    const char *message;
  };
  // These arguments are well formed, so the refusal comes from the file system or the protocol and
  // exits with 1, not the 2 of a usage error. The lower-case taken.zip must still collide with
  // TAKEN.ZIP.
  const Case cases[] = {
      {{"1", "38400", "Y", "ZD", "taken.zip", ""}, "already exists; nothing was received"},
      {{"1", "38400", "Y", "XD", "INBOX", ""}, "Xmodem needs a file name"},
      {{"1", "38400", "Y", "ZU", "MISSING.ZIP", ""}, "No such file or directory"},
      {{"1", "38400", "Y", "YU", "INBOX", ""}, "not a regular file"},
      {{"1", "38400", "Y", "ZD", "NO\\SUCH\\DIR\\F.ZIP", ""}, "cannot receive into"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[3] + " " + c.args[4]);
    testkit::RunOptions options;
    options.cwd = bbs();
    const testkit::RunResult r = testkit::run("ttprot", c.args, options);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // 0x18 is CAN, and a run of them is how these protocols tell the other side to give up.
    // Without it the caller's program would keep retrying.
    EXPECT_EQ(r.out.substr(0, 5), std::string(5, '\x18'));
  }
  EXPECT_EQ(read_file(bbs() + "/TAKEN.ZIP"), "keep me");
  expect_clean();
}

TEST_F(TtprotTest, CallerWhoCancelsOrHangsUpEndsTheDriverAndStoresNothing) {
  // 4 MiB is far more than the 64 KiB given to the relay below, so the transfer is still under way
  // when the caller stops.
  const std::string bytes = lrzsz::pattern(4u << 20);
  write_file(bbs() + "/gift.bin", bytes);
  write_file(caller() + "/upload.bin", bytes);
  for (const Protocol &p : PROTOCOLS) {
    for (const bool send : {true, false}) {
      for (const lrzsz::Interrupt how : {lrzsz::Interrupt::cancel, lrzsz::Interrupt::hang_up}) {
        SCOPED_TRACE(std::string(1, p.letter) + (send ? "U" : "D") +
                     (how == lrzsz::Interrupt::cancel ? " cancelled" : " hung up"));
        Ends line = socket_line();
        // Two pairs put the test in the middle: the driver talks to line, the caller's program to
        // relayed, and the relay joins line.caller to relayed.driver. Those two ends stay open
        // until both programs have been waited for.
        Ends relayed = socket_line();
        const pid_t driver =
            start_driver({"1", "38400", "Y", std::string(1, p.letter) + (send ? "U" : "D"),
                          send ? "GIFT.BIN" : "STORED.BIN", ""},
                         line.driver);
        std::vector<std::string> peer_argv = p.caller_receives;
        if (!send) peer_argv = {p.caller_sends, "upload.bin"};
        const pid_t peer =
            lrzsz::start(peer_argv, caller(), relayed.caller, relayed.caller, dir_ / "caller.err");
        close(line.driver);
        close(relayed.caller);
        lrzsz::relay(line.caller, relayed.driver, peer, 64 * 1024, how);
        lrzsz::wait(peer);
        // How it fails depends on the protocol and the interruption, so any code but 0 will do.
        EXPECT_NE(lrzsz::wait(driver), 0);
        close(line.caller);
        close(relayed.driver);
        EXPECT_FALSE(testkit::file_exists(bbs() + "/STORED.BIN"));
        // A cancelled send can leave a partial file with the caller, which must not affect the
        // next round. Removing a missing file is no error.
        std::filesystem::remove(caller() + "/gift.bin");
        expect_clean();
      }
    }
  }
}

TEST_F(TtprotTest, SendsOverATerminalLineAndPutsItsModesBack) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // openpty does not set close-on-exec, so it is added here to keep stray copies of the terminal
  // out of the started programs.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  termios before{};
  tcgetattr(slave, &before);
  // Raw mode stops the terminal from echoing or translating bytes of the transfer. The raw
  // settings, not the original ones, are what the driver must put back.
  cfmakeraw(&before);
  tcsetattr(slave, TCSANOW, &before);

  const std::string bytes = lrzsz::pattern((1u << 20) + 5);
  write_file(bbs() + "/gift.bin", bytes);
  // Unlike a socket end, the slave stays open in the test: its modes are read after the driver has
  // gone.
  const pid_t driver = start_driver({"1", "115200", "Y", "ZU", "GIFT.BIN", ""}, slave);
  // The caller's program sits behind a relay: on the pseudo-terminal's own
  // side it would share (and reset) the very modes under test.
  Ends relayed = socket_line();
  const pid_t peer =
      lrzsz::start({"rz", "-b"}, caller(), relayed.caller, relayed.caller, dir_ / "caller.err");
  close(relayed.caller);
  lrzsz::relay(master, relayed.driver, peer, 0, lrzsz::Interrupt::none);
  close(relayed.driver);
  EXPECT_EQ(lrzsz::wait(driver), 0) << read_file(err_log());
  EXPECT_EQ(lrzsz::wait(peer), 0);
  EXPECT_EQ(read_file(caller() + "/gift.bin"), bytes);

  termios after{};
  // Only meaningful once the driver has been waited for, since it may change the modes while it
  // runs.
  tcgetattr(slave, &after);
  EXPECT_EQ(after.c_cflag & CRTSCTS, before.c_cflag & CRTSCTS);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  close(master);
  close(slave);
}

TEST_F(TtprotTest, EndingTheDriverEndsItsTransferProgram) {
  for (const int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    Ends line = socket_line();
    const pid_t driver = start_driver({"1", "38400", "Y", "ZD", "STORED.BIN", ""}, line.driver);
    close(line.driver);
    // rz has started once its first header reaches the caller.
    char buf[64];
    ASSERT_GT(read(line.caller, buf, sizeof buf), 0);
    kill(driver, sig);
    EXPECT_NE(lrzsz::wait(driver, 30), -1);
    // Closed only after the driver has ended; closing earlier would hang up the line, and the
    // signal would no longer be the sole cause.
    close(line.caller);
    // The scratch directory is the transfer program's, so nothing may stay.
    for (int i = 0; i < 100 && !lrzsz::processes_in(dir_.path()).empty(); ++i) usleep(50000);
    expect_clean();
  }
}

}  // namespace
