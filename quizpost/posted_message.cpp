// Building the posted text and header.
#include "quizpost/posted_message.h"

#include <cstring>

#include "support/record_field.h"

// Works in place and keeps the length. post_answers calls it before the duplicate test, so the
// text compared is the text that gets stored.
void answer_text_prepare(char *text) {
  for (char *p = text; *p != '\0'; ++p) {
    if (*p == '\n') *p = ' ';
  }
}

void posted_header_build(uint8_t *header, const PostedMessage &message) {
  namespace mh = message_header;
  // The caller's array is uninitialised; without this, bytes no field covers would reach the file
  // as they were.
  std::memset(header, 0, MESSAGE_HEADER_SIZE);
  field_set_text(header, mh::from, POSTED_FROM);
  field_set_text(header, mh::to, message.to);
  field_set_text(header, mh::subject, POSTED_SUBJECT);
  field_set_text(header, mh::date_time, message.date_time);
  field_set_u32(header, mh::text_offset, message.text_offset);
  field_set_u32(header, mh::text_length, message.text_length);
  field_set_i32(header, mh::message_number, message.message_number);
  // Both hash fields carry the addressee's hash.
  field_set_i32(header, mh::second_hash, message.to_hash);
  field_set_i32(header, mh::to_hash, message.to_hash);
  header[mh::header_flags.offset] = POSTED_HEADER_FLAGS;
}
