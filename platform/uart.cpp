// The virtual 8250/16550 UARTs of COM1-COM4 and their bridge to the host lines.
#include "platform/uart.h"

#include "platform/coarse_clock.h"
#include "platform/host_line.h"
#include "platform/pic.h"

namespace {

constexpr uint16_t UART_BASES[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr int USUAL_IRQS[4] = {4, 3, 4, 3};
constexpr int FIFO_SIZE = 16;
constexpr uint32_t UART_CLOCK = 115200;  // 1.8432 MHz / 16

// Registers (offsets from the base).
enum : int { RBR_THR = 0, IER = 1, IIR_FCR = 2, LCR = 3, MCR = 4, LSR = 5, MSR = 6, SCR = 7 };

constexpr uint8_t LCR_DLAB = 0x80;
constexpr uint8_t MCR_DTR = 0x01;
constexpr uint8_t MCR_RTS = 0x02;
constexpr uint8_t MCR_OUT2 = 0x08;
constexpr uint8_t IIR_NONE = 0x01;
constexpr uint8_t IIR_THRE = 0x02;
constexpr uint8_t IIR_DATA = 0x04;
constexpr uint8_t IIR_TIMEOUT = 0x0C;
constexpr uint8_t IIR_FIFO_ON = 0xC0;

struct Uart {
  bool in_use;  // touched since the reset: its host line is open
  HostLine *line;
  int irq;
  uint8_t ier, lcr, mcr, scr, dll, dlm;
  bool fifo_on;
  int trigger;
  uint8_t fifo[FIFO_SIZE];
  int fifo_pos, fifo_count;
  uint8_t last_received;
  bool thr_full;  // a byte waits in the holding register for the host
  uint8_t thr;
  bool thre_pending;  // transmitter-empty interrupt not yet acknowledged
  bool divisor_set;   // written since DLAB was last cleared
  bool carrier, cts;  // the line's modem status as last read from the host
  uint8_t msr_last;
  uint64_t last_read_ms;
  bool requesting;  // its interrupt is pending and OUT2 lets it reach the IRQ line
};

Uart uarts[4];
uint16_t driven_irqs = 0;  // IRQ lines any UART has raised since the reset

uint64_t now_ms() { return coarse_clock_ms(); }

void reset_uart(Uart &u, int index) {
  u = Uart{};
  u.irq = USUAL_IRQS[index];
  u.trigger = 1;
  u.carrier = false;
  u.cts = true;
}

bool resets_done = false;

void ensure_reset() {
  if (resets_done) return;
  resets_done = true;
  for (int i = 0; i < 4; ++i) reset_uart(uarts[i], i);
}

int capacity(const Uart &u) { return u.fifo_on ? FIFO_SIZE : 1; }

void refresh_status(Uart &u) {
  u.carrier = host_line_carrier(u.line);
  u.cts = host_line_cts(u.line);
}

// Reads the host when asked, otherwise at most once per step of the coarse
// clock (a few milliseconds).
void poll_host(Uart &u, bool read_host, uint64_t now) {
  if (!read_host && now == u.last_read_ms) return;
  u.last_read_ms = now;
  host_line_fill(u.line, true);
  refresh_status(u);
}

void take_from_host(Uart &u) {
  while (u.fifo_count < capacity(u)) {
    int byte = host_line_take(u.line);
    if (byte < 0) break;
    u.fifo[(u.fifo_pos + u.fifo_count) % FIFO_SIZE] = static_cast<uint8_t>(byte);
    ++u.fifo_count;
  }
}

uint8_t interrupt_source(const Uart &u) {
  if ((u.ier & 0x01) && u.fifo_count > 0) {
    return u.fifo_on && u.fifo_count < u.trigger ? IIR_TIMEOUT : IIR_DATA;
  }
  if ((u.ier & 0x02) && u.thre_pending) return IIR_THRE;
  return IIR_NONE;
}

// Drives one IRQ line from the UARTs jumpered to it; the controller hears
// only changes. A line no UART has raised is left to whoever else drives it.
void drive_irq(int irq) {
  bool high = false;
  for (const Uart &u : uarts) high = high || (u.requesting && u.irq == irq);
  const auto bit = static_cast<uint16_t>(1u << irq);
  if (high) driven_irqs = static_cast<uint16_t>(driven_irqs | bit);
  if ((driven_irqs & bit) && pic_line(irq) != high) pic_set_line(irq, high);
}

// Recomputes one UART's request after its state changed; its IRQ line only
// when the request did.
void update_irq(Uart &u) {
  const bool requesting = u.in_use && (u.mcr & MCR_OUT2) && interrupt_source(u) != IIR_NONE;
  if (requesting == u.requesting) return;
  u.requesting = requesting;
  drive_irq(u.irq);
}

Uart &uart_for(uint16_t port) {
  ensure_reset();
  int com = uart_com_at(port);
  Uart &u = uarts[com - 1];
  if (!u.in_use) {
    u.in_use = true;
    u.line = host_line_for_com(com);
    refresh_status(u);
    u.msr_last = 0;
  }
  return u;
}

void flush_holding(Uart &u) {
  if (!u.thr_full) return;
  if (host_line_put(u.line, u.thr) != 0) {
    u.thr_full = false;
    u.thre_pending = true;
  }
}

void apply_speed(Uart &u) {
  unsigned divisor = static_cast<unsigned>(u.dlm) << 8 | u.dll;
  if (divisor != 0) host_line_set_speed(u.line, UART_CLOCK / divisor);
}

void apply_format(Uart &u) {
  int data_bits = 5 + (u.lcr & 0x03);
  int stop_bits = (u.lcr & 0x04) ? 2 : 1;
  int parity = 0;
  if (u.lcr & 0x08) parity = (u.lcr & 0x10) ? 2 : 1;
  host_line_set_format(u.line, data_bits, parity, stop_bits);
}

uint8_t read_register(Uart &u, int reg) {
  switch (reg) {
    case RBR_THR:
      if (u.lcr & LCR_DLAB) return u.dll;
      if (u.fifo_count > 0) {
        u.last_received = u.fifo[u.fifo_pos];
        u.fifo_pos = (u.fifo_pos + 1) % FIFO_SIZE;
        --u.fifo_count;
      }
      return u.last_received;
    case IER:
      return (u.lcr & LCR_DLAB) ? u.dlm : u.ier;
    case IIR_FCR: {
      uint8_t source = interrupt_source(u);
      if (source == IIR_THRE) u.thre_pending = false;
      return static_cast<uint8_t>(source | (u.fifo_on ? IIR_FIFO_ON : 0));
    }
    case LCR:
      return u.lcr;
    case MCR:
      return u.mcr;
    case LSR: {
      flush_holding(u);
      uint8_t lsr = u.fifo_count > 0 ? 0x01 : 0x00;
      if (!u.thr_full) lsr |= 0x60;  // holding register and transmitter empty
      return lsr;
    }
    case MSR: {
      poll_host(u, false, now_ms());
      uint8_t msr = 0;
      if (u.cts) msr |= 0x10;
      if (host_line_alive(u.line)) msr |= 0x20;  // DSR: the line is there
      if (u.carrier) msr |= 0x80;
      uint8_t changed = static_cast<uint8_t>(msr ^ u.msr_last);
      u.msr_last = msr;
      if (changed & 0x10) msr |= 0x01;
      if (changed & 0x20) msr |= 0x02;
      if (changed & 0x80) msr |= 0x08;
      return msr;
    }
    default:
      return u.scr;
  }
}

void write_fifo_control(Uart &u, uint8_t value) {
  static const int triggers[4] = {1, 4, 8, 14};
  bool on = value & 0x01;
  if (on != u.fifo_on || (value & 0x02)) u.fifo_count = u.fifo_pos = 0;
  u.fifo_on = on;
  u.trigger = triggers[value >> 6];
}

void write_register(Uart &u, int reg, uint8_t value) {
  switch (reg) {
    case RBR_THR:
      if (u.lcr & LCR_DLAB) {
        u.dll = value;
        u.divisor_set = true;
        return;
      }
      flush_holding(u);  // a byte still held is overwritten, as on the chip
      u.thr = value;
      u.thr_full = true;
      u.thre_pending = false;
      flush_holding(u);
      return;
    case IER:
      if (u.lcr & LCR_DLAB) {
        u.dlm = value;
        u.divisor_set = true;
        return;
      }
      if ((value & 0x02) && !(u.ier & 0x02) && !u.thr_full) u.thre_pending = true;
      u.ier = value & 0x0F;
      return;
    case IIR_FCR:
      write_fifo_control(u, value);
      return;
    case LCR: {
      uint8_t old = u.lcr;
      u.lcr = value;
      if ((old & LCR_DLAB) && !(value & LCR_DLAB) && u.divisor_set) {
        u.divisor_set = false;
        apply_speed(u);
      }
      if ((old & 0x3F) != (value & 0x3F)) apply_format(u);
      return;
    }
    case MCR: {
      uint8_t old = u.mcr;
      u.mcr = value & 0x1F;
      if ((old ^ u.mcr) & MCR_DTR) host_line_set_dtr(u.line, u.mcr & MCR_DTR);
      if ((old ^ u.mcr) & MCR_RTS) host_line_set_rts(u.line, u.mcr & MCR_RTS);
      return;
    }
    case SCR:
      u.scr = value;
      return;
    default:
      return;  // line and modem status are read-only
  }
}

}  // namespace

int uart_com_at(uint16_t port) {
  switch (port & 0xFFF8) {
    case UART_BASES[0]:
      return 1;
    case UART_BASES[1]:
      return 2;
    case UART_BASES[2]:
      return 3;
    case UART_BASES[3]:
      return 4;
    default:
      return 0;
  }
}

uint8_t uart_read(uint16_t port) {
  Uart &u = uart_for(port);
  uint8_t value = read_register(u, port & 7);
  update_irq(u);
  return value;
}

void uart_write(uint16_t port, uint8_t value) {
  Uart &u = uart_for(port);
  write_register(u, port & 7, value);
  update_irq(u);
}

void uart_service(bool read_host) {
  ensure_reset();
  uint64_t now = 0;
  for (Uart &u : uarts) {
    if (!u.in_use) continue;
    const bool buffered = host_line_buffered(u.line) > 0;
    if (read_host || !buffered) {
      if (now == 0) now = now_ms();
      // Nothing held and the host asked within this clock step: nothing
      // can have changed (the common case while a driver sends).
      if (!read_host && now == u.last_read_ms) continue;
      poll_host(u, read_host, now);
    } else if (u.fifo_count >= capacity(u)) {
      continue;  // no room to move anything
    }
    take_from_host(u);
    update_irq(u);
  }
}

bool uart_input_pending() {
  ensure_reset();
  for (const Uart &u : uarts) {
    if (u.in_use && host_line_buffered(u.line) > 0 && u.fifo_count < capacity(u)) return true;
  }
  return false;
}

int uart_wait_fds(int *fds, int max) {
  ensure_reset();
  int n = 0;
  for (const Uart &u : uarts) {
    if (!u.in_use || n >= max) continue;
    int fd = host_line_input_fd(u.line);
    if (fd >= 0) fds[n++] = fd;
  }
  return n;
}

void uart_set_irq(int com, int irq) {
  ensure_reset();
  if (com < 1 || com > 4 || irq < 1 || irq > 15) return;
  Uart &u = uarts[com - 1];
  const int old = u.irq;
  u.irq = irq;
  drive_irq(old);
  drive_irq(irq);
}

void uart_reset() {
  for (int i = 0; i < 4; ++i) reset_uart(uarts[i], i);
  resets_done = true;
  driven_irqs = 0;
}
