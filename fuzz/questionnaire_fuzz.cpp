// The questionnaire reader on any response file, caller and clock: an entry
// is taken only when its first line names the caller, and it is then the
// file's bytes from two past the last "*" (offset 0 not searched) to the end.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_files.h"
#include "quizpost/answer_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = fuzz_temp_file();
  if (size < 4) return 0;
  // Clock and window from the first bytes; the caller is always John Doe.
  int hour = data[0] % 24;
  int minute = data[1] % 60;
  uint16_t window = static_cast<uint16_t>(data[2] | data[3] << 8);
  std::string file(reinterpret_cast<const char *>(data + 4), size - 4);
  FILE *f = std::fopen(path.c_str(), "w+b");
  if (f == nullptr) std::abort();
  std::fwrite(file.data(), 1, file.size(), f);
  std::fflush(f);

  char *text = nullptr;
  int r = find_answer_entry(f, "John Doe", window, hour, minute, &text);
  long start = answer_entry_start(f, static_cast<long>(file.size()));
  std::fclose(f);
  size_t star = file.size() > 1 ? file.find_last_of('*') : std::string::npos;
  long want_start = star == std::string::npos || star == 0 ? 3 : static_cast<long>(star) + 2;
  if (start != want_start) std::abort();
  if (r == ENTRY_FOUND) {
    if (text == nullptr || static_cast<size_t>(start) >= file.size()) std::abort();
    std::string entry = file.substr(static_cast<size_t>(start));
    if (std::strlen(text) + 1 > ANSWER_TEXT_MAX) std::abort();
    if (std::memcmp(text, entry.data(), std::strlen(text)) != 0) std::abort();
    if (entry.substr(0, entry.find('\r')).find("John Doe") == std::string::npos) std::abort();
  } else if (text != nullptr || (r != ENTRY_NOTHING && r != ENTRY_TOO_LONG)) {
    std::abort();
  }
  std::free(text);
  return 0;
}
