// The user-name hash shared by the user indexes and the message headers, and
// the slot arithmetic of the two hashed index files.
#pragma once

#include <cstdint>

// h = (h * 256 + byte) mod 65521 over the name, a-z counted as A-Z and the
// byte FFh as -1, in signed 32-bit arithmetic (the remainder keeps the sign).
int32_t name_hash(const char *name);

// The slot a name is stored in when nothing collides: hash + 1. A hash made
// negative by FFh bytes is taken modulo 65521 first, so every home slot is a
// real slot (1..65521) rather than a record number outside the index.
uint16_t index_home_slot(const char *name);

// Probe order: 1, 2, ... 65521, then 1 again.
uint16_t index_next_slot(uint16_t slot);
uint16_t index_previous_slot(uint16_t slot);

// Equal names, the letters a-z matched with A-Z and every other byte exactly.
bool index_names_equal(const char *a, const char *b);
