// The message-base readers on any header and text file: the duplicate test
// refuses a header file that is not whole headers, finds a stored copy of
// the answer exactly when one of the newest 100 whole headers names it, and
// reports the highest number among them; the header searches only ever
// return a header that carries the number searched for (or the first above).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bbsdata/bbs_data.h"
#include "bbsdata/msg_search.h"
#include "bbsdata/record_files.h"
#include "fuzz/fuzz_files.h"
#include "quizpost/answer_duplicate.h"
#include "quizpost/text_crc32.h"
#include "support/message_header.h"
#include "support/record_field.h"

namespace {

std::string g_root;

int quiet_hook(const char * /*format*/, ...) { return 0; }

void start() {
  g_root = fuzz_temp_dir();
  mkdir((g_root + "/MWORK").c_str(), 0755);
  setenv("DOS_DRIVE_D", g_root.c_str(), 1);
  bbs_data_set_directory(main_directory, "D:\\");
  error_hook = quiet_hook;
}

// What the duplicate test must say, worked out the plain way.
int expected_duplicate(const std::string &hdr, const std::string &txt, uint32_t crc,
                       int32_t *highest) {
  *highest = 0;
  if (hdr.size() % MESSAGE_HEADER_SIZE != 0) return ANSWER_PARTIAL_HEADER;
  size_t count = hdr.size() / MESSAGE_HEADER_SIZE;
  size_t first = count > DUPLICATE_WINDOW ? count - DUPLICATE_WINDOW : 0;
  for (size_t k = first; k < count; ++k) {
    const auto *h = reinterpret_cast<const uint8_t *>(hdr.data() + k * MESSAGE_HEADER_SIZE);
    *highest = std::max(*highest, field_i32(h, message_header::message_number));
    uint64_t offset = field_u32(h, message_header::text_offset);
    uint64_t length = field_u32(h, message_header::text_length);
    if (offset + length > txt.size()) continue;
    std::string text = txt.substr(offset, length);
    if (text_crc32(text.c_str()) == crc) return ANSWER_DUPLICATE;
  }
  return ANSWER_NEW;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (g_root.empty()) start();
  if (size < 8) return 0;
  int32_t key = static_cast<int32_t>(field_u32(data, {0, 4}));
  size_t header_bytes = (data[4] | data[5] << 8) % (size - 6 + 1);
  std::string hdr(reinterpret_cast<const char *>(data + 6), header_bytes);
  std::string txt(reinterpret_cast<const char *>(data + 6 + header_bytes), size - 6 - header_bytes);
  // The answer is the first stored text, so duplicates are found often.
  std::string answer = txt.substr(0, std::min<size_t>(txt.find('\0'), 64));
  fuzz_write(g_root + "/MWORK/M0001.HDR", hdr.data(), hdr.size());
  fuzz_write(g_root + "/MWORK/M0001.TXT", txt.data(), txt.size());

  FILE *headers = nullptr;
  FILE *texts = nullptr;
  int32_t highest = -1;
  int got = answer_is_duplicate(answer.c_str(), (g_root + "/MWORK/M0001.HDR").c_str(),
                                (g_root + "/MWORK/M0001.TXT").c_str(), &headers, &texts, &highest);
  if (headers != nullptr) std::fclose(headers);
  if (texts != nullptr) std::fclose(texts);
  int32_t want_highest = 0;
  int want = expected_duplicate(hdr, txt, text_crc32(answer.c_str()), &want_highest);
  if (got != want) std::abort();
  if (got == ANSWER_NEW && highest != want_highest) std::abort();

  if (msg_hdr_open(1) == 0) std::abort();
  // Records count from 1.
  auto number_at = [&](int32_t record) {
    const auto *h = reinterpret_cast<const uint8_t *>(hdr.data() + static_cast<size_t>(record - 1) *
                                                                       MESSAGE_HEADER_SIZE);
    return field_i32(h, message_header::message_number);
  };
  int32_t count = static_cast<int32_t>(hdr.size() / MESSAGE_HEADER_SIZE);
  auto valid = [&](int32_t found) { return found == -1 || (found >= 1 && found <= count); };
  int32_t found = msg_hdr_find(msg_hdr_file, key);
  if (!valid(found) || (found > 0 && number_at(found) != key)) std::abort();
  found = msg_hdr_find_from(msg_hdr_file, key);
  if (!valid(found) || (found > 0 && number_at(found) < key)) std::abort();
  msg_hdr_close();
  return 0;
}
