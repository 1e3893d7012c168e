// The @-code greeter on any greet file: colours are always 0-15, and what is
// shown is the file with its codes taken out and the first name put in for
// @FIR...@, nothing else: every shown byte comes from the file or the name.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cakeday/cakeday_greeting.h"

namespace {

std::string g_shown;
int g_colors = 0;

void put(int character) { g_shown += static_cast<char>(character); }
void put_text(const char *text) { g_shown += std::string("<") + text + ">"; }
void set_color(int foreground, int background) {
  if (foreground < 0 || foreground > 15 || background < 0 || background > 15) std::abort();
  ++g_colors;
}
void between() {}

// The codes' rules, written out plainly.
std::string expected(const std::string &file, int *colors) {
  std::string out;
  *colors = 0;
  size_t n = file.size();
  auto is = [&](char c, char upper) { return c == upper || c == upper - 'A' + 'a'; };
  size_t i = 0;
  while (i < n) {
    if (file[i] != '@') {
      out += file[i++];
      continue;
    }
    if (++i >= n) break;  // the file ends after the '@'
    char kind = file[i++];
    if (is(kind, 'X')) {
      ++*colors;  // set even when the file ends inside the code
      if (n - i < 2) break;
      i += 2;
      continue;
    }
    if (is(kind, 'F')) {
      if (i >= n) break;
      if (is(file[i++], 'I')) {
        if (i >= n) break;
        if (is(file[i++], 'R')) out += "<Ann>";
      }
    }
    size_t close = file.find('@', i);
    if (close == std::string::npos) break;
    i = close + 1;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string file(reinterpret_cast<const char *>(data), size);
  FILE *f = fmemopen(const_cast<char *>(file.data()), file.size(), "rb");
  if (f == nullptr) return 0;  // an empty buffer
  g_shown.clear();
  g_colors = 0;
  GreetingOutput out{put, put_text, set_color, between};
  cakeday_show_greeting(f, out, "Ann", true);
  std::fclose(f);
  int colors = 0;
  if (g_shown != expected(file, &colors) || g_colors != colors) std::abort();
  return 0;
}
