// Corrected listing lines: in place when the length holds, else gathered
// for one new listing at the end of the scan.
#include "areatally/listing_update.h"

#include "platform/dos/dos_file.h"

bool listing_update_line(ListingUpdate *update, const Listing &listing, size_t line,
                         std::string text) {
  const ListingLine &old = listing.lines[line];
  if (text.size() == old.content_end - old.start) {
    if (update->stream == nullptr) {
      update->stream = dos_fopen(update->path.c_str(), "r+b", DOS_SHARE_COMPAT);
      if (update->stream == nullptr) return false;
    }
    // Flushed at once, so a later failure leaves this line corrected.
    if (std::fseek(update->stream, static_cast<long>(old.start), SEEK_SET) != 0 ||
        std::fwrite(text.data(), 1, text.size(), update->stream) != text.size() ||
        std::fflush(update->stream) != 0) {
      return false;
    }
  } else {
    update->needs_new_file = true;
  }
  update->edits.emplace_back(line, std::move(text));
  return true;
}

bool listing_update_finish(ListingUpdate *update, const Listing &listing) {
  bool ok = true;
  if (update->stream != nullptr) {
    ok = std::fclose(update->stream) == 0;
    update->stream = nullptr;
  }
  if (ok && update->needs_new_file) {
    ok = listing_replace(update->path.c_str(), listing, std::move(update->edits));
  }
  update->edits.clear();
  update->needs_new_file = false;
  return ok;
}
