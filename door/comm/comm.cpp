// The serial driver's entry points: the choice of the mode in effect and its
// row of operations, with the rows of local mode and of the closed port.
#include "door/comm/comm.h"

#include <cstring>
#include <iterator>

#include "door/comm/comm_state.h"
#include "door/startup/door_info.h"

CommState comm_state = {};

namespace {

constexpr uint16_t FOSSIL_SIGNATURE = 0x1954;

bool port_number_valid(int port) { return port >= 1 && port <= 4; }

void no_open(int) {}
void no_action() {}
void no_baud(int32_t) {}
void no_format(int, int, int) {}
void no_level(int) {}
void no_byte(uint8_t) {}
int zero() { return 0; }
int one() { return 1; }

// A row with no line behind it: nothing is done, nothing received.
constexpr CommOps no_line(int (*carrier)()) {
  return {
      .open = no_open,
      .close = no_action,
      .set_baud = no_baud,
      .set_format = no_format,
      .set_fifo = no_level,
      .getc = zero,
      .char_ready = zero,
      .purge = no_action,
      .putc = no_byte,
      .carrier = carrier,
      .set_dtr = no_level,
  };
}

// Local mode: a carrier that never drops, so that carrier checks never end a
// local run. A remote speed with no port to talk to: no carrier either.
constexpr CommOps LOCAL_OPS = no_line(one);
constexpr CommOps INERT_OPS = no_line(zero);

// In the order of CommMode.
const CommOps *const ROWS[] = {&LOCAL_OPS, &INERT_OPS, &comm_fossil_ops, &comm_uart_ops};
static_assert(std::size(ROWS) == static_cast<size_t>(CommMode::uart) + 1);

const CommOps &mode_row() { return *ROWS[static_cast<int>(comm_mode())]; }

// The row of the mode in effect, for every operation on the line: the one
// found at comm_open while the port is open, else the mode as it is now
// (local mode, no port, a port closed again).
const CommOps &line_row() { return comm_state.port_open ? *comm_state.open_row : mode_row(); }

// The row that opens and closes the port: the FOSSIL or the UART whatever
// com_port says (comm_open takes its own port number), nothing in local mode.
const CommOps &device_row() {
  if (door_info.baud_rate == 0) return LOCAL_OPS;
  return door_info.fossil ? comm_fossil_ops : comm_uart_ops;
}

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
  comm_state.open_row = nullptr;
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
  if (comm_state.port_open || !port_number_valid(port)) return;
  device_row().open(port);
  if (comm_state.port_open) comm_state.open_row = &mode_row();
}

void comm_close() {
  if (!comm_state.port_open) return;
  device_row().close();
}

void comm_set_baud(int32_t speed) {
  if (speed != 0) line_row().set_baud(speed);
}

void comm_set_format(int data_bits, int parity, int stop_bits) {
  line_row().set_format(data_bits, parity, stop_bits);
}

void comm_set_port(int32_t speed, int data_bits, int parity, int stop_bits) {
  if (!comm_state.port_open) return;
  comm_set_baud(speed);
  comm_set_format(data_bits, parity, stop_bits);
}

void comm_set_fifo(int level) { line_row().set_fifo(level); }

int comm_getc() { return line_row().getc(); }

int comm_char_ready() { return line_row().char_ready(); }

void comm_purge() {
  if (comm_state.port_open) line_row().purge();  // a closed port's FIFO stays off
}

void comm_putc(int byte) { line_row().putc(static_cast<uint8_t>(byte)); }

void comm_puts(const char *text) {
  for (const char *p = text; *p; ++p) comm_putc(static_cast<uint8_t>(*p));
}

int comm_carrier() { return line_row().carrier(); }

int comm_carrier_now() {
  if (comm_mode() == CommMode::uart) comm_uart_refresh();
  return comm_carrier();
}

void comm_set_dtr(int up) { line_row().set_dtr(up); }
