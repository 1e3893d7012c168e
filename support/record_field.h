// Fixed-layout records as byte buffers: a field is an offset and a width, read
// and written through little-endian accessors, never a structure cast over
// the bytes. Text fields hold their text, a NUL and zeros to the field's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

struct RecordField {
  size_t offset;
  size_t size;
};

inline uint16_t le_get16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t le_get32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void le_put16(uint8_t *p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void le_put32(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

inline uint8_t field_u8(const uint8_t *rec, RecordField f) { return rec[f.offset]; }
inline void field_set_u8(uint8_t *rec, RecordField f, uint8_t v) { rec[f.offset] = v; }
inline uint16_t field_u16(const uint8_t *rec, RecordField f) { return le_get16(rec + f.offset); }
inline int16_t field_i16(const uint8_t *rec, RecordField f) {
  return static_cast<int16_t>(le_get16(rec + f.offset));
}
inline void field_set_u16(uint8_t *rec, RecordField f, uint16_t v) { le_put16(rec + f.offset, v); }
inline void field_set_i16(uint8_t *rec, RecordField f, int16_t v) {
  le_put16(rec + f.offset, static_cast<uint16_t>(v));
}
inline uint32_t field_u32(const uint8_t *rec, RecordField f) { return le_get32(rec + f.offset); }
inline int32_t field_i32(const uint8_t *rec, RecordField f) {
  return static_cast<int32_t>(le_get32(rec + f.offset));
}
inline void field_set_u32(uint8_t *rec, RecordField f, uint32_t v) { le_put32(rec + f.offset, v); }
inline void field_set_i32(uint8_t *rec, RecordField f, int32_t v) {
  le_put32(rec + f.offset, static_cast<uint32_t>(v));
}

// The text of a text field: up to its first NUL, never beyond its width.
inline std::string field_text(const uint8_t *rec, RecordField f) {
  const auto *start = reinterpret_cast<const char *>(rec + f.offset);
  const void *nul = std::memchr(start, 0, f.size);
  size_t n = nul ? static_cast<size_t>(static_cast<const char *>(nul) - start) : f.size;
  return std::string(start, n);
}

// Stores text, a NUL and zeros to the field's end; text longer than the
// width less one is cut so the NUL always fits.
inline void field_set_text(uint8_t *rec, RecordField f, std::string_view text) {
  size_t n = text.size() < f.size ? text.size() : f.size - 1;
  std::memset(rec + f.offset, 0, f.size);
  std::memcpy(rec + f.offset, text.data(), n);
}

inline void field_zero(uint8_t *rec, RecordField f) { std::memset(rec + f.offset, 0, f.size); }
