// A listing rewritten whole: the new file is created beside the old one
// under a fresh name, forced to the disk and renamed over it, keeping the
// old file's access rights, so a crash leaves either the old listing or the
// new one.
#include <algorithm>

#include "areatally/listing_update.h"
#include "platform/dos/dos_file.h"

namespace {

bool write_all(FILE *f, std::string_view bytes) {
  return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

}  // namespace

bool listing_replace(const char *path, const Listing &listing,
                     std::vector<std::pair<size_t, std::string>> edits) {
  std::sort(edits.begin(), edits.end(),
            [](const auto &a, const auto &b) { return a.first < b.first; });
  // A new name of our own, created exclusively: a file or link someone put
  // beside the listing is never followed or overwritten. The rename then
  // replaces the listing itself, not a link to it.
  std::string target;
  std::string temp;
  FILE *out = dos_create_beside(path, &target, &temp);
  if (out == nullptr) return false;

  std::string_view all(listing.bytes);
  size_t cursor = 0;
  bool ok = true;
  for (const auto &[line, text] : edits) {
    const ListingLine &l = listing.lines[line];
    ok = ok && write_all(out, all.substr(cursor, l.start - cursor)) && write_all(out, text);
    cursor = l.content_end;
  }
  ok = ok && write_all(out, all.substr(cursor)) && std::fflush(out) == 0;
  ok = ok && dos_copy_access_from(target.c_str(), out) == 0;
  ok = ok && dos_fsync(out) == 0;
  ok = (std::fclose(out) == 0) && ok;
  ok = ok && dos_replace(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    dos_remove(temp.c_str());
    return false;
  }
  // The new name must last as well as the new data.
  return dos_sync_directory_of(target.c_str()) == 0;
}
