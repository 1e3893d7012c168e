// MCONF.DAT and each conference's Mnnnn.HDR and Mnnnn.TXT.
#include <cstdio>
#include <cstring>

#include "bbsdata/bbs_data.h"
#include "bbsdata/name_hash.h"
#include "bbsdata/record_files.h"
#include "mkbbs.h"
#include "support/conference_record.h"
#include "support/message_header.h"

namespace {

// User numbers count from 1, so user n is users[n - 1]; 0 has no user behind it and must be caught
// before the subtraction. The pointer leads into the plan and lasts as long as its names stay
// unchanged.
const char *addressee(const MkbbsPlan &plan, uint32_t to) {
  return to == 0 ? "All" : plan.users[to - 1].name.c_str();
}

// Writes the texts end to end in one file and a header record for each, which finds its text by
// offset and length. Both sides must follow the same message order.
void write_conference(const MkbbsPlan &plan, int number) {
  const PlannedConference &conf = plan.conferences[static_cast<size_t>(number) - 1];
  msg_hdr_open(number);
  FILE *text = msg_text_open(number, "TXT");
  if (text == nullptr) return;
  uint32_t offset = 0;
  uint32_t k = 0;
  for (const PlannedMessage &m : conf.messages) {
    // The extra byte is the closing NUL, written and counted with the text. Texts of 99 and 49
    // characters get lengths 100 and 50 at offsets 0 and 100, and a third would start at 150.
    const size_t length = m.text.size() + 1;
    std::fwrite(m.text.c_str(), 1, length, text);
    uint8_t *h = msg_hdr_file.record;
    // The one record buffer serves every message, so bytes not set below would otherwise carry
    // over from the message before.
    std::memset(h, 0, MESSAGE_HEADER_SIZE);
    const char *to = addressee(plan, m.to);
    field_set_text(h, message_header::from, plan.users[m.from - 1].name);
    field_set_text(h, message_header::to, to);
    field_set_text(h, message_header::subject, m.subject);
    field_set_text(h, message_header::date_time, m.date_time);
    field_set_u32(h, message_header::text_offset, offset);
    field_set_u32(h, message_header::text_length, static_cast<uint32_t>(length));
    field_set_i32(h, message_header::message_number, m.number);
    field_set_i32(h, message_header::second_hash, name_hash(to));
    field_set_i32(h, message_header::to_hash, name_hash(to));
    // Records are placed by their position from 1, whatever number the message itself bears.
    msg_hdr_write(++k);
    offset += static_cast<uint32_t>(length);
  }
  std::fclose(text);
  msg_hdr_close();
}

}  // namespace

void mkbbs_write_messages(const MkbbsPlan &plan) {
  mconf_open();
  for (uint32_t c = 1; c <= plan.conferences.size(); ++c) {
    const PlannedConference &conf = plan.conferences[c - 1];
    uint8_t *rec = mconf_file.record;
    std::memset(rec, 0, CONFERENCE_RECORD_SIZE);
    // Relies on the planned messages being in rising number order, as the last one supplies the
    // value.
    field_set_i32(rec, conference_record::last_message_number,
                  conf.messages.empty() ? 0 : conf.messages.back().number);
    rec[conference_record::conference_flags.offset] = 0x01;
    mconf_write(c);
  }
  mconf_close();
  for (uint32_t c = 1; c <= plan.conferences.size(); ++c)
    write_conference(plan, static_cast<int>(c));
}
