// The virtual 8250/16550 UARTs of COM1-COM4 and their bridge to the host lines.
#include "platform/serial/uart.h"

#include <pthread.h>

#include <atomic>

#include "platform/host/host.h"
#include "platform/serial/cpu.h"
#include "platform/serial/host_line.h"
#include "platform/serial/pic.h"
#include "platform/time/bios_tick.h"

namespace {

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
constexpr uint8_t FCR_CLEAR_RECEIVE = 0x02;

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
  bool thre_pending;       // transmitter-empty interrupt not yet acknowledged
  bool divisor_set;        // written since DLAB was last cleared
  bool carrier, cts, dsr;  // the line's modem status as last read from the host
  uint8_t msr_lines;       // the same as modem status bits (CTS, DSR, DCD)
  uint8_t msr_last;
  uint64_t last_read_ms;
  bool host_held;    // the host line holds received bytes the FIFO may take (RTS is up)
  uint8_t held_bit;  // its bit in held_mask
  bool requesting;   // its interrupt is pending and OUT2 lets it reach the IRQ line
};

constexpr Uart uart_at_load(int index) {
  Uart u{};
  u.irq = USUAL_IRQS[index];
  u.held_bit = static_cast<uint8_t>(1u << index);
  u.trigger = 1;
  u.cts = true;
  u.msr_lines = 0x10;
  return u;
}

Uart uarts[4] = {uart_at_load(0), uart_at_load(1), uart_at_load(2), uart_at_load(3)};
// The UARTs touched since the reset: the services walk only these.
Uart *in_use[4] = {};
int in_use_count = 0;
uint8_t held_mask = 0;     // bit n: COM(n+1) has host_held
uint16_t driven_irqs = 0;  // IRQ lines any UART has raised since the reset
bool irq_raised = false;   // a line rose since the last look for deliverable requests
// The UART in use that was accessed last, by its base port: a driver talks to
// one UART, whose accesses then find it with one comparison. NO_BASE matches
// no port.
constexpr unsigned NO_BASE = 0xFFFF;
unsigned last_base = NO_BASE;
Uart *last_uart = nullptr;

// The coarse clock as the services see it. A driver touches a port several
// times for every byte it sends, and each access is serviced: the clock is
// read again only every CLOCK_USES uses and after any wait of the thread that
// drives the UARTs, so a step of the clock still shows within a few accesses.
// The uses are counted in a plain variable of that thread, with no atomic in
// the accesses' path, so that the compiler may keep one byte's accesses off a
// chain of loads and stores through memory. The wait hook may run on another
// thread, whose waits tell nothing of the driver's: it marks the count used
// up only on the driving thread.
constexpr int CLOCK_USES = 256;
uint64_t clock_seen_ms = 0;
int clock_uses_left = 0;
std::atomic<pthread_t> driving_thread{};

// The clock as last seen, seen afresh when asked or when the accesses have
// used it up (service_due counts them).
uint64_t service_clock(bool fresh) {
  if (fresh || clock_uses_left <= 0) {
    clock_seen_ms = host_coarse_ms();
    clock_uses_left = CLOCK_USES;
  }
  return clock_seen_ms;
}

void clock_stale() {
  if (pthread_equal(pthread_self(), driving_thread.load(std::memory_order_relaxed))) {
    clock_uses_left = 0;
  }
}

void service(bool read_host);

// Whether an access must service the UARTs: host bytes wait for a FIFO, or
// the clock is due for another look. Otherwise nothing can have changed.
inline bool service_due() {
  if (held_mask != 0 || clock_uses_left <= 0) return true;
  --clock_uses_left;
  return false;
}

int capacity(const Uart &u) { return u.fifo_on ? FIFO_SIZE : 1; }

// The far side sends only while RTS is up: with RTS down what the caller
// sends stays in the host line (and the host's socket or terminal buffer).
bool rts_up(const Uart &u) { return (u.mcr & MCR_RTS) != 0; }

void note_held(Uart &u) {
  u.host_held = rts_up(u) && host_line_buffered(u.line) > 0;
  held_mask = static_cast<uint8_t>(u.host_held ? held_mask | u.held_bit : held_mask & ~u.held_bit);
}

void refresh_status(Uart &u) {
  u.carrier = host_line_carrier(u.line);
  u.cts = host_line_cts(u.line);
  u.dsr = host_line_alive(u.line);  // the line is there
  u.msr_lines =
      static_cast<uint8_t>((u.cts ? 0x10 : 0) | (u.dsr ? 0x20 : 0) | (u.carrier ? 0x80 : 0));
}

// Reads the host when asked, otherwise at most once per step of the coarse
// clock (a few milliseconds).
[[gnu::noinline]] void read_from_host(Uart &u, uint64_t now) {
  u.last_read_ms = now;
  host_line_fill(u.line, true);
  refresh_status(u);
  note_held(u);
}

