// A virtual 8250/16550 UART for each of COM1-COM4 at the usual I/O addresses
// (0x3F8, 0x2F8, 0x3E8, 0x2E8), bridged to the host line of its COM port.
//
// The register file behaves as the chip's: DLAB and the divisor latch, the
// interrupt enable and identification registers, the 16-byte FIFO with its
// trigger levels (off: a single receive register), line and modem control,
// line and modem status, the scratch register. The far side is the host:
// the divisor sets the line's speed (115200 / divisor, applied when DLAB is
// cleared), line control its format, modem control DTR and RTS, modem status
// shows the line's CTS and carrier, line status received data and room to
// send. With OUT2 set, a pending interrupt raises the board's IRQ line (IRQ 4
// for COM1 and COM3, IRQ 3 for COM2 and COM4 unless set otherwise).
//
// Received bytes move from the host into the FIFO when the UART is serviced
// (before the program touches a port and in waits), never while its own
// interrupt handler runs, so one interrupt drains one FIFO load. The host is
// asked for new bytes in every wait and, while the program only touches ports,
// once per step of the coarse clock: an access looks at the clock every 256
// accesses and after any wait of the thread that drives the UARTs, so a port
// access costs no clock read and no system call. Reading line or modem
// control, and writing modem control as it stands, see and change nothing of
// the host's: they are answered from the register file without a service and
// do not count.
// The far side honours RTS as a modem with hardware flow control does: while
// modem control holds RTS down, nothing moves into the FIFO and waits do not
// wake for the line; its bytes wait in the host line (and the host's socket or
// terminal buffer), so none is lost.
// Resetting the receive FIFO (FIFO control bit 1) also throws away what the
// host holds for the line at that moment: those bytes had arrived before the
// reset, and the chip would have held them in its FIFO.
// Loopback mode is not modelled.
#pragma once

#include <cstdint>

// COM1-COM4's index (0-3) of a port known to be a UART's: 0x3F8, 0x2F8,
// 0x3E8 and 0x2E8 differ only in bits 8 and 4.
inline unsigned uart_index_at(uint16_t port) {
  const unsigned p = port;
  return (~p >> 8 & 1u) | (~p >> 3 & 2u);
}

// The COM number (1-4) whose UART answers at `port`, or 0.
inline int uart_com_at(uint16_t port) {
  if ((port & 0xFEE8u) != 0x2E8u) return 0;
  return 1 + static_cast<int>(uart_index_at(port));
}

// Whether `port` is a UART's, as uart_com_at says; the UART accessed last is
// tried first, so that a driver's accesses to its own UART find it at once.
bool uart_owns_port(uint16_t port);

// The program's IN and OUT at a UART's port. With the processor's interrupt
// flag set, an access that can see the line services the UARTs first (any
// but the control register accesses above); an interrupt raised before or by
// the access is taken before it returns.
uint8_t uart_port_in(uint16_t port);
void uart_port_out(uint16_t port, uint8_t value);

// Moves received bytes from the host lines into the FIFOs of the UARTs in use
// and updates their IRQ lines. `read_host`: also ask the host for new bytes
// (otherwise only once the clock has stepped since the last asking).
void uart_service(bool read_host);

// True when a UART in use has received bytes that its FIFO has not taken yet.
bool uart_input_pending();

// Descriptors of the lines behind the UARTs in use, for an idle wait.
int uart_wait_fds(int *fds, int max);

// The IRQ jumper of COMn's board (1-15).
void uart_set_irq(int com, int irq);

// Back to the state at load (registers cleared, jumpers at their usual IRQs).
void uart_reset();
