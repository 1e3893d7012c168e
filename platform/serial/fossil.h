// A FOSSIL driver on interrupt 14h, present when DOOR_FOSSIL=1, serving
// ports 0-3 (COM1-COM4) from the same host lines as the UARTs.
//
// Its entry point carries the FOSSIL signature 0x1954 six bytes in and the
// highest function number after it. Functions: 00h set speed and format,
// 01h transmit with wait, 02h receive with wait, 03h status, 04h initialise
// (answers 0x1954), 05h de-initialise, 06h DTR, 08h flush output, 09h and 0Ah
// purge output and input, 0Bh transmit without wait, 0Ch peek, 0Fh flow
// control. Status gives line status in AH (bit 0 data ready, bits 5-6 room
// to send) and modem status in AL (bit 7 carrier, bit 4 CTS, bit 3 always).
//
// With XON/XOFF on transmit, XOFF and XON from the caller are taken out of
// the input; XOFF holds transmission until XON, any other byte, or loss of
// carrier. Purging the input (0Ah) also throws away what the host holds for
// the line at that moment. Waiting calls block in the host. A receive with
// wait on a line that has lost its carrier and holds nothing more answers AH
// bit 7 set.
#pragma once

// Installs the driver at vector 14h when DOOR_FOSSIL is "1"; clears its ports.
void fossil_install_if_configured();

// Descriptors of the lines of initialised ports, for an idle wait.
int fossil_wait_fds(int *fds, int max);
