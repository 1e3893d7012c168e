// The fake register file and the fake FOSSIL driver.
#include "comm_fakes.h"

#include "platform/serial/port_io.h"
#include "platform/time/bios_tick.h"

namespace {

// The bus and the interrupt handler are plain functions without an object argument, so they reach
// the live fake through these pointers. Just one fake of each kind can be in use at a time.
FakeRegisters *bus_owner = nullptr;
FakeFossil *fossil_owner = nullptr;

uint8_t bus_in(uint16_t port) { return bus_owner->read(port); }
void bus_out(uint16_t port, uint8_t value) { bus_owner->write(port, value); }
const PortBus FAKE_BUS = {bus_in, bus_out};

void fossil_entry(CpuRegs &regs) {
  FossilCall call{cpu_high(regs.ax), cpu_low(regs.ax), regs.bx, regs.dx, bios_clock_ms()};
  FakeFossil &f = *fossil_owner;
  f.calls.push_back(call);
  // The hook runs after the call is logged but before the answer is chosen, so a test can change
  // status or receive for this very call.
  if (f.on_call) f.on_call(call);
  switch (call.ah) {
    case 0x02:
      regs.ax = f.receive;
      break;
    case 0x03:
      regs.ax = f.status;
      break;
    case 0x04:
      regs.ax = 0x1954;
      break;
    default:
      break;
  }
}

const InterruptHandler FAKE_FOSSIL_HANDLER = {
    {0xEB, 0x0E, 0, 0, 0, 0, 0x54, 0x19, 0x1B, 0, 0, 0, 0, 0, 0, 0xCF}, fossil_entry};

}  // namespace

FakeRegisters::FakeRegisters(uint16_t uart_base) : base(uart_base) {
  bus_owner = this;
  port_io_set_bus(&FAKE_BUS);
}

FakeRegisters::~FakeRegisters() {
  // The bus is taken away before the pointer is cleared, so no port access can reach a null owner.
  port_io_set_bus(nullptr);
  bus_owner = nullptr;
}

uint8_t FakeRegisters::read(uint16_t port) {
  // Runs first so that bytes or status a test adds here are seen by this same read.
  if (before_read) before_read(port);
  uint8_t value = 0;
  // Bit 7 of the line control register turns the data port into the divisor latch, which is then
  // ordinary memory.
  bool dlab = memory[static_cast<uint16_t>(base + 3)] & 0x80;
  if (port == base && !dlab) {
    if (!received.empty()) {
      value = received.front();
      received.pop_front();
    }
  } else if (port == base + 2) {
    // 0xC1 says no interrupt is pending and 0xC4 that received data is waiting; an interrupt
    // handler that loops on this register stops once the queue is empty.
    value = received.empty() ? 0xC1 : 0xC4;
  } else if (port == base + 5) {
    // Bit 0 means data ready, and 0x60 means the transmitter can take a byte. With both true the
    // value is 0x61.
    value = static_cast<uint8_t>((received.empty() ? 0 : 0x01) | (transmitter_empty ? 0x60 : 0));
  } else if (port == base + 6) {
    value = modem_status;
  } else {
    value = memory[port];
  }
  log.push_back({false, port, value, cpu_interrupts_enabled(), bios_clock_ms()});
  return value;
}

void FakeRegisters::write(uint16_t port, uint8_t value) {
  log.push_back({true, port, value, cpu_interrupts_enabled(), bios_clock_ms()});
  // A transmitted byte is kept in the log alone, from which sent() recovers it.
  if (port == base && !(memory[static_cast<uint16_t>(base + 3)] & 0x80)) return;  // transmit
  memory[port] = value;
}

std::vector<uint8_t> FakeRegisters::sent() const {
  std::vector<uint8_t> out;
  // Replays the line control writes to tell sent bytes from divisor bytes. A test that sets that
  // register directly in memory leaves no trace here.
  bool dlab = false;
  for (const BusAccess &a : log) {
    if (a.write && a.port == base + 3) dlab = a.value & 0x80;
    if (a.write && a.port == base && !dlab) out.push_back(a.value);
  }
  return out;
}

std::vector<uint64_t> FakeRegisters::sent_times() const {
  std::vector<uint64_t> out;
  bool dlab = false;
  for (const BusAccess &a : log) {
    if (a.write && a.port == base + 3) dlab = a.value & 0x80;
    if (a.write && a.port == base && !dlab) out.push_back(a.time_ms);
  }
  return out;
}

std::vector<uint8_t> FakeRegisters::writes_to(uint16_t port) const {
  std::vector<uint8_t> out;
  for (const BusAccess &a : log) {
    if (a.write && a.port == port) out.push_back(a.value);
  }
  return out;
}

void FakeRegisters::interrupt(uint8_t vector, std::initializer_list<uint8_t> bytes) {
  // New bytes queue behind unread ones, and they must be in place before the handler runs, as it
  // reads them at once.
  received.insert(received.end(), bytes.begin(), bytes.end());
  cpu_take_interrupt(vector);
}

FakeFossil::FakeFossil() {
  fossil_owner = this;
  cpu_set_vector(0x14, &FAKE_FOSSIL_HANDLER);
}

FakeFossil::~FakeFossil() {
  // The vector is removed first, for the same reason as the port bus.
  cpu_set_vector(0x14, nullptr);
  fossil_owner = nullptr;
}

std::vector<uint8_t> FakeFossil::sent() const {
  std::vector<uint8_t> out;
  for (const FossilCall &c : calls) {
    if (c.ah == 0x01) out.push_back(c.al);
  }
  return out;
}

std::vector<uint64_t> FakeFossil::sent_times() const {
  std::vector<uint64_t> out;
  for (const FossilCall &c : calls) {
    if (c.ah == 0x01) out.push_back(c.time_ms);
  }
  return out;
}
