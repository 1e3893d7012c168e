// config_lookup: one keyword from the configuration file, opened, read and
// closed on every call.
#include "support/config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos/dos_file.h"

int config_lookup(const char *path, const char *keyword, char *value) {
  char line[CONFIG_VALUE_SIZE] = {};
  char built[CONFIG_VALUE_SIZE] = {};

  FILE *f = dos_fopen_regular(path, "rt", DOS_SHARE_DENY_NONE);
  if (f == nullptr) return CONFIG_CANNOT_OPEN;

  bool matched = false;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (line[0] == ';') continue;
    if (std::strstr(line, keyword) != nullptr) {
      matched = true;
      break;
    }
  }
  std::fclose(f);
  if (!matched) return CONFIG_MISSING;

  const char *p = std::strchr(line, '=');
  size_t n = 0;
  if (p != nullptr) {
    for (; *p != '\0'; ++p) {
      if (*p != '=' && *p != ' ' && *p != '\n') built[n++] = *p;
    }
  }
  std::memcpy(value, built, n + 1);
  return CONFIG_FOUND;
}

int16_t config_number(const char *text) {
  // strtol accepts leading white space and a sign, then digits, as atoi does.
  long v = std::strtol(text, nullptr, 10);
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long>(v)));
}
