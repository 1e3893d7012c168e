// Posted and addressed counters of the user files, each a held-lock
// read-modify-write of one record.
#include "bbsdata/user_stats.h"

#include "bbsdata/bbs_data.h"
#include "bbsdata/held_update.h"
#include "bbsdata/record_files.h"
#include "bbsdata/text_helpers.h"
#include "bbsdata/user_index.h"
#include "bbsdata/user_records.h"

namespace {

// Turns names into user numbers with user_find, then changes one counter per record inside a
// record_held_update callback, which also clears the record's unused bits. A name that is not
// found is passed over silently; users_adjust_addressed needs no lookup, as it walks the user
// numbers.
int16_t clamp_count(int32_t value) {
  if (value < 0) return 0;
  if (value > INT16_MAX) return INT16_MAX;
  return static_cast<int16_t>(value);
}

// Adds `amount` to the addressed count of one USERS.SPM record.
void adjust_spm_record(uint32_t user, int conference, int32_t amount) {
  record_held_update(
      users_spm_file, users_spm_record_number(user, conference), [amount](uint8_t *rec) {
        // Summed in 32 bits so that clamp_count sees the overflow: 32767 + 1 stays 32767, and 0 -
        // 1 stays 0.
        const int32_t sum = field_i16(rec, user_conference_record::addressed) + amount;
        field_set_i16(rec, user_conference_record::addressed, clamp_count(sum));
        bits_clear(rec + user_conference_record::flags.offset, user_conference_record::flags_in_use,
                   user_conference_record::flags.size);
      });
}

}  // namespace

uint32_t users_spm_record_number(uint32_t user, int conference) {
  // Each user has a run of conference_count records: with 10 conferences, user 3 and conference 1
  // give 10 * 2 + 1 = 21. user must be at least 1, as the unsigned user - 1 would wrap.
  return static_cast<uint32_t>(conference_count) * (user - 1) + static_cast<uint32_t>(conference);
}

void user_count_message(const char *sender, const char *addressee, int conference) {
  const int32_t u = user_find(sender);
  if (u > 0) {
    record_held_update(users_file, static_cast<uint32_t>(u), [](uint8_t *rec) {
      field_set_u32(rec, user_record::messages_posted,
                    field_u32(rec, user_record::messages_posted) + 1);
      bits_clear(rec + user_record::user_flags.offset, user_record::user_flags_in_use,
                 user_record::user_flags.size);
      field_zero(rec, user_record::reserved);
    });
  }
  const int32_t v = user_find(addressee);
  // Rules out -1 for an unknown name and also a stored number 0, which would wrap in
  // users_spm_record_number.
  if (v > 0) adjust_spm_record(static_cast<uint32_t>(v), conference, 1);
}

void user_adjust_addressed(const char *name, int conference, int16_t amount) {
  const int32_t v = user_find(name);
  if (v > 0) adjust_spm_record(static_cast<uint32_t>(v), conference, amount);
}

void users_adjust_addressed(int conference, int16_t amount) {
  // Read once, so users added during the loop are not adjusted.
  const uint32_t users = users_count();
  for (uint32_t v = 1; v <= users; ++v) adjust_spm_record(v, conference, amount);
}
