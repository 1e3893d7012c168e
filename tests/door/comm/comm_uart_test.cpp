// The UART driver register by register, against a fake register file.
#include <gtest/gtest.h>

#include <memory>

#include "comm_fakes.h"
#include "comm_test_fixture.h"
#include "testkit/param_name.h"

namespace {

// Drives the serial driver against a fake register file that logs port accesses in order and
// records whether interrupts were enabled. Parameter tables supply port wiring, speeds and line
// formats, and the tests compare the logged writes with the expected register values. Tests built
// on CommUart open COM1 first and clear the log, so later checks see just their own accesses.
// Received bytes enter through a simulated interrupt and are read back with comm_getc. Hooks on
// register reads change the line state while comm_putc is still waiting, and the fake clock
// measures how long it waited.
struct PortCase {
  int port;
  int irq;
  uint16_t base;
  uint8_t vector;
  uint16_t pic;
  uint8_t mask;
};

class CommUartPorts : public CommTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(CommUartPorts, OpenInterruptCloseProgramTheUartAndController) {
  const PortCase c = GetParam();
  door_info.baud_rate = 2400;
  door_info.com_port = static_cast<int16_t>(c.port);
  door_info.irq = static_cast<int16_t>(c.irq);
  FakeRegisters fake(c.base);
  // Both interrupt controllers start with every line masked, so opening the port must clear
  // exactly one bit. For IRQ 4 that gives 0xFF & ~0x10 = 0xEF.
  fake.memory[0x21] = 0xFF;
  fake.memory[0xA1] = 0xFF;
  const InterruptHandler *before = cpu_get_vector(c.vector);

  comm_open(c.port);

  // The driver first reads the receive buffer and then the interrupt identification register,
  // which drops stale data and pending conditions before anything is enabled.
  ASSERT_GE(fake.log.size(), 2u);
  EXPECT_EQ(fake.log[0].port, c.base);
  EXPECT_FALSE(fake.log[0].write);
  EXPECT_EQ(fake.log[1].port, c.base + 2);
  EXPECT_FALSE(fake.log[1].write);
  EXPECT_NE(cpu_get_vector(c.vector), before);
  // 0x0B is DTR (0x01), RTS (0x02) and OUT2 (0x08). On a PC, OUT2 connects the UART's interrupt
  // output to the controller, so without it no receive interrupt would arrive.
  EXPECT_EQ(fake.writes_to(c.base + 4), std::vector<uint8_t>{0x0B});
  EXPECT_EQ(fake.writes_to(c.base + 1), std::vector<uint8_t>{0x01});
  EXPECT_EQ(fake.writes_to(c.pic + 1), std::vector<uint8_t>{static_cast<uint8_t>(0xFF & ~c.mask)});
  // 0xC1 turns the FIFO on (0x01) with the 14-byte receive trigger (0xC0).
  EXPECT_EQ(fake.writes_to(c.base + 2), std::vector<uint8_t>{0xC1});
  // Interrupt enable, modem control and the controller mask must change with interrupts off, so
  // that no interrupt arrives while the setup is half done.
  for (const BusAccess &a : fake.log) {
    if (a.write && (a.port == c.base + 1 || a.port == c.base + 4 || a.port == c.pic + 1)) {
      EXPECT_FALSE(a.interrupts_on) << "port " << a.port;
    }
  }
  // The controller that does not serve this IRQ must keep its mask untouched.
  const uint16_t other_pic = c.pic == 0x20 ? 0xA0 : 0x20;
  EXPECT_TRUE(fake.writes_to(other_pic + 1).empty());

  // The receive interrupt stores the byte and ends at the right controllers.
  fake.log.clear();
  fake.interrupt(c.vector, {'a', 'b'});
  std::vector<uint16_t> eoi_ports;
  for (const BusAccess &a : fake.log) {
    if (a.write) {
      EXPECT_EQ(a.value, 0x20);
      eoi_ports.push_back(a.port);
    }
  }
  // IRQ 8 to 15 reach the processor through the second controller, which is chained to the first,
  // so both need an end-of-interrupt: 0xA0, then 0x20. Lower IRQs need just 0x20.
  if (c.pic == 0xA0) {
    EXPECT_EQ(eoi_ports, (std::vector<uint16_t>{0xA0, 0x20}));
  } else {
    EXPECT_EQ(eoi_ports, (std::vector<uint16_t>{0x20}));
  }
  EXPECT_EQ(comm_getc(), 'a');
  EXPECT_EQ(comm_getc(), 'b');
  // An empty ring gives -1, which no received byte can equal.
  EXPECT_EQ(comm_getc(), -1);

