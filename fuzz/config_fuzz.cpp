// The configuration reader on any file: a found value fits its buffer and
// holds no blank, "=" or line end, a lookup gives the same answer twice, and
// the decimal conversion of any value stays defined.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/config.h"

namespace {

std::string temp_file() {
  char name[] = "/tmp/fuzz-config-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) std::abort();
  close(fd);
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = temp_file();
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  for (const char *keyword : {"NODE1MAINDIRECTORY", "NODE", "QZPCONF", "RESPONSEFILE", "="}) {
    char value[CONFIG_VALUE_SIZE];
    std::memset(value, 'x', sizeof value);
    int r = config_lookup(path.c_str(), keyword, value);
    if (r == CONFIG_CANNOT_OPEN) std::abort();
    if (r != CONFIG_FOUND) continue;
    size_t n = strnlen(value, sizeof value);
    if (n == sizeof value) std::abort();
    if (std::strpbrk(value, " =\n") != nullptr) std::abort();
    char again[CONFIG_VALUE_SIZE];
    if (config_lookup(path.c_str(), keyword, again) != CONFIG_FOUND ||
        std::strcmp(again, value) != 0) {
      std::abort();
    }
    (void)config_number(value);
  }
  return 0;
}
