// The virtual PC's serial hardware on its own, through the I/O ports over a
// socketpair: the UART's register file and when the interrupt controllers
// deliver its receive interrupt.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/serial/cpu.h"
#include "platform/serial/pc_serial.h"
#include "platform/serial/port_io.h"
#include "platform/time/bios_tick.h"

namespace {

constexpr uint16_t COM1 = 0x3F8;
constexpr uint8_t COM1_VECTOR = 0x0C;

int handler_runs = 0;
std::string handled;
bool send_eoi = true;

// A receive handler in the style of a driver's: drains the FIFO, then EOI.
void counting_isr(CpuRegs &) {
  ++handler_runs;
  EXPECT_FALSE(cpu_interrupts_enabled());
  while (port_in(COM1 + 5) & 0x01) handled += static_cast<char>(port_in(COM1));
  if (send_eoi) port_out(0x20, 0x20);
}

const InterruptHandler COUNTING_HANDLER = {{0x50}, counting_isr};

class PcSerial : public ::testing::Test {
 protected:
  void SetUp() override {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    line = sv[0];
    peer = sv[1];
    setenv("DOOR_COM1", ("fd:" + std::to_string(line)).c_str(), 1);
    pc_serial_reset();
    handler_runs = 0;
    handled.clear();
    send_eoi = true;
  }

  void TearDown() override {
    pc_serial_reset();
    unsetenv("DOOR_COM1");
    close(line);
    close(peer);
  }

  // COM1 receiving by interrupt on IRQ 4, as a driver sets it up.
  static void program_receive_interrupt() {
    cpu_set_vector(COM1_VECTOR, &COUNTING_HANDLER);
    port_out(COM1 + 4, 0x0B);
    port_out(COM1 + 1, 0x01);
    port_out(COM1 + 2, 0xC1);
    port_out(0x21, port_in(0x21) & ~0x10);
  }

