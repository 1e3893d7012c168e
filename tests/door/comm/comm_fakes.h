// Stand-ins for the serial driver's hardware: a register file in place of
// the PC's I/O ports (one UART, the two interrupt controllers and plain
// memory elsewhere) and a FOSSIL driver on interrupt 14h. Both log what the
// driver does, with the fake clock's time and the interrupt flag.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "platform/serial/cpu.h"

struct BusAccess {
  bool write;
  uint16_t port;
  uint8_t value;
  bool interrupts_on;
  uint64_t time_ms;
};

// Installed as the port bus while it lives.
class FakeRegisters {
 public:
  explicit FakeRegisters(uint16_t uart_base);
  ~FakeRegisters();
  FakeRegisters(const FakeRegisters &) = delete;
  FakeRegisters &operator=(const FakeRegisters &) = delete;

  uint16_t base;
  std::vector<BusAccess> log;
  std::map<uint16_t, uint8_t> memory;  // every port but the UART's data and status
  std::deque<uint8_t> received;        // bytes the receive register gives, in order
  uint8_t modem_status = 0x90;         // CTS and DCD up
  bool transmitter_empty = true;
  // Runs before each read the driver makes; tests script events with it.
  std::function<void(uint16_t port)> before_read;

  // Bytes written to the transmit register (DLAB clear), with their times.
  std::vector<uint8_t> sent() const;
  std::vector<uint64_t> sent_times() const;
  // Writes to one port, in order.
  std::vector<uint8_t> writes_to(uint16_t port) const;
  // Delivers a receive interrupt with `bytes` in the FIFO: runs the handler
  // installed at `vector`, as the processor would.
  void interrupt(uint8_t vector, std::initializer_list<uint8_t> bytes);

  uint8_t read(uint16_t port);
  void write(uint16_t port, uint8_t value);
};

struct FossilCall {
  uint8_t ah;
  uint8_t al;
  uint16_t bx;
  uint16_t dx;
  uint64_t time_ms;
};

// Installed at vector 14h while it lives, with the FOSSIL signature.
class FakeFossil {
 public:
  FakeFossil();
  ~FakeFossil();
  FakeFossil(const FakeFossil &) = delete;
  FakeFossil &operator=(const FakeFossil &) = delete;

  std::vector<FossilCall> calls;
  uint16_t status = 0x6088;   // AH: room to send; AL: carrier
  uint16_t receive = 0x0041;  // answer to AH = 02h
  std::function<void(const FossilCall &call)> on_call;

  std::vector<uint8_t> sent() const;  // AL of every AH = 01h call
  std::vector<uint64_t> sent_times() const;
};
