// The path resolver on any path text: the result is a host path with "/"
// separators only, and a path on drive D: without ".." stays below the
// directory that stands for D:.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/dos/dos_path.h"

namespace {

std::string drive_d() {
  char name[] = "/tmp/fuzz-drive-XXXXXX";
  if (mkdtemp(name) == nullptr) std::abort();
  std::string root = name;
  // A few entries for the case-insensitive matching to find.
  mkdir((root + "/BBS").c_str(), 0755);
  mkdir((root + "/BBS/mwork").c_str(), 0755);
  mkdir((root + "/Bbs").c_str(), 0755);
  setenv("DOS_DRIVE_D", root.c_str(), 1);
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string root = drive_d();
  std::string_view path(reinterpret_cast<const char *>(data), size);
  if (path.find('\0') != std::string_view::npos) return 0;
  std::string host = dos_host_path(path);
  if (host.find('\\') != std::string::npos) std::abort();
  std::string on_d = "D:\\" + std::string(path);
  std::string resolved = dos_host_path(on_d);
  if (on_d.find("..") == std::string::npos && resolved.compare(0, root.size(), root) != 0) {
    std::abort();
  }
  (void)dos_path_dirname(host);
  (void)dos_path_basename(host);
  return 0;
}
