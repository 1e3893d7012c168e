// Layouts of FAREA.DAT, NETWORK.DAT and the node's DOORS.TMP.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bbsdata/record_files.h"
#include "support/record_field.h"

struct FileAreaRecord {
  uint8_t bytes[FAREA_RECORD_SIZE];
};
struct NetworkRecord {
  uint8_t bytes[NETWORK_RECORD_SIZE];
};
struct DoorRecord {
  uint8_t bytes[DOORS_TMP_RECORD_SIZE];
};

// The directory and listing fields take the room up to the next known field;
// the listing path is given the same width as the directory.
namespace file_area_record {
inline constexpr RecordField name{0, 41};
inline constexpr RecordField directory{41, 162};  // no trailing backslash
inline constexpr RecordField listing{203, 162};   // full path of the listing file
}  // namespace file_area_record
