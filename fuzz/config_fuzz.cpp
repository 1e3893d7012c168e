// The configuration reader on any file: a found value fits its buffer and
// holds no blank, "=" or line end, a lookup gives the same answer twice, and
// the decimal conversion of any value stays defined.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_files.h"
#include "support/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = fuzz_temp_file();
  fuzz_write(path, data, size);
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
