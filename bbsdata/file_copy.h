// Copying a shared file block by block under region locks, keeping the
// source's DOS date and time.
#pragma once

inline constexpr unsigned FILE_COPY_BLOCK = 16384;

// Copies source to destination in 16384-byte blocks, each read and written
// under a lock of its own bytes, both files open deny-write, and gives the
// copy the source's date and time. Reports nothing: a failure ends the copy
// quietly, leaving what was written so far. A destination that is the source
// itself is left alone (opening it for writing would empty it).
void file_copy(const char *source, const char *destination);
