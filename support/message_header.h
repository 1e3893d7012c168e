// MessageHeader: the 1024-byte record of a conference's header file
// (Mnnnn.HDR), one per message, in ascending message-number order.
#pragma once

#include <cstdint>

#include "support/record_field.h"

inline constexpr size_t MESSAGE_HEADER_SIZE = 1024;

struct MessageHeader {
  uint8_t bytes[MESSAGE_HEADER_SIZE];
};

namespace message_header {
inline constexpr RecordField from{0, 61};
inline constexpr RecordField to{61, 61};
inline constexpr RecordField subject{122, 61};
inline constexpr RecordField extra_text{183, 81};
inline constexpr RecordField date_time{264, 15};  // MM/DD/YY HH:MM
inline constexpr RecordField extra_bytes{279, 16};
inline constexpr RecordField text_offset{295, 4};     // unsigned
inline constexpr RecordField text_length{299, 4};     // unsigned, NUL included
inline constexpr RecordField message_number{303, 4};  // signed
inline constexpr RecordField extra_number{307, 4};
inline constexpr RecordField second_hash{311, 4};
inline constexpr RecordField to_hash{315, 4};
inline constexpr RecordField header_flags{319, 10};
inline constexpr RecordField reserved{329, 695};
static_assert(reserved.offset + reserved.size == MESSAGE_HEADER_SIZE);
}  // namespace message_header
