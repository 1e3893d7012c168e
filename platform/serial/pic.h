// The two 8259 interrupt controllers of an AT: the master at ports 0x20/0x21
// with IRQ 0-7 at vectors 0x08-0x0F, the slave at 0xA0/0xA1 with IRQ 8-15 at
// vectors 0x70-0x77, cascaded through the master's IRQ 2.
//
// Requests are edge-triggered as on the PC: a rising request line latches the
// IRQ; it is taken when unmasked, not blocked by an IRQ of the same or higher
// priority in service, and the processor's interrupt flag is set. An IRQ stays
// in service until an end-of-interrupt command reaches its controller (both
// controllers for the slave's IRQs).
#pragma once

#include <cstdint>

// Register access through the I/O ports (0x20, 0x21, 0xA0, 0xA1).
uint8_t pic_read(uint16_t port);
void pic_write(uint16_t port, uint8_t value);

// A device's request line for IRQ 0-15, and its level as last set.
void pic_set_line(int irq, bool high);
bool pic_line(int irq);

// Takes every request that can be taken now, running its handler.
void pic_deliver();

// The state at load: IRQ 0, 1 and the cascade unmasked, nothing pending or in
// service, the usual vector bases.
void pic_reset();
