// The serial side of the PC as a whole: what waits must do for it, and the
// reset tests use between cases.
#pragma once

// Reads the host lines in use, moves received bytes into the UARTs and
// delivers the interrupts that are due. Never blocks.
void pc_serial_service();

// A wait of up to `timeout_ms` that ends early when a line in use (UART or
// FOSSIL) receives something; services the serial side afterwards. Returns at
// once when received bytes are still waiting to be delivered.
void pc_serial_idle(int timeout_ms);

// Descriptors whose input should end an idle wait (the lines in use), and
// whether delivery is still owed without any new input. For idle calls that
// also watch other descriptors (the console).
int pc_serial_wait_fds(int *fds, int max);
bool pc_serial_pending();

// The machine's serial side as at load: lines closed (terminal modes back),
// UARTs, interrupt controllers and vectors reset, the FOSSIL installed again
// when DOOR_FOSSIL=1. The environment is read afresh on the next use.
void pc_serial_reset();
