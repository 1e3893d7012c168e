// A listing rewritten whole: the new file is created beside the old one
// under a fresh name, forced to the disk and renamed over it, keeping the
// old file's access rights, so a crash leaves either the old listing or the
// new one.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "areatally/listing_update.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"

namespace {

// The file the path names, through symbolic links, so the rename replaces
// the listing itself and not a link to it.
std::string listing_real_path(const char *path) {
  std::string host = dos_host_path(path);
  char real[PATH_MAX];
  if (::realpath(host.c_str(), real) != nullptr) return real;
  return host;
}

bool write_all(FILE *f, std::string_view bytes) {
  return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

}  // namespace

bool listing_replace(const char *path, const Listing &listing,
                     std::vector<std::pair<size_t, std::string>> edits) {
  std::sort(edits.begin(), edits.end(),
            [](const auto &a, const auto &b) { return a.first < b.first; });
  std::string target = listing_real_path(path);
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return false;
  // A new name of our own, created exclusively: a file or link someone put
  // beside the listing is never followed or overwritten.
  std::string name = target + ".$$$XXXXXX";
  int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  const std::string temp = name;
  FILE *out = ::fdopen(fd, "wb");
  if (out == nullptr) {
    ::close(fd);
    dos_remove(temp.c_str());
    return false;
  }

  std::string_view all(listing.bytes);
  size_t cursor = 0;
  bool ok = true;
  for (const auto &[line, text] : edits) {
    const ListingLine &l = listing.lines[line];
    ok = ok && write_all(out, all.substr(cursor, l.start - cursor)) && write_all(out, text);
    cursor = l.content_end;
  }
  ok = ok && write_all(out, all.substr(cursor)) && std::fflush(out) == 0;
  if (ok) {
    ok = ::fchmod(fd, st.st_mode & 07777) == 0;
    // Keep the owner where we may (running as root); an ordinary user's new
    // file stays its own, with the old file's rights.
    if (ok && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
        ::fchown(fd, st.st_uid, st.st_gid) != 0) {
      ok = ::fchmod(fd, st.st_mode & 0777) == 0;
    }
  }
  ok = ok && dos_fsync(out) == 0;
  ok = (std::fclose(out) == 0) && ok;
  ok = ok && dos_replace(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    dos_remove(temp.c_str());
    return false;
  }
  dos_sync_directory_of(target.c_str());
  return true;
}