  fake.log.clear();
  comm_close();
  EXPECT_EQ(cpu_get_vector(c.vector), before);
  EXPECT_EQ(fake.writes_to(c.base + 2), std::vector<uint8_t>{0x00});
  // Closing sets the mask bit again, which brings the controller back to the 0xFF it held before
  // the open.
  EXPECT_EQ(fake.writes_to(c.pic + 1), std::vector<uint8_t>{0xFF});
  EXPECT_EQ(fake.writes_to(c.base + 1), std::vector<uint8_t>{0x00});
  EXPECT_EQ(fake.writes_to(c.base + 4), (std::vector<uint8_t>{0x03, 0x01}));  // OUT2, then RTS
  // The last modem control write, 0x01, drops RTS and keeps DTR raised, and it comes after
  // interrupts are back on. The mask and interrupt enable writes still need them off.
  for (const BusAccess &a : fake.log) {
    if (a.write && a.port == c.base + 4 && a.value == 0x01) {
      EXPECT_TRUE(a.interrupts_on);
    }
    if (a.write && (a.port == c.pic + 1 || a.port == c.base + 1)) {
      EXPECT_FALSE(a.interrupts_on);
    }
  }
}

// IRQ 0 selects the usual line of the port: IRQ 4 for COM1 and COM3, IRQ 3 for COM2 and COM4. IRQ
// n below 8 uses vector 0x08 + n, and from 8 on 0x70 + n - 8. So IRQ 10 gives vector 0x72 and mask
// bit 1 << 2 = 0x04 on the controller at 0xA0.
INSTANTIATE_TEST_SUITE_P(PortTable, CommUartPorts,
                         ::testing::Values(PortCase{1, 0, 0x3F8, 0x0C, 0x20, 0x10},
                                           PortCase{2, 0, 0x2F8, 0x0B, 0x20, 0x08},
                                           PortCase{3, 0, 0x3E8, 0x0C, 0x20, 0x10},
                                           PortCase{4, 0, 0x2E8, 0x0B, 0x20, 0x08},
                                           PortCase{2, 10, 0x2F8, 0x72, 0xA0, 0x04},
                                           PortCase{1, 5, 0x3F8, 0x0D, 0x20, 0x20},
                                           PortCase{3, 8, 0x3E8, 0x70, 0xA0, 0x01},
                                           PortCase{4, 15, 0x2E8, 0x77, 0xA0, 0x80}),
                         [](const ::testing::TestParamInfo<PortCase> &i) {
                           return "COM" + std::to_string(i.param.port) + "_irq" +
                                  std::to_string(i.param.irq);
                         });

// The fake is a member because it has to outlive the test body: TearDown calls comm_reset before
// the fixture object, and the fake with it, is destroyed.
class CommUart : public CommTest {
 protected:
  // The register file must exist before comm_open touches the ports. Clearing the log afterwards
  // lets a test count its own accesses from zero.
  void open_port() {
    door_info.baud_rate = 2400;
    door_info.com_port = 1;
    fake = std::make_unique<FakeRegisters>(0x3F8);
    comm_open(1);
    fake->log.clear();
  }
  std::unique_ptr<FakeRegisters> fake;
};

TEST_F(CommUart, SecondOpenDoesNothingAndReopenAfterCloseWorks) {
  open_port();
  comm_open(1);
  EXPECT_TRUE(fake->log.empty());
  comm_close();
  fake->log.clear();
  comm_close();  // closed already
  EXPECT_TRUE(fake->log.empty());
  // Writing 0x01 to the interrupt enable register again shows that the close really released the
  // port and did not leave it marked as open.
  comm_open(1);
  EXPECT_EQ(fake->writes_to(0x3F9), std::vector<uint8_t>{0x01});
}

// The divisor is 115200 / speed, so 300 gives 384. A speed is refused when it is zero or negative,
// above 115200, or does not divide evenly: 115200 / 33600 is about 3.43.
struct BaudCase {
  int32_t speed;
  int divisor;  // -1: refused, nothing written
};

class CommUartBaud : public CommUart, public ::testing::WithParamInterface<BaudCase> {};

TEST_P(CommUartBaud, DivisorGoesThroughTheLatchOrTheSpeedIsRefused) {
  open_port();
  // A known line control value shows that the driver sets the latch bit on top of it (0x03 | 0x80
  // = 0x83) and puts it back afterwards.
  fake->memory[0x3FB] = 0x03;
  comm_set_baud(GetParam().speed);
  if (GetParam().divisor < 0) {
    EXPECT_TRUE(fake->log.empty());
    return;
  }
  const auto d = static_cast<unsigned>(GetParam().divisor);
  // The five accesses are one read of line control, the write that opens the latch, two divisor
  // bytes and the write that closes it. For 300 bps the divisor 384 is 0x180, so 0x80 goes to
  // 0x3F8 and 0x01 to 0x3F9.
  ASSERT_EQ(fake->log.size(), 5u);
  EXPECT_FALSE(fake->log[0].write);
  EXPECT_EQ(fake->log[0].port, 0x3FB);
  EXPECT_EQ(fake->writes_to(0x3FB), (std::vector<uint8_t>{0x83, 0x03}));
  EXPECT_EQ(fake->writes_to(0x3F8), std::vector<uint8_t>{static_cast<uint8_t>(d & 0xFF)});
  EXPECT_EQ(fake->writes_to(0x3F9), std::vector<uint8_t>{static_cast<uint8_t>(d >> 8)});
  // While the latch is open, 0x3F8 and 0x3F9 address the divisor instead of data and interrupt
  // enable. A receive interrupt in that time would read a divisor byte as data.
  for (const BusAccess &a : fake->log) EXPECT_FALSE(a.interrupts_on);
  EXPECT_TRUE(cpu_interrupts_enabled());
}

INSTANTIATE_TEST_SUITE_P(Speeds, CommUartBaud,
                         ::testing::Values(BaudCase{300, 384}, BaudCase{2400, 48},
                                           BaudCase{9600, 12}, BaudCase{14400, 8},
                                           BaudCase{57600, 2}, BaudCase{115200, 1}, BaudCase{0, -1},
                                           BaudCase{33600, -1}, BaudCase{230400, -1},
                                           BaudCase{-9600, -1}),
                         [](const ::testing::TestParamInfo<BaudCase> &i) {
                           return "bps_" + testkit::param_number(i.param.speed);
                         });

// The expected value is data - 5 in the low two bits, plus 0x04 for two stop bits, plus 0x18 for
// parity 1 (even) or 0x08 for parity 2 (odd). So 7 data bits, parity 2 and 2 stop bits give 0x02 +
// 0x04 + 0x08 = 0x0E.
struct FormatCase {
  int data, parity, stop;
  int lcr;  // -1: nothing written
};

class CommUartFormat : public CommUart, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(CommUartFormat, LineControlOrNothing) {
  open_port();
  const FormatCase c = GetParam();
  comm_set_format(c.data, c.parity, c.stop);
  if (c.lcr < 0) {
    EXPECT_TRUE(fake->log.empty());
    return;
  }
  // A single write and no read: the register is set as a whole, not merged with its old value.
  ASSERT_EQ(fake->log.size(), 1u);
  EXPECT_EQ(fake->log[0].port, 0x3FB);
  EXPECT_EQ(fake->log[0].value, c.lcr);
  EXPECT_FALSE(fake->log[0].interrupts_on);
}

INSTANTIATE_TEST_SUITE_P(Formats, CommUartFormat,
                         ::testing::Values(FormatCase{8, 0, 1, 0x03}, FormatCase{7, 1, 1, 0x1A},
                                           FormatCase{7, 2, 2, 0x0E}, FormatCase{5, 0, 2, 0x04},
                                           FormatCase{6, 2, 1, 0x09}, FormatCase{9, 0, 1, -1},
                                           FormatCase{4, 0, 1, -1}, FormatCase{8, 3, 1, -1},
                                           FormatCase{8, -1, 1, -1}, FormatCase{8, 0, 3, -1},
                                           FormatCase{8, 0, 0, -1}),
                         [](const ::testing::TestParamInfo<FormatCase> &i) {
                           return "data" + testkit::param_number(i.param.data) + "_parity" +
                                  testkit::param_number(i.param.parity) + "_stop" +
                                  testkit::param_number(i.param.stop);
                         });

TEST_F(CommUart, FifoLevels) {
  open_port();
  // 1, 4, 8 and 14 are the trigger levels a 16550 offers. Other values switch the FIFO off with
  // 0x00 rather than being rounded to a near level.
  const std::pair<int, uint8_t> levels[] = {{1, 0x01}, {4, 0x41}, {8, 0x81}, {14, 0xC1},
                                            {2, 0x00}, {0, 0x00}, {16, 0x00}};
  for (const auto &[level, control] : levels) {
    fake->log.clear();
    comm_set_fifo(level);
    EXPECT_EQ(fake->writes_to(0x3FA), std::vector<uint8_t>{control}) << "level " << level;
  }
}

TEST_F(CommUart, SetPortActsOnlyOnAnOpenPort) {
  door_info.baud_rate = 2400;
  door_info.com_port = 1;
  // The fake listens on the port although it was never opened, so a stray access would show in the
  // log.
  FakeRegisters closed(0x3F8);
  comm_set_port(2400, 8, 0, 1);
  EXPECT_TRUE(closed.log.empty());
}

TEST_F(CommUart, FlowBytesAreNotStoredAndAFullRingDropsNewBytes) {
  open_port();
  // 0x13 (XOFF) and 0x11 (XON) steer the output and stay out of the ring, so two of the four bytes
  // can be read.
  fake->interrupt(0x0C, {0x13, 'a', 0x11, 'b'});
  EXPECT_EQ(comm_char_ready(), 1);
  EXPECT_EQ(comm_getc(), 'a');
  EXPECT_EQ(comm_getc(), 'b');
  EXPECT_EQ(comm_char_ready(), 0);
  EXPECT_EQ(comm_getc(), -1);

  // 1100 bytes into a 1024-byte ring: the first 1023 stay, in order.
  for (int i = 0; i < 1100; ++i) fake->received.push_back(static_cast<uint8_t>('0' + i % 10));
  // One interrupt must drain all 1100 waiting bytes, including the 77 that no longer fit. The
  // repeating digits show a lost or reordered byte.
  cpu_take_interrupt(0x0C);
  int count = 0;
  for (int c = comm_getc(); c >= 0; c = comm_getc()) {
    EXPECT_EQ(c, '0' + count % 10);
    ++count;
  }
  EXPECT_EQ(count, 1023);
  // Room again after reading.
  fake->interrupt(0x0C, {'z'});
  EXPECT_EQ(comm_getc(), 'z');
}

TEST_F(CommUart, PutcRaisesModemControlThenWritesWithInterruptsOff) {
  open_port();
  comm_putc('Q');
  EXPECT_EQ(fake->sent(), std::vector<uint8_t>{'Q'});
  EXPECT_EQ(fake->memory[0x3FC] & 0x0B, 0x0B);
  for (const BusAccess &a : fake->log) {
    if (a.write && a.port == 0x3F8) {
      EXPECT_FALSE(a.interrupts_on);
    }
  }
  EXPECT_TRUE(cpu_interrupts_enabled());
}

// The three events that end an XOFF hold. A byte other than XON also counts, and is stored as
// normal input.
enum class Release { xon, other_byte, carrier_loss };

class CommUartXoff : public CommUart, public ::testing::WithParamInterface<Release> {};

TEST_P(CommUartXoff, XoffHoldsOutputUntilReleased) {
  open_port();
  fake->interrupt(0x0C, {0x13});
  int status_reads = 0;
  // The hook counts reads of modem status, which comm_putc polls while it is held, and fires on
  // the 50th alone. Other ports return before the counter moves, so register reads made by the
  // nested interrupt do not disturb it.
  fake->before_read = [&](uint16_t port) {
    if (port != 0x3FE || ++status_reads != 50) return;
    EXPECT_TRUE(fake->sent().empty());  // still held
    switch (GetParam()) {
      case Release::xon:
        fake->interrupt(0x0C, {0x11});
        break;
      case Release::other_byte:
        fake->interrupt(0x0C, {'x'});
        break;
      case Release::carrier_loss:
        // 0x10 is CTS without carrier (0x80). The hold ends, and as CTS is still up the byte goes
        // out.
        fake->modem_status = 0x10;
        break;
    }
  };
  comm_putc('A');
  EXPECT_GE(status_reads, 50);
  EXPECT_EQ(fake->sent(), std::vector<uint8_t>{'A'});
  if (GetParam() == Release::other_byte) {
    EXPECT_EQ(comm_getc(), 'x');
  } else {
    EXPECT_EQ(comm_getc(), -1);
  }
  // Released for good: the next byte goes at once.
  fake->before_read = nullptr;
  comm_putc('B');
  EXPECT_EQ(fake->sent(), (std::vector<uint8_t>{'A', 'B'}));
}

INSTANTIATE_TEST_SUITE_P(Releases, CommUartXoff,
                         ::testing::Values(Release::xon, Release::other_byte,
                                           Release::carrier_loss),
                         [](const ::testing::TestParamInfo<Release> &i) {
                           return std::string(i.param == Release::xon          ? "xon"
                                              : i.param == Release::other_byte ? "other_byte"
                                                                               : "carrier_loss");
                         });

// 2160 tick changes are about 118.7 s.
constexpr uint64_t ALLOWANCE_MS = 2160ull * 10000 / 182;

TEST_F(CommUart, CtsThatNeverComesUsesTheWholeAllowanceAndDropsTheByte) {
  open_port();
  fake->modem_status = 0x80;  // carrier, no CTS
  comm_putc('A');
  EXPECT_TRUE(fake->sent().empty());
  // The fake clock makes the wait of nearly two minutes testable. The margin of 100 ms is a little
  // under two ticks of about 55 ms.
  EXPECT_NEAR(static_cast<double>(elapsed_ms()), static_cast<double>(ALLOWANCE_MS), 100.0);
}

TEST_F(CommUart, CtsAndTransmitterWaitsShareOneAllowance) {
  open_port();
  fake->modem_status = 0x80;
  fake->transmitter_empty = false;
  // CTS comes after 60 s, but the transmitter stays busy. With a fresh allowance for the second
  // wait the total would be near 178.7 s instead of 118.7 s.
  fake->before_read = [&](uint16_t port) {
    if (port == 0x3FE && elapsed_ms() >= 60000) fake->modem_status = 0x90;
  };
  comm_putc('A');
  EXPECT_TRUE(fake->sent().empty());
  EXPECT_NEAR(static_cast<double>(elapsed_ms()), static_cast<double>(ALLOWANCE_MS), 100.0);

  // CTS after a minute and room after another: sent within the allowance.
  fake->modem_status = 0x80;
  fake->log.clear();
  const uint64_t start = elapsed_ms();
  // Times count from the second call, since the clock keeps running. CTS at 60 s and an empty
  // transmitter at 110 s both fall inside 118.7 s, so the byte is sent.
  fake->before_read = [&](uint16_t port) {
    if (port == 0x3FE && elapsed_ms() - start >= 60000) fake->modem_status = 0x90;
    if (port == 0x3FD && elapsed_ms() - start >= 110000) fake->transmitter_empty = true;
  };
  comm_putc('B');
  EXPECT_EQ(fake->sent(), std::vector<uint8_t>{'B'});
}

TEST_F(CommUart, CarrierIsTheDcdBit) {
  open_port();
  fake->modem_status = 0x90;
  EXPECT_EQ(comm_carrier(), 1);
  fake->modem_status = 0x10;
  EXPECT_EQ(comm_carrier(), 0);
  comm_set_dtr(0);
  // Dropping DTR clears bit 0 alone: 0x0B becomes 0x0A. RTS and OUT2 stay set, so receive
  // interrupts keep working.
  EXPECT_EQ(fake->memory[0x3FC], 0x0A);
  comm_set_dtr(1);
  EXPECT_EQ(fake->memory[0x3FC], 0x0B);
}

}  // namespace