inline void poll_host(Uart &u, bool always, uint64_t now) {
  if (always || now != u.last_read_ms) read_from_host(u, now);
}

void take_from_host(Uart &u) {
  while (rts_up(u) && u.fifo_count < capacity(u)) {
    int byte = host_line_take(u.line);
    if (byte < 0) break;
    u.fifo[(u.fifo_pos + u.fifo_count) % FIFO_SIZE] = static_cast<uint8_t>(byte);
    ++u.fifo_count;
  }
  note_held(u);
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
[[gnu::noinline]] void drive_irq(int irq) {
  bool high = false;
  for (const Uart &u : uarts) high = high || (u.requesting && u.irq == irq);
  const auto bit = static_cast<uint16_t>(1u << irq);
  if (high) driven_irqs = static_cast<uint16_t>(driven_irqs | bit);
  if ((driven_irqs & bit) && pic_line(irq) != high) {
    pic_set_line(irq, high);
    if (high) irq_raised = true;
  }
}

// Takes what a raised line requested once the interrupt flag lets it. Only
// a rising line, a controller's command and the flag's setting can make a
// request deliverable; the controller's port and the flag see to theirs.
[[gnu::noinline]] void deliver_now() {
  if (!cpu_interrupts_enabled()) return;
  irq_raised = false;
  pic_deliver();
}

inline void deliver_raised() {
  if (irq_raised) deliver_now();
}

// Recomputes one UART's request after its state changed; its IRQ line only
// when the request did.
void update_irq(Uart &u) {
  const bool requesting = u.in_use && (u.mcr & MCR_OUT2) && interrupt_source(u) != IIR_NONE;
  if (requesting == u.requesting) return;
  u.requesting = requesting;
  drive_irq(u.irq);
}

// The first access to a UART since the reset opens its host line. Kept out
// of line, as are the service and the delivery, so that the common access
// is a few instructions.
[[gnu::noinline]] void start_using(Uart &u, int com) {
  u.in_use = true;
  u.line = host_line_for_com(com);
  refresh_status(u);
  note_held(u);
  u.msr_last = 0;
  in_use[in_use_count++] = &u;
  driving_thread.store(pthread_self(), std::memory_order_relaxed);
  bios_add_wait_hook(clock_stale);
}

inline Uart &uart_for(uint16_t port) {
  const int com = uart_com_at(port);
  Uart &u = uarts[com - 1];
  if (!u.in_use) start_using(u, com);
  last_base = port & ~7u;
  last_uart = &u;
  return u;
}

void send_holding(Uart &u) {
  const int sent = host_line_put(u.line, u.thr);
  if (sent != 0) {
    u.thr_full = false;
    u.thre_pending = true;
  }
  // Nobody takes the line any more: the carrier shows it at once, not at
  // the next look at the host.
  if (sent < 0 && u.carrier) refresh_status(u);
}

inline void flush_holding(Uart &u) {
  if (u.thr_full) send_holding(u);
}

// A data write into the empty holding register, which goes to the host at
// once.
inline void load_holding(Uart &u, uint8_t value) {
  u.thr = value;
  u.thr_full = true;
  u.thre_pending = false;
  send_holding(u);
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

// The modem status register as read: the lines and what changed since the
// last reading (read for every byte sent: the lines seldom change).
[[gnu::noinline]] uint8_t modem_status_changed(Uart &u) {
  uint8_t msr = u.msr_lines;
  const auto changed = static_cast<uint8_t>(msr ^ u.msr_last);
  u.msr_last = msr;
  if (changed & 0x10) msr |= 0x01;
  if (changed & 0x20) msr |= 0x02;
  if (changed & 0x80) msr |= 0x08;
  return msr;
}

inline uint8_t modem_status(Uart &u) {
  return u.msr_lines == u.msr_last ? u.msr_lines : modem_status_changed(u);
}

inline uint8_t line_status(const Uart &u) {
  uint8_t lsr = u.fifo_count > 0 ? 0x01 : 0x00;
  if (!u.thr_full) lsr |= 0x60;  // holding register and transmitter empty
  return lsr;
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
    case LSR:
      flush_holding(u);
      return line_status(u);
    case MSR:
      poll_host(u, false, service_clock(false));
      return modem_status(u);
    default:
      return u.scr;
  }
}

void write_fifo_control(Uart &u, uint8_t value) {
  static const int triggers[4] = {1, 4, 8, 14};
  bool on = value & 0x01;
  if (on != u.fifo_on || (value & FCR_CLEAR_RECEIVE)) u.fifo_count = u.fifo_pos = 0;
  // What the host received and the FIFO has not taken yet had reached the
  // chip, as far as the program can tell: the receiver reset clears it too.
  if (value & FCR_CLEAR_RECEIVE) {
    host_line_discard_input(u.line);
    note_held(u);
  }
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
      load_holding(u, value);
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
      if ((old ^ u.mcr) & MCR_DTR) {
        host_line_set_dtr(u.line, u.mcr & MCR_DTR);
        refresh_status(u);  // a dropped DTR may have ended the connection
      }
      if ((old ^ u.mcr) & MCR_RTS) {
        host_line_set_rts(u.line, rts_up(u));
        note_held(u);  // raised: what the line holds is due for the FIFO
      }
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

namespace {

void service_before_access() {
  if (!cpu_interrupts_enabled()) return;
  service(false);
  deliver_raised();
}

// Every access can take these: the service when it is due, the register,
// the request it may change, the interrupt that may follow.
[[gnu::noinline]] uint8_t full_port_in(uint16_t port, bool due) {
  if (due) service_before_access();
  Uart &u = uart_for(port);
  const uint8_t value = read_register(u, port & 7);
  update_irq(u);
  deliver_raised();
  return value;
}

[[gnu::noinline]] void full_port_out(uint16_t port, uint8_t value, bool due) {
  if (due) service_before_access();
  Uart &u = uart_for(port);
  write_register(u, port & 7, value);
  update_irq(u);
  deliver_raised();
}

}  // namespace

bool uart_owns_port(uint16_t port) { return (port & ~7u) == last_base || uart_com_at(port) != 0; }

// A driver that sends reads modem control, modem and line status and writes
// modem control and data for every byte. Line and modem control hold only
// what the program wrote, so reading them, or writing modem control as it
// is, sees and changes nothing of the host's: these are answered at once,
// without a service and without counting towards the next look at the
// clock. While no service is due, the status reads and the data write
// change no interrupt request and need nothing from the host either, so
// they are answered here too; every other access takes the full path. Only
// last_uart is answered here, which is in use: any other UART takes the full
// path once and becomes the last. Each path asks service_due once.
uint8_t uart_port_in(uint16_t port) {
  if ((port & ~7u) == last_base) {
    const Uart &u = *last_uart;
    switch (port & 7) {
      case MCR:
        return u.mcr;
      case LCR:
        return u.lcr;
      case LSR:
        if (u.thr_full) break;
        if (service_due()) return full_port_in(port, true);
        return line_status(u);
      case MSR:
        if (clock_seen_ms != u.last_read_ms || u.msr_lines != u.msr_last) break;
        if (service_due()) return full_port_in(port, true);
        return u.msr_lines;
      default:
        break;
    }
  }
  return full_port_in(port, service_due());
}

void uart_port_out(uint16_t port, uint8_t value) {
  if ((port & ~7u) == last_base) {
    Uart &u = *last_uart;
    const unsigned reg = port & 7;
    if (reg == MCR && (value & 0x1F) == u.mcr) return;
    // With the transmitter-empty interrupt off, sending changes no request.
    if (reg == RBR_THR && !(u.lcr & LCR_DLAB) && !(u.ier & 0x02) && !u.thr_full) {
      if (service_due()) {
        full_port_out(port, value, true);
        return;
      }
      load_holding(u, value);
      return;
    }
  }
  full_port_out(port, value, service_due());
}

void uart_service(bool read_host) { service(read_host); }

namespace {

[[gnu::noinline]] void service(bool read_host) {
  if (in_use_count == 0) return;
  const uint64_t now = service_clock(read_host);
  for (int i = 0; i < in_use_count; ++i) {
    Uart &u = *in_use[i];
    if (read_host || !u.host_held) {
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

}  // namespace

bool uart_input_pending() {
  for (int i = 0; i < in_use_count; ++i) {
    const Uart &u = *in_use[i];
    if (rts_up(u) && host_line_buffered(u.line) > 0 && u.fifo_count < capacity(u)) return true;
  }
  return false;
}

int uart_wait_fds(int *fds, int max) {
  int n = 0;
  for (int i = 0; i < in_use_count && n < max; ++i) {
    // Nothing the line receives can reach the program while RTS is down.
    if (!rts_up(*in_use[i])) continue;
    const int fd = host_line_input_fd(in_use[i]->line);
    if (fd >= 0) fds[n++] = fd;
  }
  return n;
}

void uart_set_irq(int com, int irq) {
  if (com < 1 || com > 4 || irq < 1 || irq > 15) return;
  Uart &u = uarts[com - 1];
  const int old = u.irq;
  u.irq = irq;
  drive_irq(old);
  drive_irq(irq);
}

void uart_reset() {
  for (int i = 0; i < 4; ++i) uarts[i] = uart_at_load(i);
  in_use_count = 0;
  held_mask = 0;
  driven_irqs = 0;
  last_base = NO_BASE;
  last_uart = nullptr;
}
