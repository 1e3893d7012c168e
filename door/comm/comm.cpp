// The serial driver's operations: local mode, the closed-port case, and the
// choice between the FOSSIL and the UART.
#include "door/comm/comm.h"

#include <cstring>

#include "door/comm/comm_state.h"
#include "door/startup/door_info.h"

CommState comm_state = {};

namespace {

constexpr uint16_t FOSSIL_SIGNATURE = 0x1954;

bool port_number_valid(int port) { return port >= 1 && port <= 4; }

}  // namespace

CommMode comm_mode() {
  if (door_info.baud_rate == 0) return CommMode::local;
  if (!port_number_valid(door_info.com_port)) return CommMode::inert;
  if (door_info.fossil) return CommMode::fossil;
  // Before the first comm_open there is no UART base to talk to.
  return comm_state.uart_base != 0 ? CommMode::uart : CommMode::inert;
}

void comm_reset() {
  comm_state.port_open = 0;
  comm_state.uart_base = 0;
  comm_state.vector = 0;
  comm_state.pic_base = 0;
  comm_state.irq_mask = 0;
  comm_state.slave = 0;
  comm_state.saved_vector = nullptr;
  std::memset(comm_state.receive_ring, 0, sizeof comm_state.receive_ring);
  comm_state.head.store(0);
  comm_state.tail.store(0);
  comm_state.hardware_flow = 1;
  comm_state.software_flow = 1;
  comm_state.flow_paused.store(0);
  comm_state.receive_held.store(0);
}

namespace {

// The two flow-control switches are on from load.
struct CommAtLoad {
  CommAtLoad() { comm_reset(); }
} comm_at_load;

}  // namespace

int fossil_detect() {
  const InterruptHandler *handler = cpu_get_vector(0x14);
  uint16_t word = static_cast<uint16_t>(handler->entry[6] | handler->entry[7] << 8);
  door_info.fossil = word == FOSSIL_SIGNATURE ? 1 : 0;
  return door_info.fossil;
}

void comm_open(int port) {
  if (door_info.baud_rate == 0 || comm_state.port_open || !port_number_valid(port)) return;
  if (door_info.fossil) {
    comm_fossil_open(port);
  } else {
    comm_uart_open(port);
  }
}

void comm_close() {
  if (door_info.baud_rate == 0 || !comm_state.port_open) return;
  if (door_info.fossil) {
    comm_fossil_close();
  } else {
    comm_uart_close();
  }
}

void comm_set_baud(int32_t speed) {
  if (speed == 0) return;
  switch (comm_mode()) {
    case CommMode::fossil:
      comm_fossil_set_baud(speed);
      break;
    case CommMode::uart:
      comm_uart_set_baud(speed);
      break;
    default:
      break;
  }
}

void comm_set_format(int data_bits, int parity, int stop_bits) {
  if (comm_mode() == CommMode::uart) comm_uart_set_format(data_bits, parity, stop_bits);
}

void comm_set_port(int32_t speed, int data_bits, int parity, int stop_bits) {
  if (!comm_state.port_open) return;
  comm_set_baud(speed);
  comm_set_format(data_bits, parity, stop_bits);
}

void comm_set_fifo(int level) {
  if (comm_mode() == CommMode::uart) comm_uart_set_fifo(level);
}

int comm_getc() {
  switch (comm_mode()) {
    case CommMode::fossil:
      return comm_fossil_getc();
    case CommMode::uart:
      return comm_uart_getc();
    default:
      return 0;
  }
}

int comm_char_ready() {
  switch (comm_mode()) {
    case CommMode::fossil:
      return comm_fossil_char_ready();
    case CommMode::uart:
      return comm_uart_char_ready();
    default:
      return 0;
  }
}

void comm_purge() {
  if (!comm_state.port_open) return;  // a closed port's FIFO stays off
  switch (comm_mode()) {
    case CommMode::fossil:
      comm_fossil_purge();
      break;
    case CommMode::uart:
      comm_uart_purge();
      break;
    default:
      break;
  }
}

void comm_putc(int byte) {
  switch (comm_mode()) {
    case CommMode::fossil:
      comm_fossil_putc(static_cast<uint8_t>(byte));
      break;
    case CommMode::uart:
      comm_uart_putc(static_cast<uint8_t>(byte));
      break;
    default:
      break;
  }
}

void comm_puts(const char *text) {
  for (const char *p = text; *p; ++p) comm_putc(static_cast<uint8_t>(*p));
}

int comm_carrier() {
  switch (comm_mode()) {
    case CommMode::local:
      return 1;
    case CommMode::fossil:
      return comm_fossil_carrier();
    case CommMode::uart:
      return comm_uart_carrier();
    default:
      return 0;
  }
}

int comm_carrier_now() {
  if (comm_mode() == CommMode::uart) comm_uart_refresh();
  return comm_carrier();
}

void comm_set_dtr(int up) {
  switch (comm_mode()) {
    case CommMode::fossil:
      comm_fossil_set_dtr(up);
      break;
    case CommMode::uart:
      comm_uart_set_dtr(up);
      break;
    default:
      break;
  }
}
