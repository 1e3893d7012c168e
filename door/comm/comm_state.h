// The serial driver's state, one set per process, and the parts of the
// driver that its two modes share.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/serial/cpu.h"

inline constexpr int COMM_RING_SIZE = 1024;

// One way of doing the driver's operations. The entry points of comm.h keep
// the guards all modes share (open once, ports 1-4, speed 0, purge only while
// open) and call the row of the mode in effect.
struct CommOps {
  void (*open)(int port);
  void (*close)();
  void (*set_baud)(int32_t speed);
  void (*set_format)(int data_bits, int parity, int stop_bits);
  void (*set_fifo)(int level);
  int (*getc)();
  int (*char_ready)();
  void (*purge)();
  void (*putc)(uint8_t byte);
  int (*carrier)();
  void (*set_dtr)(int up);
};

struct CommState {
  int16_t port_open;  // set by comm_open, cleared by comm_close
  // The row of the mode comm_open found. The mode's inputs (the door's
  // speed, port and FOSSIL flag) are settled before the port opens, so the
  // per-byte operations of an open port take the row from here instead of
  // working the mode out again on every call.
  const CommOps *open_row;
  uint16_t uart_base;
  uint16_t vector;
  uint16_t pic_base;  // 0x20 master, 0xA0 slave
  uint8_t irq_mask;   // the IRQ's bit in its controller's mask register
  int16_t slave;      // the IRQ is 8-15
  const InterruptHandler *saved_vector;
  uint8_t receive_ring[COMM_RING_SIZE];
  // Written by comm_isr alone (head, the ring, flow_paused) and by the
  // program's reads alone (tail: comm_getc, comm_purge); atomics so that
  // every pass of a wait reads them afresh and the ring bytes are seen
  // before the head that covers them.
  std::atomic<uint16_t> head;
  std::atomic<uint16_t> tail;
  int16_t hardware_flow;  // always on: transmit waits for CTS, receive holds the line with RTS
  int16_t software_flow;  // always on: XOFF/XON pause and resume transmit
  std::atomic<int16_t> flow_paused;
  // RTS is down because the ring is nearly full: set by comm_isr, cleared by
  // comm_getc once the ring has room again.
  std::atomic<int16_t> receive_held;
};

extern CommState comm_state;

// Which way the operations go.
enum class CommMode { local, inert, fossil, uart };

// local: baud_rate 0; inert: a remote speed with com_port outside 1-4, or a
// UART that was never opened; otherwise the FOSSIL or the UART.
CommMode comm_mode();

extern const CommOps comm_uart_ops;    // comm_uart.cpp
extern const CommOps comm_fossil_ops;  // comm_fossil.cpp

// The UART's base, vector, controller and mask for port 1-4 and an IRQ
// (0: the port's usual one).
struct CommPortSetup {
  uint16_t uart_base;
  uint16_t vector;
  uint16_t pic_base;
  uint8_t irq_mask;
  int16_t slave;
  int irq;  // the IRQ in effect
};
CommPortSetup comm_port_setup(int port, int irq);

// The UART's line asked afresh for bytes and status (comm_carrier_now).
void comm_uart_refresh();
