// Node rings: 1024 bytes at offset 61 of a WHOSON.DAT record, a write and a
// read position, empty when the two are equal. One slot stays free so that a
// full ring never looks empty.
#include "bbsdata/whoson_ring.h"

#include <cstring>

#include "bbsdata/held_update.h"
#include "bbsdata/record_files.h"
#include "bbsdata/user_records.h"

namespace {

uint16_t ring_position(const uint8_t *rec, RecordField f) {
  return static_cast<uint16_t>(field_u16(rec, f) % WHOSON_RING_SIZE);
}

uint16_t ring_advance(uint16_t position) {
  return static_cast<uint16_t>((position + 1) % WHOSON_RING_SIZE);
}

// Stores up to `length` characters; gives how many fit.
int ring_store(uint8_t *rec, const char *text, int length) {
  uint16_t w = ring_position(rec, whoson_record::write_position);
  const uint16_t r = ring_position(rec, whoson_record::read_position);
  int stored = 0;
  while (stored < length && ring_advance(w) != r) {
    rec[whoson_record::ring.offset + w] = static_cast<uint8_t>(text[stored]);
    w = ring_advance(w);
    ++stored;
  }
  field_set_u16(rec, whoson_record::write_position, w);
  field_zero(rec, whoson_record::reserved);
  return stored;
}

bool node_ok(int node) { return whoson_file.is_open && node >= 1; }

int put_chars(int node, const char *text, int length) {
  if (!node_ok(node)) return 0;
  int stored = 0;
  record_held_update(whoson_file, static_cast<uint32_t>(node),
                     [&](uint8_t *rec) { stored = ring_store(rec, text, length); });
  return stored;
}

}  // namespace

bool whoson_has_input(int node) {
  if (!node_ok(node)) return false;
  whoson_read(static_cast<uint32_t>(node));
  return ring_position(whoson_file.record, whoson_record::write_position) !=
         ring_position(whoson_file.record, whoson_record::read_position);
}

int whoson_get_char(int node) {
  if (!whoson_has_input(node)) return -1;
  int c = -1;
  // Another reader may have emptied the ring since the look above; the held
  // read decides, and an empty ring is written back unchanged.
  record_held_update(whoson_file, static_cast<uint32_t>(node), [&c](uint8_t *rec) {
    const uint16_t r = ring_position(rec, whoson_record::read_position);
    if (r == ring_position(rec, whoson_record::write_position)) return;
    c = rec[whoson_record::ring.offset + r];
    field_set_u16(rec, whoson_record::read_position, ring_advance(r));
    field_zero(rec, whoson_record::reserved);
  });
  return c;
}

int whoson_put_char(int node, int c) {
  const char ch = static_cast<char>(c);
  return put_chars(node, &ch, 1);
}

int whoson_put_string(int node, const char *text) {
  return put_chars(node, text, static_cast<int>(std::strlen(text)));
}
