// Direct UART mode: the 8250/16450/16550 and the 8259 programmed register by
// register, the receive interrupt handler and its ring.
#include "door/comm/comm.h"
#include "door/comm/comm_state.h"
#include "door/startup/door_info.h"
#include "platform/serial/port_io.h"
#include "platform/serial/uart.h"
#include "platform/time/bios_tick.h"

namespace {

// Register offsets from the UART base.
enum : uint16_t {
  REG_DATA = 0,     // receive/transmit; divisor low byte while DLAB is set
  REG_IER = 1,      // interrupt enable; divisor high byte while DLAB is set
  REG_IIR_FCR = 2,  // interrupt identification (read), FIFO control (write)
  REG_LCR = 3,
  REG_MCR = 4,
  REG_LSR = 5,
  REG_MSR = 6,
};

constexpr uint8_t LCR_DLAB = 0x80;
constexpr uint8_t MCR_DTR = 0x01;
constexpr uint8_t MCR_RTS = 0x02;
constexpr uint8_t MCR_OUT2 = 0x08;
constexpr uint8_t MCR_DTR_OUT2 = MCR_DTR | MCR_OUT2;
constexpr uint8_t MCR_DTR_RTS_OUT2 = MCR_DTR | MCR_RTS | MCR_OUT2;
constexpr uint8_t LSR_DATA_READY = 0x01;
constexpr uint8_t LSR_THR_EMPTY = 0x20;
constexpr uint8_t MSR_CTS = 0x10;
constexpr uint8_t MSR_DCD = 0x80;
constexpr uint8_t IIR_RECEIVED = 0x04;
constexpr uint8_t FCR_LEVEL_14 = 0xC1;
constexpr uint8_t FCR_CLEAR_RECEIVE = 0x02;
constexpr uint8_t PIC_EOI = 0x20;
constexpr uint16_t MASTER_PIC = 0x20;
constexpr uint16_t SLAVE_PIC = 0xA0;
constexpr uint8_t XON = 0x11;
constexpr uint8_t XOFF = 0x13;
constexpr uint32_t UART_CLOCK = 115200;
constexpr int TICK_ALLOWANCE = 2160;  // about 119 seconds at 18.2 ticks a second
constexpr uint32_t WAIT_PASS_MS = 1;  // the host sleeps this long on each waiting pass
// Receive flow control: the handler lowers RTS once the ring holds the high
// mark, so that the caller's bytes wait in the line instead of being dropped;
// comm_getc raises it again at the low mark. The room above the high mark
// takes what the FIFO still holds and a FIFO load more.
constexpr int RING_HIGH_WATER = COMM_RING_SIZE - 128;
constexpr int RING_LOW_WATER = COMM_RING_SIZE / 2;

// comm_isr as the vector's handler; the bytes stand for its register saves.
const InterruptHandler COMM_ISR_HANDLER = {{0x50, 0x53, 0x51, 0x52, 0x56, 0x57, 0x1E, 0x06},
                                           [](CpuRegs &) { comm_isr(); }};

// A UART's eight registers start at a multiple of eight (the port table's
// bases). Put so, each access's register is known to the compiler where the
// access is inlined, and only the base is compared.
uint16_t reg(uint16_t offset) {
  return static_cast<uint16_t>((comm_state.uart_base & ~7u) | offset);
}

void set_bits(uint16_t port, uint8_t bits) {
  port_out(port, static_cast<uint8_t>(port_in(port) | bits));
}

void clear_bits(uint16_t port, uint8_t bits) {
  port_out(port, static_cast<uint8_t>(port_in(port) & ~bits));
}

int ring_used() {
  const auto used = static_cast<uint16_t>(comm_state.head.load(std::memory_order_relaxed) -
                                          comm_state.tail.load(std::memory_order_relaxed));
  return used % COMM_RING_SIZE;
}

// In the handler: RTS down while the ring is nearly full. Modem control is
// read each time, as a write of the main program's may have raised it again.
void hold_if_nearly_full() {
  if (!comm_state.hardware_flow || ring_used() < RING_HIGH_WATER) return;
  comm_state.receive_held.store(1, std::memory_order_relaxed);
  const uint8_t control = port_in(reg(REG_MCR));
  if (control & MCR_RTS) port_out(reg(REG_MCR), static_cast<uint8_t>(control & ~MCR_RTS));
}

// Interrupts off, so that the handler cannot lower RTS between the read and
// the write of modem control.
void raise_rts() {
  cpu_disable_interrupts();
  set_bits(reg(REG_MCR), MCR_RTS);
  cpu_enable_interrupts();
}

// RTS up again once the ring has room.
[[gnu::noinline]] void release_if_room() {
  if (ring_used() > RING_LOW_WATER) return;
  comm_state.receive_held.store(0, std::memory_order_relaxed);
  raise_rts();
}

// The tick allowance of one comm_putc: each change of the tick count uses
// one unit.
struct TickAllowance {
  uint16_t last_tick;
  int left;

