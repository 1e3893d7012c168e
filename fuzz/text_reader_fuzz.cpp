// The shared text reader on any file: character by character it gives the
// bytes up to the first Ctrl-Z with every CR LF made one LF, and line by line
// it gives the same characters.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bbsdata/text_reader.h"
#include "fuzz/fuzz_files.h"

namespace {

std::string expected(const uint8_t *data, size_t size) {
  std::string out;
  for (size_t i = 0; i < size && data[i] != 0x1A; ++i) {
    if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') continue;
    out += static_cast<char>(data[i]);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = fuzz_temp_file();
  fuzz_write(path, data, size);
  std::string want = expected(data, size);

  TextReader *reader = text_open(path.c_str());
  if (reader == nullptr) std::abort();
  std::string by_char;
  for (int c; (c = text_getc(reader)) != -1;) {
    if (c < 0 || c > 255) std::abort();
    by_char += static_cast<char>(c);
  }
  if (text_getc(reader) != -1) std::abort();  // stays at its end
  text_close(reader);
  if (by_char != want) std::abort();

  reader = text_open(path.c_str());
  if (reader == nullptr) std::abort();
  std::string by_line;
  char line[64];
  while (text_gets(line, sizeof line, reader) != nullptr) by_line.append(line, std::strlen(line));
  text_close(reader);
  // A NUL inside the text ends what a line read can show of that line.
  if (want.find('\0') == std::string::npos && by_line != want) std::abort();
  return 0;
}
