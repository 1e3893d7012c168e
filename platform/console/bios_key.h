// The BIOS keyboard (interrupt 16h) on the host: a 15-key type-ahead buffer
// filled from the console terminal's input through the key decoder. Without a
// console no key is ever waiting.
#pragma once

#include <cstdint>

// How long an ESC waits for the rest of a sequence before it is the Escape
// key on its own.
inline constexpr int KEYBOARD_ESCAPE_WAIT_MS = 100;

// AH = 01h: true and the next key (scan << 8 | ASCII) when one is waiting;
// the key stays in the buffer.
bool bios_key_check(uint16_t *key);

// AH = 00h: takes the next key, blocking in the host until there is one.
uint16_t bios_key_read();

// AH = 05h: puts a key into the buffer as if typed; false when it is full.
bool bios_key_stuff(uint16_t key);

// Takes whatever the console has sent into the buffer; true while the buffer
// can take more, so that a wait may watch the console for input. `took`, if
// given, tells whether that added a key.
bool bios_keyboard_pump(bool *took = nullptr);

// Milliseconds until bytes held as the start of a key sequence count as
// keys of their own (a lone ESC); -1 when none are held.
int bios_keyboard_timeout_ms();
