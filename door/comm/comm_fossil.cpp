// FOSSIL mode: every operation is an interrupt 14h call with DX = port - 1.
#include "door/comm/comm_state.h"
#include "door/startup/door_info.h"

namespace {

constexpr uint8_t FOSSIL_INTERRUPT = 0x14;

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

}  // namespace

void comm_fossil_open(int port) {
  CpuRegs regs{};
  regs.ax = cpu_word(0x04, 0);
  regs.bx = 0;
  regs.dx = static_cast<uint16_t>(port - 1);
  cpu_interrupt(FOSSIL_INTERRUPT, regs);
  fossil_call(0x0F, 0x03, port);  // XON/XOFF on transmit and CTS/RTS
  comm_state.port_open = 1;
}

void comm_fossil_close() {
  comm_state.port_open = 0;
  fossil_call(0x05, 0);
}

void comm_fossil_set_baud(int32_t speed) {
  struct SpeedCode {
    int32_t speed;
    uint8_t code;
  };
  // All with 8 data bits, no parity, 1 stop bit.
  static const SpeedCode codes[] = {{300, 0x43},  {1200, 0x83},  {2400, 0xA3}, {4800, 0xC3},
                                    {9600, 0xE3}, {19200, 0x03}, {38400, 0x23}};
  for (const SpeedCode &c : codes) {
    if (c.speed == speed) {
      fossil_call(0x00, c.code);
      return;
    }
  }
}

int comm_fossil_getc() {
  CpuRegs regs = fossil_call(0x02, 0);
  return (cpu_high(regs.ax) & 0x80) ? 0 : cpu_low(regs.ax);
}

void comm_fossil_purge() { fossil_call(0x0A, 0); }

int comm_fossil_char_ready() { return cpu_high(fossil_call(0x03, 0).ax) & 0x01; }

void comm_fossil_putc(uint8_t byte) { fossil_call(0x01, byte); }

int comm_fossil_carrier() { return (cpu_low(fossil_call(0x03, 0).ax) & 0x80) ? 1 : 0; }

void comm_fossil_set_dtr(int up) { fossil_call(0x06, up ? 1 : 0); }
