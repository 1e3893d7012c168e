// The newest response-file entry: backwards search for its "*", the first
// line's name and time test, and the load of the whole entry.
#include "quizpost/answer_entry.h"

#include <cstdlib>
#include <cstring>

#include "quizpost/answer_time.h"

namespace {

long file_length_of(FILE *file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  return std::ftell(file);
}

// Bytes from `start` up to and including the first CR, at most
// ANSWER_FIRST_LINE_MAX, NUL-terminated.
void read_first_line(FILE *file, long start, char *line) {
  int n = 0;
  if (std::fseek(file, start, SEEK_SET) == 0) {
    while (n < ANSWER_FIRST_LINE_MAX) {
      int c = std::fgetc(file);
      if (c == EOF) break;
      line[n++] = static_cast<char>(c);
      if (c == '\r') break;
    }
  }
  line[n] = '\0';
}

}  // namespace

long answer_entry_start(FILE *file, long length) {
  // Read backwards a block at a time; offset 0 takes no part in the search.
  char block[4096];
  long end = length;
  while (end > 1) {
    long from = end - static_cast<long>(sizeof block);
    if (from < 1) from = 1;
    auto count = static_cast<size_t>(end - from);
    if (std::fseek(file, from, SEEK_SET) != 0) break;
    if (std::fread(block, 1, count, file) != count) break;
    for (size_t i = count; i > 0; --i) {
      if (block[i - 1] == '*') return from + static_cast<long>(i - 1) + 2;
    }
    end = from;
  }
  return 3;
}

int find_answer_entry(FILE *file, const char *caller_name, uint16_t window_minutes, int hour,
                      int minute, char **text) {
  *text = nullptr;
  long length = file_length_of(file);
  if (length < 0) return ENTRY_NOTHING;
  long start = answer_entry_start(file, length);
  if (start >= length) return ENTRY_NOTHING;

  char line[ANSWER_FIRST_LINE_MAX + 1];
  read_first_line(file, start, line);
  if (std::strstr(line, caller_name) == nullptr) return ENTRY_NOTHING;
  char time_text[ANSWER_TIME_SIZE];
  bool afternoon = false;
  if (!answer_time_parse(line, time_text, &afternoon)) return ENTRY_NOTHING;
  if (!answer_is_fresh(time_text, afternoon, window_minutes, hour, minute)) return ENTRY_NOTHING;

  auto size = static_cast<unsigned long>(length - start);
  if (size + 1 > ANSWER_TEXT_MAX) return ENTRY_TOO_LONG;
  auto *buffer = static_cast<char *>(std::malloc(size + 1));
  if (buffer == nullptr) return ENTRY_NO_MEMORY;
  size_t got = 0;
  if (std::fseek(file, start, SEEK_SET) == 0) got = std::fread(buffer, 1, size, file);
  buffer[got] = '\0';
  *text = buffer;
  return ENTRY_FOUND;
}
