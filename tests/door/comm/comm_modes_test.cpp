// The driver's FOSSIL mode against a fake FOSSIL, local mode and the closed
// port, the modem-string timing and hanging up, on the fake clock.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "comm_fakes.h"
#include "comm_test_fixture.h"

namespace {

// Every operation once, as a door would call them.
void exercise_everything() {
  comm_open(door_info.com_port);
  comm_set_port(2400, 8, 0, 1);
  comm_set_baud(9600);
  comm_set_format(8, 0, 1);
  comm_set_fifo(14);
  comm_putc('x');
  comm_puts("abc");
  comm_set_dtr(0);
  comm_set_dtr(1);
  // This call and door_hang_up are the two that can pause, so the clock check after local mode
  // rests on them.
  comm_send_modem_string("ATZ^M");
  door_hang_up();
  comm_close();
}

using CommModes = CommTest;

// The port number is a valid one, so speed 0 alone must select local mode. Both fakes are in
// place, and any port access or FOSSIL call would show up in their logs.
TEST_F(CommModes, LocalModeTouchesNothingAndGivesNeutralResults) {
  door_info.baud_rate = 0;
  door_info.com_port = 1;
  FakeRegisters fake(0x3F8);
  FakeFossil fossil;
  for (int16_t with_fossil : {0, 1}) {
    door_info.fossil = with_fossil;
    exercise_everything();
    EXPECT_EQ(comm_getc(), 0);
    EXPECT_EQ(comm_char_ready(), 0);
    EXPECT_EQ(comm_carrier(), 1);
  }
  EXPECT_TRUE(fake.log.empty());
  EXPECT_TRUE(fossil.calls.empty());
  EXPECT_EQ(elapsed_ms(), 0u);  // no modem-string pauses either
}

// The speed is remote, so these ports are not taken for local mode: the carrier reads 0 here,
// where local mode reports 1. Reading still gives 0, not the -1 of an empty UART ring.
TEST_F(CommModes, RemoteSpeedWithAPortOutsideOneToFourIsInert) {
  door_info.baud_rate = 2400;
  FakeRegisters fake(0x3F8);
  FakeFossil fossil;
  for (int16_t port : {0, 5, -1}) {
    for (int16_t with_fossil : {0, 1}) {
      door_info.com_port = port;
      door_info.fossil = with_fossil;
      exercise_everything();
      EXPECT_EQ(comm_getc(), 0);
      EXPECT_EQ(comm_char_ready(), 0);
      EXPECT_EQ(comm_carrier(), 0);
    }
  }
  EXPECT_TRUE(fake.log.empty());
  EXPECT_TRUE(fossil.calls.empty());
}

// Speed and port are both valid, and only comm_open is missing: the byte is dropped and the
// carrier reads as absent, without a register access.
TEST_F(CommModes, UartBeforeTheFirstOpenTouchesNoPort) {
  door_info.baud_rate = 2400;
  door_info.com_port = 2;
  FakeRegisters fake(0x2F8);
  comm_putc('x');
  EXPECT_EQ(comm_carrier(), 0);
  EXPECT_TRUE(fake.log.empty());
}

TEST_F(CommModes, EmptyUartRingIsMinusOneWhereLocalModeGivesZero) {
  door_info.baud_rate = 2400;
  door_info.com_port = 1;
  FakeRegisters fake(0x3F8);
  comm_open(1);
  EXPECT_EQ(comm_getc(), -1);
  // Closing comes before the speed change because an open port would stay in UART mode and give -1
  // again.
  comm_close();
  door_info.baud_rate = 0;
  EXPECT_EQ(comm_getc(), 0);
}

TEST_F(CommModes, AnOpenPortKeepsTheModeItWasOpenedIn) {
  door_info.baud_rate = 2400;
  door_info.com_port = 1;
  FakeRegisters fake(0x3F8);
  comm_open(1);
  door_info.baud_rate = 0;  // nothing changes the door's speed once the port is open
  // The -1 is the empty UART ring's answer; had the driver looked at the speed again, it would
  // give local mode's 0.
  EXPECT_EQ(comm_getc(), -1);
}

// The inner scope limits the fake's lifetime: detection has to follow it from 0 to 1 and back to
// 0, so an earlier answer must not be remembered.
TEST_F(CommModes, FossilDetectReadsTheSignatureAtTheEntryPoint) {
  EXPECT_EQ(fossil_detect(), 0);
  EXPECT_EQ(door_info.fossil, 0);
  {
    FakeFossil fossil;
    EXPECT_EQ(fossil_detect(), 1);
    EXPECT_EQ(door_info.fossil, 1);
  }
  EXPECT_EQ(fossil_detect(), 0);
}

// FOSSIL mode on COM3, so the calls carry the zero-based port 2 in DX. The port is not opened
// here; tests that need it open call comm_open themselves.
class CommFossil : public CommTest {
 protected:
  void SetUp() override {
    CommTest::SetUp();
    // The fake must exist before fossil_detect runs, since that is what sets door_info.fossil for
    // the test.
    fossil = std::make_unique<FakeFossil>();
    door_info.baud_rate = 2400;
    door_info.com_port = 3;
    fossil_detect();
  }
  std::unique_ptr<FakeFossil> fossil;
};

// The second open of the same port adds no calls, so the log holds one initialise and one flow
// control call. The later counts of 3 build on those two, as the log is not cleared.
TEST_F(CommFossil, OpenInitialisesAndSetsFlowControlOnceAndCloseDeinitialises) {
  comm_open(3);
  comm_open(3);
  ASSERT_EQ(fossil->calls.size(), 2u);
  EXPECT_EQ(fossil->calls[0].ah, 0x04);
  EXPECT_EQ(fossil->calls[0].bx, 0);
  EXPECT_EQ(fossil->calls[0].dx, 2);
  EXPECT_EQ(fossil->calls[1].ah, 0x0F);
  EXPECT_EQ(fossil->calls[1].al, 0x03);
  EXPECT_EQ(fossil->calls[1].dx, 2);
  // The port counts as closed before the de-initialise call goes out:
  // comm_set_port from within it makes no call.
  fossil->on_call = [&](const FossilCall &) { comm_set_port(2400, 8, 0, 1); };
  comm_close();
  ASSERT_EQ(fossil->calls.size(), 3u);
  EXPECT_EQ(fossil->calls[2].ah, 0x05);
  EXPECT_EQ(fossil->calls[2].dx, 2);
  comm_close();
  EXPECT_EQ(fossil->calls.size(), 3u);
}

TEST_F(CommFossil, OpenTakesItsOwnArgumentAndIgnoresPortsOutsideOneToFour) {
  comm_open(0);
  comm_open(5);
  EXPECT_TRUE(fossil->calls.empty());
  // door_info.com_port is still 3, so DX 0 shows that the argument chose the port.
  comm_open(1);
  ASSERT_FALSE(fossil->calls.empty());
  EXPECT_EQ(fossil->calls[0].dx, 0);
}

TEST_F(CommFossil, SpeedCodesAndUnlistedSpeedsMakeNoCall) {
  // Each code keeps 0x03 in its low five bits, the 8N1 format, and carries the speed in the top
  // three: 0xA3 for 2400 is 5 << 5 plus 3. A code of -1 marks a speed for which no call may be
  // made.
  const std::pair<int32_t, int> speeds[] = {
      {300, 0x43},   {1200, 0x83}, {2400, 0xA3}, {4800, 0xC3}, {9600, 0xE3}, {19200, 0x03},
      {38400, 0x23}, {600, -1},    {57600, -1},  {115200, -1}, {0, -1},      {-2400, -1}};
  for (const auto &[speed, code] : speeds) {
    // Cleared for each speed, so the size check counts the calls of this one alone.
    fossil->calls.clear();
    comm_set_baud(speed);
    if (code < 0) {
      EXPECT_TRUE(fossil->calls.empty()) << speed;
      continue;
    }
    ASSERT_EQ(fossil->calls.size(), 1u) << speed;
    EXPECT_EQ(fossil->calls[0].ah, 0x00);
    EXPECT_EQ(fossil->calls[0].al, code) << speed;
    EXPECT_EQ(fossil->calls[0].dx, 2);
  }
  // Format and FIFO settings have no effect in FOSSIL mode, even for valid values.
  comm_set_format(8, 0, 1);
  comm_set_fifo(14);
  EXPECT_TRUE(fossil->calls.empty());
}

TEST_F(CommFossil, ReceiveStatusCarrierTransmitAndDtrCalls) {
  fossil->receive = 0x0041;
  EXPECT_EQ(comm_getc(), 0x41);
  fossil->receive = 0x8041;  // receive error
  EXPECT_EQ(comm_getc(), 0);
  // The two status words differ in just two bits: 0x0100 says a byte is waiting, and 0x0080 is the
  // carrier. 0x6188 has both set, 0x6008 neither.
  fossil->status = 0x6188;
  EXPECT_EQ(comm_char_ready(), 1);
  EXPECT_EQ(comm_carrier(), 1);
  fossil->status = 0x6008;
  EXPECT_EQ(comm_char_ready(), 0);
  EXPECT_EQ(comm_carrier(), 0);
  fossil->calls.clear();
  comm_puts("hi");
  comm_set_dtr(0);
  comm_set_dtr(1);
  // Two transmits followed by two DTR calls, which is why the DTR checks start at index 2.
  ASSERT_EQ(fossil->calls.size(), 4u);
  EXPECT_EQ(fossil->sent(), (std::vector<uint8_t>{'h', 'i'}));
  EXPECT_EQ(fossil->calls[2].ah, 0x06);
  EXPECT_EQ(fossil->calls[2].al, 0);
  EXPECT_EQ(fossil->calls[3].al, 1);
  for (const FossilCall &c : fossil->calls) EXPECT_EQ(c.dx, 2);
}

// "~~~+++~~~ATH0^M": three 500 ms pauses, "+++" each followed by 50 ms, three
// more pauses, then "ATH0" and a carriage return, each followed by 50 ms.
const std::vector<uint8_t> HANG_UP_BYTES = {'+', '+', '+', 'A', 'T', 'H', '0', '\r'};
// Each time is when the byte goes out, before its own 50 ms. The third '+' leaves at 1600, and 50
// + 3 * 500 later 'A' follows at 3150; the carriage return at 3350 makes the whole string last
// 3400 ms.
const std::vector<uint64_t> HANG_UP_TIMES = {1500, 1550, 1600, 3150, 3200, 3250, 3300, 3350};

TEST_F(CommFossil, ModemStringTiming) {
  comm_send_modem_string("~~~+++~~~ATH0^M");
  EXPECT_EQ(fossil->sent(), HANG_UP_BYTES);
  std::vector<uint64_t> times;
  for (uint64_t t : fossil->sent_times()) times.push_back(t - START_MS);
  EXPECT_EQ(times, HANG_UP_TIMES);
  EXPECT_EQ(elapsed_ms(), 3400u);
}

TEST_F(CommModes, ModemStringTimingThroughTheUart) {
  door_info.baud_rate = 2400;
  door_info.com_port = 1;
  FakeRegisters fake(0x3F8);
  comm_open(1);
  // Taken after comm_open, so any time spent opening the port does not shift the expected send
  // times.
  const uint64_t start = bios_clock_ms();
  comm_send_modem_string("~~~+++~~~ATH0^M");
  EXPECT_EQ(fake.sent(), HANG_UP_BYTES);
  std::vector<uint64_t> times;
  for (uint64_t t : fake.sent_times()) times.push_back(t - start);
  EXPECT_EQ(times, HANG_UP_TIMES);
}

TEST_F(CommFossil, ModemStringControlMarks) {
  comm_send_modem_string("^[x^");  // ESC, 'x', and a lone "^" that sends nothing
  EXPECT_EQ(fossil->sent(), (std::vector<uint8_t>{0x1B, 'x'}));
  // Three steps of 50 ms: the lone "^" sends nothing but still takes its pause.
  EXPECT_EQ(elapsed_ms(), 150u);
}

TEST_F(CommFossil, HangUpStopsAsSoonAsTheCarrierDrops) {
  // Lowering DTR clears the carrier bit at once, as a modem that obeys would. The hang-up must
  // then raise DTR again without waiting, at 0 ms, and send no modem string.
  fossil->on_call = [&](const FossilCall &call) {
    if (call.ah == 0x06 && call.al == 0) fossil->status = 0x6008;
  };
  door_hang_up();
  std::vector<std::pair<int, int>> dtr;
  for (const FossilCall &c : fossil->calls) {
    if (c.ah == 0x06) dtr.emplace_back(c.al, static_cast<int>(c.time_ms - START_MS));
  }
  EXPECT_EQ(dtr, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}}));
  EXPECT_TRUE(fossil->sent().empty());
}

