// SystemRecord (SYSDAT1.DAT, main directory) and NodeSystemRecord
// (SYSDAT2.DAT, node directory): layouts and default creation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/record_field.h"

inline constexpr size_t SYSTEM_RECORD_SIZE = 4096;

struct SystemRecord {
  uint8_t bytes[SYSTEM_RECORD_SIZE];
};

namespace system_record {
inline constexpr RecordField bbs_name{81, 41};
inline constexpr RecordField sysop_name{122, 61};  // the poster addresses this user
inline constexpr RecordField archive_type{183, 4};
inline constexpr RecordField setting_text{187, 16};
inline constexpr RecordField virus_scan{203, 81};  // %F marks the file
inline constexpr int ARCHIVER_COMMANDS = 14;       // compress, extract for seven archivers
inline constexpr RecordField archiver_commands{284, 14 * 81};
inline constexpr RecordField archiver_command(int k) {
  return RecordField{284 + 81 * static_cast<size_t>(k), 81};
}
inline constexpr RecordField date{1418, 9};  // MM/DD/YY
inline constexpr RecordField node_count{1427, 2};
inline constexpr RecordField setting_1429{1429, 2};
inline constexpr RecordField message_total{1431, 2};
inline constexpr RecordField setting_1433{1433, 2};
inline constexpr RecordField setting_1435{1435, 2};
inline constexpr RecordField setting_1437{1437, 2};
inline constexpr RecordField setting_1439{1439, 2};
inline constexpr RecordField setting_1441{1441, 2};
inline constexpr RecordField setting_1443{1443, 2};
inline constexpr RecordField setting_1445{1445, 2};
inline constexpr RecordField window_minutes{1447, 2};
inline constexpr RecordField setting_1449{1449, 2};
inline constexpr RecordField setting_1451{1451, 2};
inline constexpr RecordField setting_1453{1453, 2};
inline constexpr RecordField setting_1455{1455, 2};
inline constexpr RecordField setting_1457{1457, 4};
inline constexpr RecordField flags{1461, 10};  // bits 0-18 in use
inline constexpr unsigned FLAG_BITS_IN_USE = 19;
inline constexpr RecordField reserved{1471, 2625};
static_assert(reserved.offset + reserved.size == SYSTEM_RECORD_SIZE);
}  // namespace system_record

inline constexpr size_t NODE_SYSTEM_RECORD_SIZE = 256;

struct NodeSystemRecord {
  uint8_t bytes[NODE_SYSTEM_RECORD_SIZE];
};

namespace node_system_record {
inline constexpr RecordField node_path{0, 81};  // the node directory with a trailing "\"
inline constexpr RecordField reserved{81, 175};
static_assert(reserved.offset + reserved.size == NODE_SYSTEM_RECORD_SIZE);
}  // namespace node_system_record

// Clears a SystemRecord's flag bits above those in use and its reserved
// tail, as every writer does before writing record 1.
void system_record_clear_unused(uint8_t *record);

// Create SYSDAT1.DAT below main_directory / SYSDAT2.DAT below node_directory
// with every default value when the file does not exist; an existing file,
// even a short one, is left untouched.
void sysdat1_create_default();
void sysdat2_create_default();