  // The caller sends while the program waits, as programs do, in the PC's
  // own delay.
  void send(const std::string &bytes) const {
    ASSERT_EQ(write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    bios_delay(20);
  }

  int line = -1;
  int peer = -1;
};

TEST_F(PcSerial, RegisterFile) {
  port_out(COM1 + 3, 0x83);  // DLAB, 8N1
  port_out(COM1, 0x30);
  port_out(COM1 + 1, 0x00);
  EXPECT_EQ(port_in(COM1), 0x30);
  EXPECT_EQ(port_in(COM1 + 1), 0x00);
  port_out(COM1 + 3, 0x03);
  EXPECT_EQ(port_in(COM1 + 3), 0x03);
  port_out(COM1 + 1, 0xFF);
  EXPECT_EQ(port_in(COM1 + 1), 0x0F);
  port_out(COM1 + 7, 0x5A);
  EXPECT_EQ(port_in(COM1 + 7), 0x5A);
  port_out(COM1 + 1, 0x00);
  EXPECT_EQ(port_in(COM1 + 2), 0x01);  // no FIFO, nothing pending
  port_out(COM1 + 2, 0xC1);
  EXPECT_EQ(port_in(COM1 + 2), 0xC1);  // FIFO on
  EXPECT_EQ(port_in(COM1 + 5) & 0x61, 0x60);
  EXPECT_EQ(port_in(COM1 + 6) & 0xB0, 0xB0);  // DCD, DSR, CTS
  EXPECT_EQ(port_in(0x300), 0xFF);            // nothing there
}

// A driver's accesses find its UART without a lookup; a second UART in use,
// and a reset, must not let one answer for the other.
TEST_F(PcSerial, EachUartAnswersForItselfAcrossSwitchesAndResets) {
  constexpr uint16_t COM2 = 0x2F8;
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  setenv("DOOR_COM2", ("fd:" + std::to_string(sv[0])).c_str(), 1);
  port_out(COM1 + 3, 0x03);
  port_out(COM1 + 4, 0x0B);
  port_out(COM2 + 3, 0x1B);
  port_out(COM2 + 4, 0x01);
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(port_in(COM1 + 4), 0x0B);
    EXPECT_EQ(port_in(COM2 + 4), 0x01);
    EXPECT_EQ(port_in(COM1 + 3), 0x03);
    EXPECT_EQ(port_in(COM2 + 3), 0x1B);
    port_out(COM2, 'b');
    port_out(COM1 + 4, 0x0B);  // unchanged: answered at once
    port_out(COM1, 'a');
  }
  char buf[4] = {};
  ASSERT_EQ(read(peer, buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "aaa");
  ASSERT_EQ(read(sv[1], buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "bbb");

  // After a reset the first access, a byte sent to the UART used last, opens
  // the line again.
  pc_serial_reset();
  port_out(COM1, 'c');
  ASSERT_EQ(read(peer, buf, 1), 1);
  EXPECT_EQ(buf[0], 'c');
  EXPECT_EQ(port_in(COM2 + 4), 0x00);  // the reset's register file
  pc_serial_reset();
  unsetenv("DOOR_COM2");
  close(sv[0]);
  close(sv[1]);
}

TEST_F(PcSerial, PolledReceiveAndTransmit) {
  port_out(COM1 + 3, 0x03);
  port_out(COM1 + 4, 0x03);  // DTR and RTS: the line may send
  send("hi");
  pc_serial_service();
  std::string got;
  while (port_in(COM1 + 5) & 0x01) got += static_cast<char>(port_in(COM1));
  EXPECT_EQ(got, "hi");
  port_out(COM1, 'o');
  port_out(COM1, 'k');
  char buf[2];
  ASSERT_EQ(read(peer, buf, 2), 2);
  EXPECT_EQ(std::string(buf, 2), "ok");
}

TEST_F(PcSerial, ReceiveInterruptRunsWhenUnmaskedAndEnabled) {
  program_receive_interrupt();
  send("abc");
  port_in(COM1 + 6);  // any port access delivers
  EXPECT_EQ(handler_runs, 1);
  EXPECT_EQ(handled, "abc");
  EXPECT_EQ(port_in(COM1 + 2) & 0x0F, 0x01);  // nothing pending after the drain
}

// A program that touches ports without ever waiting still gets its bytes:
// the host is asked again within a few accesses of a step of the clock.
TEST_F(PcSerial, WithoutAWaitBytesArriveWithinAFewAccesses) {
  program_receive_interrupt();
  ASSERT_EQ(write(peer, "xyz", 3), 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  int accesses = 0;
  // The UARTs look at the clock every 256 accesses: a microsecond or two of
  // a driver's polling.
  while (handler_runs == 0 && accesses < 1000) {
    port_in(COM1 + 6);
    ++accesses;
  }
  EXPECT_EQ(handled, "xyz");
  EXPECT_LE(accesses, 257);
}

TEST_F(PcSerial, MaskedIrqOrClearedOut2OrInterruptsOffHoldDelivery) {
  program_receive_interrupt();
  port_out(0x21, port_in(0x21) | 0x10);
  send("a");
  pc_serial_service();
  EXPECT_EQ(handler_runs, 0);
  EXPECT_EQ(port_in(COM1 + 2) & 0x0F, 0x0C);  // pending in the UART (FIFO time-out)
  port_out(0x21, port_in(0x21) & ~0x10);
  port_in(COM1 + 6);
  EXPECT_EQ(handler_runs, 1);

  port_out(COM1 + 4, 0x03);  // OUT2 off: the IRQ line stays low
  send("b");
  pc_serial_service();
  EXPECT_EQ(handler_runs, 1);
  port_out(COM1 + 4, 0x0B);
  port_in(COM1 + 6);
  EXPECT_EQ(handler_runs, 2);

  cpu_disable_interrupts();
  send("c");
  pc_serial_service();
  port_in(COM1 + 6);
  EXPECT_EQ(handler_runs, 2);
  cpu_enable_interrupts();
  EXPECT_EQ(handler_runs, 3);
  EXPECT_EQ(handled, "abc");
}

TEST_F(PcSerial, WithoutEndOfInterruptTheIrqStaysInService) {
  program_receive_interrupt();
  send_eoi = false;
  send("a");
  pc_serial_service();
  EXPECT_EQ(handler_runs, 1);
  send("b");
  pc_serial_service();
  EXPECT_EQ(handler_runs, 1);
  port_out(0x20, 0x0B);  // read the in-service register
  EXPECT_EQ(port_in(0x20), 0x10);
  port_out(0x20, 0x20);  // the late EOI lets the next request in
  pc_serial_service();
  EXPECT_EQ(handler_runs, 2);
  EXPECT_EQ(handled, "ab");
}

TEST_F(PcSerial, OneInterruptTakesOneFifoLoad) {
  program_receive_interrupt();
  send(std::string(40, 'x'));
  pc_serial_service();
  EXPECT_EQ(handled.size(), 16u);
  EXPECT_TRUE(pc_serial_pending());
  while (pc_serial_pending()) pc_serial_service();
  EXPECT_EQ(handled, std::string(40, 'x'));
}

}  // namespace
