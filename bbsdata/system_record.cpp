// Default creation of SYSDAT1.DAT and SYSDAT2.DAT, and the clean-up every
// writer of the system record makes.
#include "bbsdata/system_record.h"

#include <cstring>

#include "bbsdata/bbs_data.h"
#include "bbsdata/record_files.h"
#include "bbsdata/share.h"
#include "bbsdata/text_helpers.h"

namespace {

// Each create routine returns at once when its file exists; otherwise it builds the record in the
// file object's own buffer, opens the file, clears the unused parts, writes the buffer as record 1
// and closes. That buffer is shared state: whatever record it held is lost, even when the open
// then fails. Entry k of this table goes to archiver_command(k), so its order fixes the layout in
// the record.
const char *const ARCHIVER_DEFAULTS[system_record::ARCHIVER_COMMANDS] = {
    "PKZIP.EXE -a -ex %F", "PKUNZIP.EXE -o %F", "ARJ.EXE a %F", "ARJ.EXE e %F", "LHA.EXE a /m %F",
    "LHA.EXE e %F",        "PAK.EXE a /c %F",   "PAK.EXE e %F", "PAK.EXE a %F", "PAK.EXE e %F",
    "PKZIP.EXE -a -ex %F", "PKUNZIP.EXE -o %F", "RAR.EXE a %F", "RAR.EXE e %F"};

struct NumberDefault {
  RecordField field;
  uint16_t value;
};

// Two-byte fields only, since value is a uint16_t; the four-byte setting_1457 is set on its own.
const NumberDefault SYSTEM_NUMBER_DEFAULTS[] = {
    {system_record::node_count, 0},      {system_record::setting_1429, 0},
    {system_record::message_total, 0},   {system_record::setting_1433, 0},
    {system_record::setting_1435, 0},    {system_record::setting_1437, 60},
    {system_record::setting_1439, 5},    {system_record::setting_1441, 60},
    {system_record::setting_1443, 100},  {system_record::setting_1445, 10},
    {system_record::window_minutes, 60}, {system_record::setting_1449, 1},
    {system_record::setting_1451, 0},    {system_record::setting_1453, 0},
    {system_record::setting_1455, 0}};

// A joined path that does not fit PATH_JOIN_SIZE counts as absent, so the caller goes on to
// create.
bool exists_below(const char *directory, const char *name) {
  char path[PATH_JOIN_SIZE];
  return path_join(path, sizeof path, directory, name) != nullptr && file_exists(path);
}

void system_record_defaults(uint8_t *record) {
  // Clearing first puts zero in every byte no default covers, so nothing the buffer held before
  // reaches the file.
  std::memset(record, 0, SYSTEM_RECORD_SIZE);
  field_set_text(record, system_record::bbs_name, "Unnamed BBS");
  field_set_text(record, system_record::sysop_name, "Joe Sysop");
  field_set_text(record, system_record::archive_type, "ZIP");
  field_set_text(record, system_record::setting_text, "");
  field_set_text(record, system_record::virus_scan, "SCAN.EXE %F /ALL /NOMEM");
  for (int k = 0; k < system_record::ARCHIVER_COMMANDS; ++k) {
    field_set_text(record, system_record::archiver_command(k), ARCHIVER_DEFAULTS[k]);
  }
  field_set_text(record, system_record::date, "01/01/90");
  for (const NumberDefault &d : SYSTEM_NUMBER_DEFAULTS) field_set_u16(record, d.field, d.value);
  field_set_u32(record, system_record::setting_1457, 0);
  // Flag bits 0, 3 and 4 set; 1, 2 and 5-18 clear.
  field_zero(record, system_record::flags);
  record[system_record::flags.offset] = 0x19;
}

}  // namespace

void system_record_clear_unused(uint8_t *record) {
  // Bits 19 to 79 of the ten-byte field go: its third byte keeps bits 16-18 and the seven bytes
  // after it become zero.
  bits_clear(record + system_record::flags.offset, system_record::FLAG_BITS_IN_USE,
             system_record::flags.size);
  field_zero(record, system_record::reserved);
}

void sysdat1_create_default() {
  if (exists_below(main_directory, "SYSDAT1.DAT")) return;
  system_record_defaults(sysdat1_file.record);
  if (!sysdat1_open()) return;
  system_record_clear_unused(sysdat1_file.record);
  sysdat1_write(1);
  sysdat1_close();
}

void sysdat2_create_default() {
  if (exists_below(node_directory, "SYSDAT2.DAT")) return;
  uint8_t *record = sysdat2_file.record;
  std::memset(record, 0, NODE_SYSTEM_RECORD_SIZE);
  // The directory with one trailing backslash ("\" for an empty setting).
  char directory[PATH_JOIN_SIZE];
  // With an empty name path_join adds at most the backslash: "C:\BBS" becomes "C:\BBS\", and a
  // directory already ending in one stays as it is.
  path_join(directory, sizeof directory, node_directory, "");
  field_set_text(record, node_system_record::node_path, directory);
  if (!sysdat2_open()) return;
  field_zero(record, node_system_record::reserved);
  sysdat2_write(1);
  sysdat2_close();
}