  bool used_up() {
    const uint16_t now = bios_tick();
    if (now != last_tick) {
      last_tick = now;
      --left;
    }
    return left <= 0;
  }
};

void uart_set_fifo(int level) {
  uint8_t control = 0x00;
  switch (level) {
    case 1:
      control = 0x01;
      break;
    case 4:
      control = 0x41;
      break;
    case 8:
      control = 0x81;
      break;
    case 14:
      control = FCR_LEVEL_14;
      break;
    default:
      break;
  }
  port_out(reg(REG_IIR_FCR), control);
}

void uart_open(int port) {
  int irq = door_info.irq >= 0 && door_info.irq <= 15 ? door_info.irq : 0;
  CommPortSetup setup = comm_port_setup(port, irq);
  comm_state.slave = setup.slave;
  comm_state.pic_base = setup.pic_base;
  comm_state.uart_base = setup.uart_base;
  comm_state.vector = setup.vector;
  comm_state.irq_mask = setup.irq_mask;
  // The host's board is jumpered to the IRQ the door was told, as the
  // sysop's card would be.
  uart_set_irq(port, setup.irq);

  port_in(reg(REG_DATA));
  port_in(reg(REG_IIR_FCR));

  cpu_disable_interrupts();
  comm_state.saved_vector = cpu_get_vector(static_cast<uint8_t>(comm_state.vector));
  cpu_set_vector(static_cast<uint8_t>(comm_state.vector), &COMM_ISR_HANDLER);
  comm_state.head.store(0, std::memory_order_relaxed);
  comm_state.tail.store(0, std::memory_order_relaxed);
  comm_state.receive_held.store(0, std::memory_order_relaxed);
  set_bits(reg(REG_MCR), MCR_DTR_RTS_OUT2);
  port_out(reg(REG_IER), 0x01);
  clear_bits(static_cast<uint16_t>(comm_state.pic_base + 1), comm_state.irq_mask);
  cpu_enable_interrupts();

  uart_set_fifo(14);
  comm_state.port_open = 1;
}

void uart_close() {
  comm_state.port_open = 0;
  uart_set_fifo(0);
  cpu_disable_interrupts();
  set_bits(static_cast<uint16_t>(comm_state.pic_base + 1), comm_state.irq_mask);
  port_out(reg(REG_IER), 0x00);
  clear_bits(reg(REG_MCR), MCR_OUT2);
  cpu_set_vector(static_cast<uint8_t>(comm_state.vector), comm_state.saved_vector);
  cpu_enable_interrupts();
  clear_bits(reg(REG_MCR), MCR_RTS);
}

void uart_set_baud(int32_t speed) {
  if (speed <= 0 || speed > static_cast<int32_t>(UART_CLOCK) || UART_CLOCK % speed != 0) return;
  auto divisor = static_cast<uint16_t>(UART_CLOCK / static_cast<uint32_t>(speed));
  cpu_disable_interrupts();
  uint8_t line_control = port_in(reg(REG_LCR));
  port_out(reg(REG_LCR), line_control | LCR_DLAB);
  port_out(reg(REG_DATA), static_cast<uint8_t>(divisor & 0xFF));
  port_out(reg(REG_IER), static_cast<uint8_t>(divisor >> 8));
  port_out(reg(REG_LCR), line_control);
  cpu_enable_interrupts();
}

void uart_set_format(int data_bits, int parity, int stop_bits) {
  if (data_bits < 5 || data_bits > 8 || parity < 0 || parity > 2 || stop_bits < 1 ||
      stop_bits > 2) {
    return;
  }
  int line_control = data_bits - 5;
  if (stop_bits == 2) line_control += 0x04;
  if (parity == 1) line_control += 0x18;
  if (parity == 2) line_control += 0x08;
  cpu_disable_interrupts();
  port_out(reg(REG_LCR), static_cast<uint8_t>(line_control));
  cpu_enable_interrupts();
}

int uart_getc() {
  uint16_t tail = comm_state.tail.load(std::memory_order_relaxed);
  if (comm_state.head.load(std::memory_order_acquire) == tail) return -1;
  uint8_t byte = comm_state.receive_ring[tail];
  comm_state.tail.store(static_cast<uint16_t>((tail + 1) % COMM_RING_SIZE),
                        std::memory_order_release);
  if (comm_state.receive_held.load(std::memory_order_relaxed) != 0) release_if_room();
  return byte;
}

void uart_purge() {
  // The FIFO is reset with its usual setting kept (enabled, level 14, as
  // comm_open leaves it); the ring is emptied as comm_getc would, tail up to
  // head, with the interrupt held off so that nothing lands in between.
  cpu_disable_interrupts();
  port_out(reg(REG_IIR_FCR), FCR_LEVEL_14 | FCR_CLEAR_RECEIVE);
  comm_state.tail.store(comm_state.head.load(std::memory_order_acquire), std::memory_order_release);
  cpu_enable_interrupts();
  // An emptied ring has room: a line held with RTS must not stay held.
  if (comm_state.receive_held.load(std::memory_order_relaxed) != 0) release_if_room();
}

int uart_char_ready() {
  return comm_state.head.load(std::memory_order_acquire) !=
                 comm_state.tail.load(std::memory_order_relaxed)
             ? 1
             : 0;
}

void send_now(uint8_t byte) {
  cpu_disable_interrupts();
  port_out(reg(REG_DATA), byte);
  cpu_enable_interrupts();
}

// CTS, the caller's XOFF and the transmitter, each waited for in turn once
// one of them has to be. The tick count read here is the reference: the
// accesses since the call took a few nanoseconds.
[[gnu::noinline]] void send_after_waits(uint8_t byte) {
  TickAllowance allowance{bios_tick(), TICK_ALLOWANCE};
  if (comm_state.hardware_flow) {
    while (!(port_in(reg(REG_MSR)) & MSR_CTS)) {
      if (allowance.used_up()) return;
      bios_delay(WAIT_PASS_MS);
    }
  }
  if (comm_state.software_flow) {
    while (comm_state.flow_paused.load(std::memory_order_relaxed) &&
           (port_in(reg(REG_MSR)) & MSR_DCD)) {
      // The byte that ends the pause may wait behind a held line: a FIFO
      // load more comes in, which the room above the high mark takes, and
      // the handler lowers RTS again.
      if (comm_state.receive_held.load(std::memory_order_relaxed) != 0) raise_rts();
      bios_delay(WAIT_PASS_MS);
    }
  }
  while (!(port_in(reg(REG_LSR)) & LSR_THR_EMPTY)) {
    if (allowance.used_up()) return;
    bios_delay(WAIT_PASS_MS);
  }
  send_now(byte);
}

// Nearly every byte finds CTS up, no XOFF and the transmitter empty, and goes
// with the same accesses as the waits would make, without them. Flattened,
// as is uart_carrier: the port accesses are inlined where link-time
// optimisation sees their fast paths (the slow paths stay calls).
[[gnu::flatten]] void uart_putc(uint8_t byte) {
  // RTS stays down while the receive side holds the line.
  set_bits(reg(REG_MCR), comm_state.receive_held.load(std::memory_order_relaxed) != 0
                             ? MCR_DTR_OUT2
                             : MCR_DTR_RTS_OUT2);
  const bool clear =
      (!comm_state.hardware_flow || (port_in(reg(REG_MSR)) & MSR_CTS)) &&
      (!comm_state.software_flow || !comm_state.flow_paused.load(std::memory_order_relaxed)) &&
      (port_in(reg(REG_LSR)) & LSR_THR_EMPTY);
  if (clear) {
    send_now(byte);
  } else {
    send_after_waits(byte);
  }
}

[[gnu::flatten]] int uart_carrier() { return (port_in(reg(REG_MSR)) & MSR_DCD) ? 1 : 0; }

void uart_set_dtr(int up) {
  if (up) {
    set_bits(reg(REG_MCR), MCR_DTR);
  } else {
    clear_bits(reg(REG_MCR), MCR_DTR);
  }
}

}  // namespace

