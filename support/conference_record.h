// ConferenceRecord: the 1024-byte record of MCONF.DAT; record n describes
// message conference n.
#pragma once

#include <cstdint>

#include "support/record_field.h"

inline constexpr size_t CONFERENCE_RECORD_SIZE = 1024;

struct ConferenceRecord {
  uint8_t bytes[CONFERENCE_RECORD_SIZE];
};

namespace conference_record {
inline constexpr RecordField bbs_settings{0, 47};         // carried unchanged
inline constexpr RecordField last_message_number{47, 4};  // signed
inline constexpr RecordField bbs_setting2{51, 2};         // carried unchanged
inline constexpr RecordField conference_flags{53, 10};    // bits 8..79 kept clear
inline constexpr RecordField reserved{63, 961};
static_assert(reserved.offset + reserved.size == CONFERENCE_RECORD_SIZE);
}  // namespace conference_record
