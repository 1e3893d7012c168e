// Layouts of FAREA.DAT, NETWORK.DAT and the node's DOORS.TMP.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/record_field.h"

inline constexpr size_t FILE_AREA_RECORD_SIZE = 4096;
inline constexpr size_t NETWORK_RECORD_SIZE = 256;
inline constexpr size_t DOOR_RECORD_SIZE = 42;
inline constexpr size_t NWORK_RECORD_SIZE = 256;

struct FileAreaRecord {
  uint8_t bytes[FILE_AREA_RECORD_SIZE];
};
struct NetworkRecord {
  uint8_t bytes[NETWORK_RECORD_SIZE];
};
struct DoorRecord {
  uint8_t bytes[DOOR_RECORD_SIZE];
};

// The directory and listing fields take the room up to the next known field;
// the listing path is given the same width as the directory.
namespace file_area_record {
inline constexpr RecordField name{0, 41};
inline constexpr RecordField directory{41, 162};  // no trailing backslash
inline constexpr RecordField listing{203, 162};   // full path of the listing file
}  // namespace file_area_record
