// Linear probing over the 65521 slots of a user index, as the BBS keeps it.
#include "bbsdata/user_index.h"

#include <cstring>

#include "bbsdata/name_hash.h"
#include "bbsdata/record_files.h"
#include "bbsdata/user_records.h"

uint64_t index_probe_count = 0;

namespace {

// The slot's name, NUL-terminated even when the stored field is not.
void slot_name(const RecordFile &index, char (&out)[USER_NAME_MAX + 2]) {
  const RecordField f = user_index_record::name;
  std::memcpy(out, index.record + f.offset, f.size);
  out[f.size] = '\0';
}

void read_slot(RecordFile &index, uint16_t slot) {
  ++index_probe_count;
  index_read(index, slot);
}

bool slot_is_free(const RecordFile &index) {
  return index.record[user_index_record::name.offset] == '\0';
}

void clear_slot(RecordFile &index, uint16_t slot) {
  std::memset(index.record, 0, INDEX_RECORD_SIZE);
  index_write(index, slot);
}

// True when `hole` lies on the probe path from `home` up to (not including)
// `slot`, so the entry at `slot` may move into it and still be found.
bool hole_on_path(uint16_t home, uint16_t hole, uint16_t slot) {
  if (home <= slot) return home <= hole && hole < slot;
  return hole >= home || hole < slot;  // the path wraps past 65521
}

}  // namespace

uint16_t index_find(RecordFile &index, const char *name) {
  if (!index.is_open) return 0;
  uint16_t s = index_home_slot(name);
  char stored[USER_NAME_MAX + 2];
  for (uint32_t probes = 0; probes < INDEX_SLOTS; ++probes) {
    read_slot(index, s);
    if (slot_is_free(index)) return 0;
    slot_name(index, stored);
    if (index_names_equal(stored, name)) return s;
    s = index_next_slot(s);
  }
  return 0;
}

uint16_t index_insert(RecordFile &index, const char *name, uint16_t user_number) {
  if (!index.is_open || std::strlen(name) > USER_NAME_MAX) return 0;
  uint16_t s = index_home_slot(name);
  for (uint32_t probes = 0; probes < INDEX_SLOTS; ++probes) {
    read_slot(index, s);
    if (slot_is_free(index)) {
      field_set_text(index.record, user_index_record::name, name);
      field_set_u16(index.record, user_index_record::user_number, user_number);
      field_zero(index.record, user_index_record::zero);
      index_write(index, s);
      return s;
    }
    s = index_next_slot(s);
  }
  return 0;
}

uint16_t index_rename(RecordFile &index, const char *old_name, const char *new_name) {
  // A new name the index cannot hold would lose the entry once removed.
  if (std::strlen(new_name) > USER_NAME_MAX) return 0;
  const uint16_t s = index_find(index, old_name);
  if (s == 0) return 0;
  const uint16_t number = field_u16(index.record, user_index_record::user_number);
  clear_slot(index, s);

  // Close the hole: walk the rest of the chain and move back every entry
  // whose probe path passes the hole, until a free slot ends the chain.
  uint16_t hole = s;
  uint16_t i = s;
  char stored[USER_NAME_MAX + 2];
  for (uint32_t steps = 1; steps < INDEX_SLOTS; ++steps) {
    i = index_next_slot(i);
    index_read(index, i);
    if (slot_is_free(index)) break;
    slot_name(index, stored);
    if (!hole_on_path(index_home_slot(stored), hole, i)) continue;
    index_write(index, hole);
    clear_slot(index, i);
    hole = i;
  }
  return index_insert(index, new_name, number);
}

int32_t user_find(const char *name) {
  uint16_t s = index_find(users_idx, name);
  if (s != 0) return field_u16(users_idx.record, user_index_record::user_number);
  s = index_find(alias_idx, name);
  if (s != 0) return field_u16(alias_idx.record, user_index_record::user_number);
  return -1;
}
