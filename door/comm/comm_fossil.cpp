// FOSSIL mode: every operation is an interrupt 14h call with DX = port - 1.
#include "door/comm/comm_state.h"
#include "door/startup/door_info.h"

namespace {

constexpr uint8_t FOSSIL_INTERRUPT = 0x14;

// The function number goes in AH and its argument in AL; the registers come back with the driver's
// answer. The port is explicit because fossil_open serves the number given to comm_open, which
// need not be door_info.com_port.
CpuRegs fossil_call(uint8_t function, uint8_t al, int port) {
  CpuRegs regs{};
  regs.ax = cpu_word(function, al);
  regs.dx = static_cast<uint16_t>(port - 1);
  cpu_interrupt(FOSSIL_INTERRUPT, regs);
  return regs;
}

CpuRegs fossil_call(uint8_t function, uint8_t al) {
  return fossil_call(function, al, door_info.com_port);
}

void fossil_open(int port) {
  CpuRegs regs{};
  regs.ax = cpu_word(0x04, 0);
  regs.bx = 0;
  regs.dx = static_cast<uint16_t>(port - 1);
  cpu_interrupt(FOSSIL_INTERRUPT, regs);
  fossil_call(0x0F, 0x03, port);  // XON/XOFF on transmit and CTS/RTS
  comm_state.port_open = 1;
}

// Clearing port_open also retires the stored open_row: line_row then goes by the mode as it is
// now.
void fossil_close() {
  comm_state.port_open = 0;
  fossil_call(0x05, 0);
}

void fossil_set_baud(int32_t speed) {
  struct SpeedCode {
    int32_t speed;
    uint8_t code;
  };
  // All with 8 data bits, no parity, 1 stop bit.
  static const SpeedCode codes[] = {{300, 0x43},  {1200, 0x83},  {2400, 0xA3}, {4800, 0xC3},
                                    {9600, 0xE3}, {19200, 0x03}, {38400, 0x23}};
  // A speed not in the table, such as 57600, makes no call, and the driver keeps the speed it had.
  for (const SpeedCode &c : codes) {
    if (c.speed == speed) {
      fossil_call(0x00, c.code);
      return;
    }
  }
}

// Bit 7 of AH marks a failed receive. The 0 given then looks the same as a received zero byte. The
// driver's function 2 waits when nothing has arrived, so ask fossil_char_ready first where a wait
// is unwanted.
int fossil_getc() {
  CpuRegs regs = fossil_call(0x02, 0);
  return (cpu_high(regs.ax) & 0x80) ? 0 : cpu_low(regs.ax);
}

void fossil_purge() { fossil_call(0x0A, 0); }

// Function 3 gives the line status in AH and the modem status in AL: bit 0 of AH means a byte is
// waiting, and fossil_carrier takes bit 7 of AL from the same call.
int fossil_char_ready() { return cpu_high(fossil_call(0x03, 0).ax) & 0x01; }

void fossil_putc(uint8_t byte) { fossil_call(0x01, byte); }

int fossil_carrier() { return (cpu_low(fossil_call(0x03, 0).ax) & 0x80) ? 1 : 0; }

void fossil_set_dtr(int up) { fossil_call(0x06, up ? 1 : 0); }

// The line format is the driver's own, and a FOSSIL has no FIFO setting.
void fossil_ignore_format(int, int, int) {}
void fossil_ignore_fifo(int) {}

}  // namespace

const CommOps comm_fossil_ops = {
    .open = fossil_open,
    .close = fossil_close,
    .set_baud = fossil_set_baud,
    .set_format = fossil_ignore_format,
    .set_fifo = fossil_ignore_fifo,
    .getc = fossil_getc,
    .char_ready = fossil_char_ready,
    .purge = fossil_purge,
    .putc = fossil_putc,
    .carrier = fossil_carrier,
    .set_dtr = fossil_set_dtr,
};
