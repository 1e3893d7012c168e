// CRC comparison of the answer with the conference's newest stored texts,
// one text at a time in a buffer of its own length.
#include "quizpost/answer_duplicate.h"

#include <cstdint>
#include <cstdlib>

#include "platform/dos/dos_file.h"
#include "quizpost/text_crc32.h"
#include "support/message_header.h"
#include "support/record_field.h"

namespace {

long stream_length(FILE *file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return 0;
  long length = std::ftell(file);
  return length < 0 ? 0 : length;
}

// 1: the stored text has this CRC; 0: it has not, or cannot be read whole;
// -1: no memory for it.
int stored_text_matches(FILE *text_file, long text_length_of_file, const uint8_t *header,
                        uint32_t crc) {
  uint32_t offset = field_u32(header, message_header::text_offset);
  uint32_t length = field_u32(header, message_header::text_length);
  if (static_cast<uint64_t>(offset) + length > static_cast<uint64_t>(text_length_of_file)) {
    return 0;
  }
  auto *text = static_cast<char *>(std::malloc(static_cast<size_t>(length) + 1));
  if (text == nullptr) return -1;
  size_t got = 0;
  if (std::fseek(text_file, static_cast<long>(offset), SEEK_SET) == 0) {
    got = std::fread(text, 1, length, text_file);
  }
  text[got] = '\0';
  int match = got == length && text_crc32(text) == crc ? 1 : 0;
  std::free(text);
  return match;
}

}  // namespace

int answer_is_duplicate(const char *answer, const char *header_path, const char *text_path,
                        FILE **header_file, FILE **text_file, int32_t *highest) {
  *highest = 0;
  uint32_t crc = text_crc32(answer);
  *text_file = dos_fopen(text_path, "rb", DOS_SHARE_DENY_NONE);
  *header_file = dos_fopen(header_path, "rb", DOS_SHARE_DENY_NONE);
  if (*text_file == nullptr || *header_file == nullptr) return ANSWER_CANNOT_OPEN;

  long header_length = stream_length(*header_file);
  if (header_length % static_cast<long>(MESSAGE_HEADER_SIZE) != 0) return ANSWER_PARTIAL_HEADER;
  long text_length = stream_length(*text_file);
  long position = 0;
  if (header_length / static_cast<long>(MESSAGE_HEADER_SIZE) > DUPLICATE_WINDOW) {
    position = header_length - DUPLICATE_WINDOW * static_cast<long>(MESSAGE_HEADER_SIZE);
  }
  if (std::fseek(*header_file, position, SEEK_SET) != 0) return ANSWER_NEW;
  // Only the headers the file's length holds: a stream that reads on past
  // its length (a device) ends the test there.
  long headers = (header_length - position) / static_cast<long>(MESSAGE_HEADER_SIZE);
  uint8_t header[MESSAGE_HEADER_SIZE];
  for (long k = 0; k < headers && std::fread(header, MESSAGE_HEADER_SIZE, 1, *header_file) == 1;
       ++k) {
    int32_t number = field_i32(header, message_header::message_number);
    if (number > *highest) *highest = number;
    int match = stored_text_matches(*text_file, text_length, header, crc);
    if (match < 0) return ANSWER_NO_MEMORY;
    if (match > 0) return ANSWER_DUPLICATE;
  }
  return ANSWER_NEW;
}
