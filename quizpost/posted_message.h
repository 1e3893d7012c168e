// The message the poster writes: its text (line feeds made blanks) and its
// 1024-byte header.
#pragma once

#include <cstdint>

#include "support/message_header.h"

inline constexpr const char *POSTED_FROM = "QuizPost 3.0";
inline constexpr const char *POSTED_SUBJECT = "Questionaire Answered!";
inline constexpr uint8_t POSTED_HEADER_FLAGS = 0x04;  // bit 2 alone

// Replaces every LF of the text by a blank; CR bytes stay.
void answer_text_prepare(char *text);

// What a header needs besides its fixed fields.
struct PostedMessage {
  const char *to;         // the sysop's name
  int32_t to_hash;        // name_hash of it
  const char *date_time;  // MM/DD/YY HH:MM
  uint32_t text_offset;   // the text file's length before the append
  uint32_t text_length;   // the text and its NUL
  int32_t message_number;
};

// Fills all 1024 bytes: zeros except the fields of the message.
void posted_header_build(uint8_t *header, const PostedMessage &message);
