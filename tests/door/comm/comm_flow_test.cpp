// Receive flow control: the driver lowers RTS while its ring is nearly full,
// the virtual UART then leaves the caller's bytes in the host line, and a
// burst far larger than the ring arrives whole on every kind of line while
// the door does not read.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "comm_fakes.h"
#include "comm_lines.h"
#include "comm_test_fixture.h"
#include "platform/serial/charset_utf8.h"
#include "platform/serial/port_io.h"
#include "testkit/testkit.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t COM1 = 0x3F8;
constexpr uint16_t MCR = COM1 + 4;
constexpr uint8_t RTS = 0x02;

// --- The driver against a fake register file ----------------------------

class RingHold : public CommTest {
 protected:
  void SetUp() override {
    CommTest::SetUp();
    door_info.baud_rate = 2400;
    door_info.com_port = 1;
    fake = std::make_unique<FakeRegisters>(COM1);
    comm_open(1);
  }
  // One receive interrupt with `count` more bytes.
  void receive(int count) {
    for (int i = 0; i < count; ++i) fake->received.push_back(static_cast<uint8_t>('a' + i % 26));
    while (!fake->received.empty()) cpu_take_interrupt(0x0C);
  }
  bool rts() { return (fake->memory[MCR] & RTS) != 0; }
  std::unique_ptr<FakeRegisters> fake;
};

TEST_F(RingHold, RtsFallsAtTheHighMarkAndRisesAtTheLowMark) {
  ASSERT_TRUE(rts());
  receive(895);
  EXPECT_TRUE(rts());
  receive(1);  // 896: 128 short of full
  EXPECT_FALSE(rts());
  // Sending raises DTR and OUT2 as ever, but leaves RTS down.
  comm_putc('x');
  EXPECT_EQ(fake->memory[MCR] & 0x0B, 0x09);
  // A line that sends on all the same is stopped again by the next interrupt.
  fake->memory[MCR] |= RTS;
  receive(1);
  EXPECT_FALSE(rts());
  int read = 0;
  while (read < 897 - 512 - 1) {
    ASSERT_GE(comm_getc(), 0);
    ++read;
    ASSERT_FALSE(rts()) << "after " << read;
  }
  ASSERT_GE(comm_getc(), 0);  // 512 left: room again
  EXPECT_TRUE(rts());
  comm_putc('y');
  EXPECT_EQ(fake->memory[MCR] & 0x0B, 0x0B);
  // Opening again starts with RTS up and nothing held.
  receive(500);
  EXPECT_FALSE(rts());
  comm_close();
  comm_open(1);
  EXPECT_TRUE(rts());
  comm_putc('z');
  EXPECT_TRUE(rts());
}

// A purge (a sysop-only question ending) empties a held ring: the line is
// let go at once, or the door would never hear the caller again.
TEST_F(RingHold, APurgeOfAHeldRingRaisesRts) {
  receive(900);
  ASSERT_FALSE(rts());
  comm_purge();
  EXPECT_EQ(comm_char_ready(), 0);
  EXPECT_TRUE(rts());
  receive(1);
  EXPECT_EQ(comm_getc(), 'a');
}

// The caller paused the door's output and its resuming byte waits behind the
// held line: the wait lets a FIFO load in.
TEST_F(RingHold, AnXoffWaitLetsTheResumingByteIn) {
  receive(900);
  fake->interrupt(0x0C, {0x13});
  ASSERT_FALSE(rts());
  bool rts_in_wait = false;
  int status_reads = 0;
  fake->before_read = [&](uint16_t port) {
    if (port != COM1 + 6 || ++status_reads != 5) return;
    rts_in_wait = rts();
    fake->interrupt(0x0C, {0x11});
  };
  comm_putc('A');
  fake->before_read = nullptr;
  EXPECT_TRUE(rts_in_wait);
  EXPECT_EQ(fake->sent(), std::vector<uint8_t>{'A'});
  receive(1);  // what came in meanwhile: held again
  EXPECT_FALSE(rts());
}

// --- The virtual UART with RTS down -------------------------------------

TEST(UartRts, WhileRtsIsDownTheBytesStayInTheLine) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  setenv("DOOR_COM1", ("fd:" + std::to_string(sv[0])).c_str(), 1);
  pc_serial_reset();
  port_out(COM1 + 3, 0x03);
  port_out(COM1 + 2, 0xC1);
  port_out(MCR, 0x09);  // DTR and OUT2, RTS down
  ASSERT_EQ(write(sv[1], "held", 4), 4);
  int fds[4];
  for (int i = 0; i < 50; ++i) {
    pc_serial_service();
    EXPECT_EQ(port_in(COM1 + 5) & 0x01, 0) << "nothing in the FIFO";
  }
  EXPECT_FALSE(pc_serial_pending());
  EXPECT_EQ(pc_serial_wait_fds(fds, 4), 0) << "a wait does not wake for the line";
  port_out(MCR, 0x0B);
  EXPECT_EQ(pc_serial_wait_fds(fds, 4), 1);
  std::string got;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (got.size() < 4 && Clock::now() < deadline) {
    pc_serial_idle(5);
    while (port_in(COM1 + 5) & 0x01) got += static_cast<char>(port_in(COM1));
  }
  EXPECT_EQ(got, "held");
  pc_serial_reset();
  unsetenv("DOOR_COM1");
  close(sv[0]);
  close(sv[1]);
}

