// The driver end to end on real host lines, through the virtual UART and its
// interrupt controller or through the FOSSIL service: socketpairs,
// pseudo-terminals by path and by descriptor, and standard input and output.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "comm_lines.h"
#include "door/comm/comm.h"
#include "door/startup/door_info.h"
#include "platform/idle/multitasker.h"
#include "platform/serial/host_line_speed.h"
#include "platform/serial/line_output.h"
#include "platform/serial/pc_serial.h"
#include "platform/time/bios_tick.h"
#include "testkit/testkit.h"

namespace {

using Clock = std::chrono::steady_clock;

struct LineCase {
  const char *name;
  bool fossil;
  Kind kind;
  int irq;
};

std::string case_name(const ::testing::TestParamInfo<LineCase> &info) { return info.param.name; }

class CommLine : public ::testing::TestWithParam<LineCase>, protected CallerEnd {
 protected:
  void SetUp() override {
    const LineCase &c = GetParam();
    ASSERT_TRUE(caller_end_open(c.kind, this));
    ASSERT_TRUE(com1_open(c.fossil, c.irq));
  }

  void TearDown() override {
    com1_close();
    bios_fake_clock_stop();
    caller_end_close(this);
  }

  void peer_write(const std::string &bytes) const {
    ASSERT_EQ(write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // What the peer receives within `timeout_ms`, up to `want` bytes.
  std::string peer_read(size_t want, int timeout_ms = 3000) const {
    std::string got;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (got.size() < want && Clock::now() < deadline) {
      pollfd p{peer, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buf[4096];
      ssize_t n = read(peer, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }

  // What the door receives within `timeout_ms`, up to `want` bytes, waiting
  // as a door's key wait does.
  static std::string door_read(size_t want, int timeout_ms = 3000) {
    std::string got;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (got.size() < want && Clock::now() < deadline) {
      while (got.size() < want && comm_char_ready()) got += static_cast<char>(comm_getc());
      pc_serial_idle(5);
    }
    return got;
  }

  static bool carrier_drops_within(int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < deadline) {
      if (!comm_carrier()) return true;
      pc_serial_idle(5);
    }
    return false;
  }
};

// Every byte value but XON and XOFF, which flow control takes.
std::string all_data_bytes() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) {
    if (i != 0x11 && i != 0x13) bytes += static_cast<char>(i);
  }
  return bytes;
}

TEST_P(CommLine, EveryByteValueBothWays) {
  EXPECT_EQ(comm_carrier(), 1);
  const std::string bytes = all_data_bytes();
  peer_write(bytes);
  EXPECT_EQ(door_read(bytes.size()), bytes);
  EXPECT_EQ(comm_char_ready(), 0);

  std::string out;
  for (int i = 0; i < 256; ++i) out += static_cast<char>(i);
  for (char ch : out) comm_putc(static_cast<uint8_t>(ch));
  EXPECT_EQ(peer_read(out.size()), out);
}

TEST_P(CommLine, ABurstLargerThanTheRingArrivesWholeWhileTheDoorReads) {
  std::string burst;
  for (int i = 0; i < 20000; ++i) burst += static_cast<char>('a' + i % 26);
  std::thread writer([&] { peer_write(burst); });
  std::string got = door_read(burst.size(), 10000);
  writer.join();
  EXPECT_EQ(got.size(), burst.size());
  EXPECT_TRUE(got == burst);
}

// A key wait's idle call alone (no port touched in between) brings what the
// caller typed into the ring.
TEST_P(CommLine, IdleCallsDeliverWhatTheCallerTypes) {
  peer_write("k");
  auto deadline = Clock::now() + std::chrono::seconds(3);
  while (!comm_char_ready() && Clock::now() < deadline) host_idle();
  EXPECT_EQ(comm_getc(), 'k');
}

TEST_P(CommLine, CarrierDropsWhenThePeerGoes) {
  ASSERT_EQ(comm_carrier(), 1);
  peer_write("last words");
  close(peer);
  peer = -1;
  // What came before a socket's end still arrives; a pseudo-terminal's
  // hang-up flushes its input.
  if (GetParam().kind == Kind::socket) {
    EXPECT_EQ(door_read(10), "last words");
  }
  EXPECT_TRUE(carrier_drops_within(3000));
  // Writing to the gone line is harmless, and reading gives nothing at once:
  // an empty ring, or the FOSSIL's receive error.
  comm_puts("anyone there?");
  EXPECT_EQ(comm_carrier(), 0);
  EXPECT_EQ(comm_getc(), GetParam().fossil ? 0 : -1);
}

// More than the door's ring and the host's buffer together: the writer is
// held while the caller reads slowly, and every byte arrives in order.
TEST_P(CommLine, ASlowReaderGetsEveryByteInOrder) {
  std::string out;
  for (int i = 0; out.size() < 300000; ++i) out += std::to_string(i) + (i % 13 ? " " : "\n");
  std::string got;
  std::thread reader([&] {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (got.size() < out.size() && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      pollfd p{peer, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(peer, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
  });
  for (char ch : out) comm_putc(static_cast<uint8_t>(ch));
  reader.join();
  EXPECT_EQ(got.size(), out.size());
  EXPECT_TRUE(got == out);
}

// A caller that takes nothing (a frozen client) holds the writer for the
// allowance once; then the carrier counts as lost and the rest goes at once,
// instead of one allowance for every byte.
TEST_P(CommLine, ALineThatTakesNothingIsOneLostCarrier) {
  host_line_set_stall_limit_ms(300);
  const auto start = Clock::now();
  for (int i = 0; i < 400000 && comm_carrier(); ++i) comm_putc('x');
  for (int i = 0; i < 1000; ++i) comm_putc('y');
  const auto took = Clock::now() - start;
  host_line_set_stall_limit_ms(LINE_STALL_LIMIT_MS);
  EXPECT_EQ(comm_carrier(), 0);
  EXPECT_LT(took, std::chrono::seconds(10));
}

TEST_P(CommLine, XoffHoldsOutputUntilXon) {
  peer_write("\x13");
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  pc_serial_idle(0);
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    peer_write("\x11");
  });
  auto start = Clock::now();
  comm_putc('A');
  auto held = Clock::now() - start;
  releaser.join();
  EXPECT_GE(held, std::chrono::milliseconds(250));
  EXPECT_EQ(peer_read(1), "A");
  EXPECT_EQ(comm_char_ready(), 0);  // neither XOFF nor XON was stored
}

TEST_P(CommLine, HangUp) {
  comm_puts("bye");
  EXPECT_EQ(peer_read(3), "bye");
  if (GetParam().kind == Kind::socket) {
    // Lowering DTR closes the connection: the peer sees the end at once.
    auto start = Clock::now();
    door_hang_up();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    char byte = 0;
    EXPECT_EQ(read(peer, &byte, 1), 0);
    EXPECT_EQ(comm_carrier(), 0);
  } else {
    // A pseudo-terminal has no DTR: the modem is asked to hang up, on the
    // fake clock so that the two ten-second waits pass at once.
    bios_fake_clock_start(0);
    door_hang_up();
    EXPECT_EQ(peer_read(8), "+++ATH0\r");
    EXPECT_GE(bios_clock_ms(), 20000u);
    EXPECT_EQ(comm_carrier(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, CommLine,
                         ::testing::Values(LineCase{"UartSocket", false, Kind::socket, 0},
                                           LineCase{"UartPtyPath", false, Kind::pty_path, 0},
                                           LineCase{"UartPtyFd", false, Kind::pty_fd, 0},
                                           LineCase{"UartSocketIrq10", false, Kind::socket, 10},
                                           LineCase{"UartPtyIrq5", false, Kind::pty_path, 5},
                                           LineCase{"FossilSocket", true, Kind::socket, 0},
                                           LineCase{"FossilPtyPath", true, Kind::pty_path, 0}),
                         case_name);

// The UART's divisor and line control, and the FOSSIL's speed call, reach
// the terminal's settings.
class CommLineSettings : public CommLine {};

TEST_P(CommLineSettings, SpeedAndFormatReachTheTerminal) {
  int fd = open(slave_path.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios t{};
  comm_set_baud(2400);
  ASSERT_EQ(tcgetattr(fd, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), B2400);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & PARENB, 0u);
  comm_set_baud(33600);  // refused by the UART, unlisted for the FOSSIL
  ASSERT_EQ(tcgetattr(fd, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), B2400);
  comm_set_baud(600);  // divisor 192 for the UART, unlisted for the FOSSIL
  ASSERT_EQ(tcgetattr(fd, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), GetParam().fossil ? B2400 : B600);
  // A pseudo-terminal keeps 8 bits without parity whatever it is told; the
  // stop bits show whether line control reached it.
  comm_set_format(7, 1, 2);
  ASSERT_EQ(tcgetattr(fd, &t), 0);
  EXPECT_EQ(t.c_cflag & CSTOPB, GetParam().fossil ? 0u : static_cast<tcflag_t>(CSTOPB));
  comm_set_format(8, 0, 1);
  ASSERT_EQ(tcgetattr(fd, &t), 0);
  EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
  if (GetParam().fossil) {
    comm_set_baud(1200);
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B1200);
  } else {
    // Speeds with no code of their own in the C library are set all the same.
    for (uint32_t bps : {7200u, 14400u, 28800u, 57600u}) {
      comm_set_baud(static_cast<int32_t>(bps));
      EXPECT_EQ(line_speed_get(fd), bps);
    }
  }
  // Raw: nothing is translated or echoed.
  EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG), 0u);
  EXPECT_EQ(t.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  close(fd);
}

INSTANTIATE_TEST_SUITE_P(Terminals, CommLineSettings,
                         ::testing::Values(LineCase{"Uart", false, Kind::pty_path, 0},
                                           LineCase{"Fossil", true, Kind::pty_path, 0}),
                         case_name);

TEST(CommLineOpen, ALineThatCannotBeOpenedHasNoCarrier) {
  setenv("DOOR_COM2", "/nonexistent/ttyS9", 1);
  pc_serial_reset();
  comm_reset();
  door_info_reset();
  door_info.baud_rate = 2400;
  door_info.com_port = 2;
  comm_open(2);
  EXPECT_EQ(comm_carrier(), 0);
  comm_putc('x');  // dropped, no wait: CTS counts as up
  EXPECT_EQ(comm_getc(), -1);
  comm_close();
  pc_serial_reset();
  unsetenv("DOOR_COM2");
  door_info_reset();
}

// The probe door on standard input and output, as Linux BBS software runs
// native doors.
struct ProbeMode {
  const char *name;
  const char *fossil;
};

class CommStdio : public ::testing::TestWithParam<ProbeMode> {};

TEST_P(CommStdio, EchoesUntilStandardInputEnds) {
  testkit::RunOptions options;
  options.env = {"DOOR_COM1=stdio", std::string("DOOR_FOSSIL=") + GetParam().fossil};
  options.input = "hello\r\n";
  testkit::RunResult r = testkit::run("door_serial_probe", {"echo"}, options);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "ready\r\nhello\r\n");
  EXPECT_EQ(r.err, "carrier lost\n");
}

// Output into a pipe nobody reads any more: a lost carrier, not SIGPIPE.
TEST_P(CommStdio, WritingToAGonePeerIsALostCarrierNotADeath) {
  int to_door[2];
  int from_door[2];
  ASSERT_EQ(pipe(to_door), 0);
  ASSERT_EQ(pipe(from_door), 0);
  int err_pipe[2];
  ASSERT_EQ(pipe(err_pipe), 0);
  close(from_door[0]);  // the caller is gone before the door writes
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::signal(SIGPIPE, SIG_DFL);
    dup2(to_door[0], 0);
    dup2(from_door[1], 1);
    dup2(err_pipe[1], 2);
    setenv("DOOR_COM1", "stdio", 1);
    setenv("DOOR_FOSSIL", GetParam().fossil, 1);
    std::string probe = testkit::bin("door_serial_probe");
    execl(probe.c_str(), probe.c_str(), "flood", "100000", static_cast<char *>(nullptr));
    _exit(127);
  }
  close(to_door[0]);
  close(from_door[1]);
  close(err_pipe[1]);
  std::string err;
  char buf[256];
  for (ssize_t n; (n = read(err_pipe[0], buf, sizeof buf)) > 0;) err.append(buf, n);
  close(err_pipe[0]);
  close(to_door[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(err, "carrier lost\n");
}

// Hanging up a door on pipes closes its output: the BBS sees the end while
// the door still runs.
TEST_P(CommStdio, HangUpClosesThePipes) {
  int to_door[2];
  int from_door[2];
  int err_pipe[2];
  int hold[2];
  ASSERT_EQ(pipe(to_door), 0);
  ASSERT_EQ(pipe(from_door), 0);
  ASSERT_EQ(pipe(err_pipe), 0);
  ASSERT_EQ(pipe(hold), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(to_door[0], 0);
    dup2(from_door[1], 1);
    dup2(err_pipe[1], 2);
    dup2(hold[0], 3);
    for (int fd : {to_door[0], to_door[1], from_door[0], from_door[1], err_pipe[0], err_pipe[1],
                   hold[0], hold[1]}) {
      if (fd > 3) close(fd);
    }
    setenv("DOOR_COM1", "stdio", 1);
    setenv("DOOR_FOSSIL", GetParam().fossil, 1);
    std::string probe = testkit::bin("door_serial_probe");
    execl(probe.c_str(), probe.c_str(), "hangup", static_cast<char *>(nullptr));
    _exit(127);
  }
  close(to_door[0]);
  close(from_door[1]);
  close(err_pipe[1]);
  close(hold[0]);
  std::string out;
  char buf[256];
  for (ssize_t n; (n = read(from_door[0], buf, sizeof buf)) > 0;) out.append(buf, n);
  EXPECT_EQ(out, "bye");
  std::string err;
  for (ssize_t n;
       err.find('\n') == std::string::npos && (n = read(err_pipe[0], buf, sizeof buf)) > 0;) {
    err.append(buf, n);
  }
  EXPECT_EQ(err, "carrier lost\n");
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0);  // the end came from the hang-up
  close(hold[1]);
  close(to_door[1]);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(from_door[0]);
  close(err_pipe[0]);
}

INSTANTIATE_TEST_SUITE_P(Modes, CommStdio,
                         ::testing::Values(ProbeMode{"Uart", "0"}, ProbeMode{"Fossil", "1"}),
                         [](const ::testing::TestParamInfo<ProbeMode> &mode) {
                           return std::string(mode.param.name);
                         });

}  // namespace
