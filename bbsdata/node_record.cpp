// Default creation of NODE.DAT, which also counts the new node in the
// system record and numbers it.
#include "bbsdata/node_record.h"

#include <cstring>

#include "bbsdata/bbs_data.h"
#include "bbsdata/record_files.h"
#include "bbsdata/share.h"
#include "bbsdata/system_record.h"
#include "bbsdata/text_helpers.h"

namespace {

struct NumberDefault {
  RecordField field;
  uint16_t value;
};

const NumberDefault NODE_NUMBER_DEFAULTS[] = {
    {node_record::setting_161, 1}, {node_record::setting_163, 5}, {node_record::setting_165, 1},
    {node_record::setting_167, 0}, {node_record::setting_169, 3}, {node_record::setting_171, 0},
    {node_record::setting_173, 0}};

// Adds the node to the system record's node_count and gives the new count.
// The count's lock is held from the read to the write, so nodes created at
// the same moment get different numbers.
uint16_t node_count_new_node() {
  sysdat1_open();
  sysdat1_check(1);
  if (sysdat1_file.is_open != 0) hold_lock = 1;
  sysdat1_read(1);
  uint8_t *system = sysdat1_file.record;
  auto count = static_cast<uint16_t>(field_u16(system, system_record::node_count) + 1);
  field_set_u16(system, system_record::node_count, count);
  system_record_clear_unused(system);
  sysdat1_write(1);
  sysdat1_close();
  return count;
}

}  // namespace

void node_create_default() {
  char path[PATH_JOIN_SIZE];
  if (path_join(path, sizeof path, node_directory, "NODE.DAT") != nullptr && file_exists(path)) {
    return;
  }
  uint8_t *record = node_file.record;
  std::memset(record, 0, NODE_RECORD_BYTES);
  field_set_text(record, node_record::modem_init, "ATS0=0Q0E0M0V1H0S2=43X1^M");
  field_set_text(record, node_record::setting_text, "ARQ");
  field_set_text(record, node_record::modem_reset, "ATZ^M");
  field_set_text(record, node_record::modem_answer, "ATA^M");
  field_set_text(record, node_record::modem_hang_up, "ATH0^M");
  field_set_text(record, node_record::modem_off_hook, "ATH1^M");

  uint16_t number = node_count_new_node();

  field_set_text(record, node_record::date, "01/01/90");
  field_set_u16(record, node_record::node_number, number);
  for (const NumberDefault &d : NODE_NUMBER_DEFAULTS) field_set_u16(record, d.field, d.value);
  field_set_u32(record, node_record::setting_175, 2400);
  // Flag bit 5 set; bits 0-4 and 6-10 clear.
  field_zero(record, node_record::flags);
  record[node_record::flags.offset] = 0x20;
  if (!node_open()) return;
  bits_clear(record + node_record::flags.offset, node_record::FLAG_BITS_IN_USE,
             node_record::flags.size);
  field_zero(record, node_record::reserved);
  node_write(1);
  node_close();
}
