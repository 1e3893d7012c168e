// The serial driver's state, one set per process, and the parts of the
// driver that its two modes share.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/serial/cpu.h"

inline constexpr int COMM_RING_SIZE = 1024;

struct CommState {
  int16_t port_open;  // set by comm_open, cleared by comm_close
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

// The two modes, called by the operations in comm.cpp once the mode is known.
void comm_uart_open(int port);
void comm_uart_close();
void comm_uart_set_baud(int32_t speed);
void comm_uart_set_format(int data_bits, int parity, int stop_bits);
void comm_uart_set_fifo(int level);
int comm_uart_getc();
int comm_uart_char_ready();
void comm_uart_purge();
void comm_uart_putc(uint8_t byte);
int comm_uart_carrier();
void comm_uart_refresh();  // the line asked afresh for bytes and status
void comm_uart_set_dtr(int up);

void comm_fossil_open(int port);
void comm_fossil_close();
void comm_fossil_set_baud(int32_t speed);
int comm_fossil_getc();
int comm_fossil_char_ready();
void comm_fossil_purge();
void comm_fossil_putc(uint8_t byte);
int comm_fossil_carrier();
void comm_fossil_set_dtr(int up);
