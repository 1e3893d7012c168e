// The serial port driver: all traffic with the caller's modem.
//
// Two modes, chosen once by fossil_detect: a FOSSIL driver on interrupt 14h
// serves every operation, or the driver programs the 8250/16450/16550 UART
// itself, receiving through its own interrupt handler (comm_isr) into a
// 1024-byte ring and sending by polling. In local mode (DoorInfo baud_rate 0)
// every operation does nothing and gives a neutral result: comm_getc 0,
// comm_char_ready 0, comm_carrier 1. With a remote speed but a com_port
// outside 1-4 the port stays closed and the operations touch no I/O port:
// comm_getc 0, comm_char_ready 0, comm_carrier 0 (there is no line, so no
// carrier: a door ends at once instead of serving nobody). An open port
// keeps the mode it was opened in until comm_close.
#pragma once

#include <cstdint>

// 1 when a FOSSIL driver is installed (the word 0x1954 six bytes into the
// handler of vector 14h); also stored in door_info.fossil.
int fossil_detect();

// Opens port 1-4 once; comm_close gives the UART, the interrupt controller
// and the vector back as they were, leaving DTR up.
void comm_open(int port);
void comm_close();

// Speed in bps. UART mode: divisor 115200 / speed; a speed above 115200 or
// one that does not divide 115200 is refused and the speed stays. FOSSIL mode:
// 300, 1200, 2400, 4800, 9600, 19200 and 38400 only.
void comm_set_baud(int32_t speed);
// Data bits 5-8, parity 0 none, 1 even, 2 odd, stop bits 1-2; anything else
// changes nothing. UART mode only.
void comm_set_format(int data_bits, int parity, int stop_bits);
// Speed then format, only while the port is open.
void comm_set_port(int32_t speed, int data_bits, int parity, int stop_bits);
// FIFO trigger level 1, 4, 8 or 14; any other level switches the FIFO off.
void comm_set_fifo(int level);

// The next received byte; -1 when the UART ring is empty; 0 on a FOSSIL
// receive error.
int comm_getc();
int comm_char_ready();
// Throws away every received byte not read yet: the ring, the UART's receive
// FIFO (FOSSIL mode: the driver's input buffer) and what the line holds at
// this moment. Bytes still on their way are received afterwards as usual.
void comm_purge();
// Sends one byte: waits for CTS, while the caller holds output with XOFF, and
// for room in the transmitter, within about 119 seconds for CTS and room
// together; a byte that cannot go in that time is dropped.
void comm_putc(int byte);
void comm_puts(const char *text);
int comm_carrier();
// comm_carrier with the line asked afresh, for a look between long waits of
// the door's own (a child program's): port accesses there are too few for
// the UART's status to be read again on their count.
int comm_carrier_now();
void comm_set_dtr(int up);

// "~" waits 500 ms, "^c" sends c - 64, every other character is sent; every
// byte sent (and a "^" at the very end) is followed by 50 ms.
void comm_send_modem_string(const char *text);

// Drops DTR until the carrier goes (10 s at most), raises it again, and if
// the carrier is still up sends "~~~+++~~~ATH0^M" and waits 10 s more.
void door_hang_up();

// The UART's receive interrupt handler.
void comm_isr();

// Test support: the driver's state as at load (port closed, ring empty, no XOFF).
void comm_reset();
