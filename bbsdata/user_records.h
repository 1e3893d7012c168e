// Layouts of the user files below MWORK: USERS.DAT, the two name indexes,
// USERS.SPM and WHOSON.DAT with its node rings.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bbsdata/record_files.h"
#include "support/record_field.h"

// Longest name an index or who-is-on record holds (its NUL follows).
inline constexpr size_t USER_NAME_MAX = 60;

// Slots of USERS.IDX and ALIAS.IDX; a prime, and the modulus of name_hash.
inline constexpr uint32_t INDEX_SLOTS = 65521;

// Size of a node's character ring in WHOSON.DAT.
inline constexpr uint16_t WHOSON_RING_SIZE = 1024;

struct UserRecord {
  uint8_t bytes[USERS_RECORD_SIZE];
};
struct UserIndexRecord {
  uint8_t bytes[INDEX_RECORD_SIZE];
};
struct UserConferenceRecord {
  uint8_t bytes[USERS_SPM_RECORD_SIZE];
};
struct WhosOnRecord {
  uint8_t bytes[WHOSON_RECORD_SIZE];
};

namespace user_record {
inline constexpr RecordField name{0, 61};
inline constexpr RecordField birthday{355, 9};         // MM/DD/YY
inline constexpr RecordField messages_posted{448, 4};  // unsigned
inline constexpr RecordField user_flags{458, 10};      // bits 10..79 kept clear
inline constexpr unsigned user_flags_in_use = 10;
inline constexpr RecordField reserved{468, 556};
static_assert(reserved.offset + reserved.size == USERS_RECORD_SIZE);
}  // namespace user_record

namespace user_index_record {
inline constexpr RecordField name{0, 61};  // empty: a free slot
inline constexpr RecordField user_number{61, 2};
inline constexpr RecordField zero{63, 2};
static_assert(zero.offset + zero.size == INDEX_RECORD_SIZE);
}  // namespace user_index_record

namespace user_conference_record {
inline constexpr RecordField addressed{8, 2};  // signed
inline constexpr RecordField flags{12, 1};     // bits 2..7 kept clear
inline constexpr unsigned flags_in_use = 2;
static_assert(flags.offset + flags.size == USERS_SPM_RECORD_SIZE);
}  // namespace user_conference_record

namespace whoson_record {
inline constexpr RecordField name{0, 61};  // empty: nobody on the node
inline constexpr RecordField ring{61, WHOSON_RING_SIZE};
inline constexpr RecordField write_position{1089, 2};
inline constexpr RecordField read_position{1091, 2};
inline constexpr RecordField reserved{1093, 3003};
static_assert(reserved.offset + reserved.size == WHOSON_RECORD_SIZE);
}  // namespace whoson_record