TEST_F(CommFossil, HangUpOfAModemThatKeepsTheCallSendsTheHangUpCommand) {
  uint64_t dtr_up_at = 0;
  // This hook only records when DTR rises and leaves the status alone, so the carrier stays up and
  // door_hang_up has to go through every stage.
  fossil->on_call = [&](const FossilCall &call) {
    if (call.ah == 0x06 && call.al == 1) dtr_up_at = call.time_ms - START_MS;
  };
  door_hang_up();
  // 182 ticks each: ten seconds to within a tick (55 ms) and a polling pass.
  EXPECT_NEAR(static_cast<double>(dtr_up_at), 10000.0, 60.0);
  EXPECT_EQ(fossil->sent(), HANG_UP_BYTES);
  // After DTR rises come 3400 ms of modem string and a second wait of about ten seconds for the
  // carrier, roughly 23400 ms in total.
  EXPECT_NEAR(static_cast<double>(elapsed_ms()), static_cast<double>(dtr_up_at + 3400 + 10000),
              60.0);
}

TEST_F(CommFossil, NoHangUpWithoutCarrier) {
  fossil->status = 0x6008;
  door_hang_up();
  // Only status requests are allowed: without a carrier, DTR is never touched, nothing is sent and
  // no time passes.
  for (const FossilCall &c : fossil->calls) EXPECT_EQ(c.ah, 0x03);
  EXPECT_EQ(elapsed_ms(), 0u);
}

}  // namespace
