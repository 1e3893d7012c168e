// The system record and the user files: SYSDAT1.DAT, USERS.DAT, USERS.IDX,
// ALIAS.IDX, USERS.SPM, USERS.SPF and WHOSON.DAT.
#include <cstring>

#include "bbsdata/bbs_data.h"
#include "bbsdata/record_files.h"
#include "bbsdata/system_record.h"
#include "bbsdata/text_helpers.h"
#include "bbsdata/user_index.h"
#include "bbsdata/user_records.h"
#include "mkbbs.h"

// Starts from the default record, reads it back and changes only some fields, so the other
// defaults survive.
void mkbbs_write_system(const MkbbsPlan &plan) {
  sysdat1_create_default();
  sysdat1_open();
  sysdat1_check(1);
  sysdat1_read(1);
  uint8_t *rec = sysdat1_file.record;
  field_set_text(rec, system_record::bbs_name, MKBBS_BBS_NAME);
  field_set_text(rec, system_record::sysop_name, MKBBS_SYSOP);
  // The field has 16 bits, so larger totals are held at 65535; a bare cast would turn 70000 into
  // 4464.
  field_set_u16(rec, system_record::message_total,
                static_cast<uint16_t>(plan.message_total > 65535 ? 65535 : plan.message_total));
  bits_clear(rec + system_record::flags.offset, system_record::FLAG_BITS_IN_USE,
             system_record::flags.size);
  field_zero(rec, system_record::reserved);
  sysdat1_write(1);
  sysdat1_close();
}

namespace {

// An index of 65521 free slots (the last one written, the rest follow as
// zeros), then every name entered by the index's own probing.
void write_index(int selector, RecordFile &index, const MkbbsPlan &plan, bool aliases) {
  index_open(selector);
  std::memset(index.record, 0, INDEX_RECORD_SIZE);
  index_write(index, INDEX_SLOTS);
  for (size_t i = 0; i < plan.users.size(); ++i) {
    const std::string &name = aliases ? plan.users[i].alias : plan.users[i].name;
    // Users without an alias get no entry. The stored number is i + 1, the same number under which
    // mkbbs_write_users writes the user's record, so both loops must keep the plan's order.
    if (!name.empty()) index_insert(index, name.c_str(), static_cast<uint16_t>(i + 1));
  }
  index_close(index);
}

}  // namespace

// Needs a complete plan, as the posted and addressed counts come from the planned messages.
void mkbbs_write_users(const MkbbsPlan &plan) {
  const auto users = static_cast<uint32_t>(plan.users.size());
  users_open();
  for (uint32_t n = 1; n <= users; ++n) {
    const PlannedUser &u = plan.users[n - 1];
    uint8_t *rec = users_file.record;
    // One buffer serves all records, so without clearing it a short name could leave parts of the
    // previous user behind.
    std::memset(rec, 0, USERS_RECORD_SIZE);
    field_set_text(rec, user_record::name, u.name);
    field_set_text(rec, user_record::birthday, u.birthday);
    field_set_u32(rec, user_record::messages_posted, u.posted);
    rec[user_record::user_flags.offset] = u.flags;
    // Varies the two upper flags by user number: user 5 gets 1, user 7 gets 3 and user 8 gets 0.
    rec[user_record::user_flags.offset + 1] = static_cast<uint8_t>(n & 0x03);  // bits 8, 9
    users_write(n);
  }
  users_close();

  write_index(0, users_idx, plan, false);
  write_index(1, alias_idx, plan, true);

  // A global shared with the record code; it also sets the record positions below, so it has to
  // match the plan before the first write.
  conference_count = static_cast<uint16_t>(plan.conferences.size());
  users_spm_open();
  for (uint32_t n = 1; n <= users; ++n) {
    for (uint32_t c = 1; c <= plan.conferences.size(); ++c) {
      uint8_t *rec = users_spm_file.record;
      std::memset(rec, 0, USERS_SPM_RECORD_SIZE);
      field_set_i16(rec, user_conference_record::addressed,
                    static_cast<int16_t>(plan.conferences[c - 1].addressed[n - 1]));
      rec[user_conference_record::flags.offset] = static_cast<uint8_t>((n + c) & 0x03);
      // Records are grouped by user, then by conference, both counted from 1. With 3 conferences,
      // user 2's first record is 3 * 1 + 1 = 4.
      users_spm_write(conference_count * (n - 1) + c);
    }
  }
  users_spm_close();

  users_spf_open();
  for (uint32_t n = 1; n <= users; ++n) {
    // Only the fixed sysop, at level 255, gets a 1; the other planned users have 50 or less.
    users_spf_file.record[0] = static_cast<uint8_t>(plan.users[n - 1].security > 100 ? 1 : 0);
    users_spf_write(n);
  }
  users_spf_close();

  whoson_open();
  // Each node gets a record, and an unused one is written as zeros rather than left out.
  for (uint32_t node = 1; node <= plan.node_users.size(); ++node) {
    std::memset(whoson_file.record, 0, WHOSON_RECORD_SIZE);
    const uint32_t u = plan.node_users[node - 1];
    if (u != 0) {
      // Node 2's caller is known there by alias.
      const PlannedUser &user = plan.users[u - 1];
      field_set_text(whoson_file.record, whoson_record::name,
                     node == 2 && !user.alias.empty() ? user.alias : user.name);
    }
    whoson_write(node);
  }
  whoson_close();
}
