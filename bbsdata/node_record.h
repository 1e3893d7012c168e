// NodeRecord (NODE.DAT, node directory): layout and default creation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/record_field.h"

inline constexpr size_t NODE_RECORD_BYTES = 4096;

struct NodeRecord {
  uint8_t bytes[NODE_RECORD_BYTES];
};

namespace node_record {
inline constexpr RecordField modem_init{0, 81};  // ^M stands for a carriage return
inline constexpr RecordField setting_text{81, 5};
inline constexpr RecordField modem_reset{86, 16};
inline constexpr RecordField modem_answer{102, 16};
inline constexpr RecordField modem_hang_up{118, 16};
inline constexpr RecordField modem_off_hook{134, 16};
inline constexpr RecordField date{150, 9};  // MM/DD/YY
inline constexpr RecordField node_number{159, 2};
inline constexpr RecordField setting_161{161, 2};
inline constexpr RecordField setting_163{163, 2};
inline constexpr RecordField setting_165{165, 2};
inline constexpr RecordField setting_167{167, 2};
inline constexpr RecordField setting_169{169, 2};
inline constexpr RecordField setting_171{171, 2};
inline constexpr RecordField setting_173{173, 2};
inline constexpr RecordField setting_175{175, 4};
inline constexpr RecordField flags{179, 10};  // bits 0-10 in use
inline constexpr unsigned FLAG_BITS_IN_USE = 11;
inline constexpr RecordField reserved{189, 3907};
static_assert(reserved.offset + reserved.size == NODE_RECORD_BYTES);
}  // namespace node_record

// Creates NODE.DAT below node_directory with every default value when it
// does not exist, counting the node in SYSDAT1.DAT's node_count and storing
// the new count as the node's number. An existing file is left untouched.
void node_create_default();