// --- A burst while the door does not read, on real lines ----------------

struct BurstCase {
  const char *name;
  bool fossil;
  Kind kind;
  bool telnet;
  bool utf8;
};

// 64 KB of every byte value but XON and XOFF, which flow control takes.
std::string burst_data() {
  std::string data;
  for (int i = 0; data.size() < 65536; ++i) {
    const auto b = static_cast<uint8_t>(i * 37 + i / 256);
    if (b != 0x11 && b != 0x13) data += static_cast<char>(b);
  }
  return data;
}

// What the caller's side sends for `data`: telnet doubles 0xFF and ends CR
// with NUL; a UTF-8 terminal sends each code page 437 glyph as UTF-8.
std::string encoded(const std::string &data, bool telnet, bool utf8) {
  std::string out;
  for (const char ch : data) {
    const auto b = static_cast<uint8_t>(ch);
    uint8_t glyph[4] = {b};
    const size_t n = utf8 && b >= 0x80 ? charset_utf8_encode(b, glyph) : 1;
    for (size_t i = 0; i < n; ++i) {
      out += static_cast<char>(glyph[i]);
      if (telnet && glyph[i] == 0xFF) out += '\xff';
    }
    if (telnet && b == '\r') out += '\0';
  }
  return out;
}

std::string case_name(const ::testing::TestParamInfo<BurstCase> &info) { return info.param.name; }

class Burst : public ::testing::TestWithParam<BurstCase>, protected CallerEnd {
 protected:
  void SetUp() override {
    const BurstCase &c = GetParam();
    ASSERT_TRUE(caller_end_open(c.kind, this));
    setenv("DOOR_TELNET", c.telnet ? "1" : "0", 1);
    setenv("DOOR_CHARSET", c.utf8 ? "utf8" : "cp437", 1);
    ASSERT_TRUE(com1_open(c.fossil));
  }

  void TearDown() override {
    com1_close();
    caller_end_close(this);
    unsetenv("DOOR_TELNET");
    unsetenv("DOOR_CHARSET");
  }
};

TEST_P(Burst, ArrivesWholeAfterTheDoorStalls) {
  const BurstCase &c = GetParam();
  const std::string data = burst_data();
  const std::string bytes = encoded(data, c.telnet, c.utf8);
  std::atomic<size_t> written{0};
  std::thread writer([&] {
    while (written < bytes.size()) {
      const ssize_t n =
          write(peer, bytes.data() + written, std::min<size_t>(1024, bytes.size() - written));
      if (n <= 0) break;
      written += static_cast<size_t>(n);
    }
  });
  // Far more than the ring waits in the line before the door stalls.
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (written < 4096 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  while (!comm_char_ready() && Clock::now() < deadline) pc_serial_idle(5);
  // The door busy elsewhere: sending, looking at the carrier, idling, but
  // not reading.
  for (int i = 0; i < 200; ++i) {
    comm_putc('.');
    comm_carrier();
    pc_serial_idle(1);
  }
  std::string got;
  deadline = Clock::now() + std::chrono::seconds(60);
  while (got.size() < data.size() && Clock::now() < deadline) {
    while (got.size() < data.size() && comm_char_ready()) got += static_cast<char>(comm_getc());
    pc_serial_idle(5);
  }
  writer.join();
  EXPECT_EQ(written.load(), bytes.size());
  ASSERT_EQ(got.size(), data.size());
  size_t first_difference = 0;
  while (first_difference < data.size() && got[first_difference] == data[first_difference]) {
    ++first_difference;
  }
  EXPECT_EQ(first_difference, data.size());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Burst,
    ::testing::Values(BurstCase{"UartSocket", false, Kind::socket, false, false},
                      BurstCase{"UartPtyPath", false, Kind::pty_path, false, false},
                      BurstCase{"UartPtyFd", false, Kind::pty_fd, false, false},
                      BurstCase{"UartTelnet", false, Kind::socket, true, false},
                      BurstCase{"UartTelnetUtf8", false, Kind::socket, true, true},
                      BurstCase{"UartPtyUtf8", false, Kind::pty_path, false, true},
                      BurstCase{"FossilSocket", true, Kind::socket, false, false},
                      BurstCase{"FossilTelnetUtf8", true, Kind::socket, true, true}),
    case_name);

// The same on standard input and output (pipes), with the probe door.
class BurstStdio : public ::testing::TestWithParam<const char *> {};

TEST_P(BurstStdio, EchoesEveryByteAfterAStall) {
  std::string data;
  for (int i = 0; data.size() < 65536; ++i) data += std::to_string(i) + (i % 9 ? " " : "\r\n");
  testkit::RunOptions options;
  options.env = {"DOOR_COM1=stdio", std::string("DOOR_FOSSIL=") + GetParam()};
  options.input = data;
  const testkit::RunResult r = testkit::run("door_serial_probe", {"stall", "200"}, options);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "carrier lost\n");
  EXPECT_EQ(r.out.size(), data.size() + 7);
  EXPECT_TRUE(r.out == "ready\r\n" + data);
}

INSTANTIATE_TEST_SUITE_P(Modes, BurstStdio, ::testing::Values("0", "1"),
                         [](const ::testing::TestParamInfo<const char *> &mode) {
                           return std::string(mode.index == 0 ? "Uart" : "Fossil");
                         });

}  // namespace
