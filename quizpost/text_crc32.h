// CRC-32 of a NUL-terminated text, used only to tell whether two message
// texts are equal.
#pragma once

#include <cstddef>
#include <cstdint>

// Reflected polynomial 0xEDB88320, initial value 0xFFFFFFFF, over the bytes
// up to the NUL; no final inversion.
uint32_t text_crc32(const char *text);
