// Shipped files, located relative to /proc/self/exe.
#include "support/shipped_file.h"

#include <unistd.h>

#include "support/suite_build.h"

std::string suite_shipped_file(const std::string &name) {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self);
  // readlink adds no NUL and cuts a long path silently, so a full buffer counts as failure.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof self) return {};
  std::string path(self, static_cast<size_t>(n));
  // Keeps the last slash, so /a/bin/prog becomes /a/bin/.
  path.erase(path.rfind('/') + 1);
  return path.append(SUITE_DATA_FROM_BIN "/").append(name);
}