void comm_uart_refresh() { uart_service(true); }

void comm_isr() {
  if ((port_in(reg(REG_IIR_FCR)) & 0x07) == IIR_RECEIVED) {
    do {
      uint8_t byte = port_in(reg(REG_DATA));
      if (comm_state.software_flow && byte == XOFF) {
        comm_state.flow_paused.store(1, std::memory_order_relaxed);
      } else if (comm_state.software_flow && byte == XON) {
        comm_state.flow_paused.store(0, std::memory_order_relaxed);
      } else {
        comm_state.flow_paused.store(0, std::memory_order_relaxed);
        uint16_t head = comm_state.head.load(std::memory_order_relaxed);
        auto next = static_cast<uint16_t>((head + 1) % COMM_RING_SIZE);
        // A full ring keeps what it has: the new byte is dropped.
        if (next != comm_state.tail.load(std::memory_order_acquire)) {
          comm_state.receive_ring[head] = byte;
          comm_state.head.store(next, std::memory_order_release);
        }
      }
    } while (port_in(reg(REG_LSR)) & LSR_DATA_READY);
    hold_if_nearly_full();
  }
  if (comm_state.slave) port_out(SLAVE_PIC, PIC_EOI);
  port_out(MASTER_PIC, PIC_EOI);
}

const CommOps comm_uart_ops = {
    .open = uart_open,
    .close = uart_close,
    .set_baud = uart_set_baud,
    .set_format = uart_set_format,
    .set_fifo = uart_set_fifo,
    .getc = uart_getc,
    .char_ready = uart_char_ready,
    .purge = uart_purge,
    .putc = uart_putc,
    .carrier = uart_carrier,
    .set_dtr = uart_set_dtr,
};
