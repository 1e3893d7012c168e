// The listing parser and its rewrite on any listing: the lines tile the text
// up to the first Ctrl-Z, every first word finds a line at or before the
// first one that has it, and a rewrite with every named line corrected
// changes those lines and not one other byte.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "areatally/listing.h"
#include "areatally/listing_update.h"
#include "fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string dir = fuzz_temp_dir();
  Listing listing;
  listing.bytes.assign(reinterpret_cast<const char *>(data), size);
  listing_index(&listing);
  size_t text_end = listing.bytes.find('\x1A');
  if (text_end == std::string::npos) text_end = size;

  size_t expected_start = 0;
  std::vector<std::pair<size_t, std::string>> edits;
  for (size_t i = 0; i < listing.lines.size(); ++i) {
    const ListingLine &l = listing.lines[i];
    if (l.start != expected_start || l.content_end < l.start || l.content_end > text_end) {
      std::abort();
    }
    // A line ends in CR LF, LF, or the end of the text.
    size_t ce = l.content_end;
    if (ce == text_end) {
      expected_start = text_end;
    } else if (listing.bytes[ce] == '\n') {
      expected_start = ce + 1;
    } else if (listing.bytes[ce] == '\r' && ce + 1 < text_end && listing.bytes[ce + 1] == '\n') {
      expected_start = ce + 2;
    } else {
      std::abort();
    }
    ListingEntry entry = listing_entry(listing, i);
    if (entry.name.empty()) continue;
    long found = listing_find(listing, entry.name);
    if (found < 0 || static_cast<size_t>(found) > i) std::abort();
    if (static_cast<size_t>(found) == i) {
      edits.emplace_back(i, listing_line_text(entry.name, 4242, entry.description));
    }
  }
  if (expected_start != text_end) std::abort();

  // The rewrite: what the new file must hold.
  std::string expected;
  size_t cursor = 0;
  for (const auto &[line, text] : edits) {
    expected += listing.bytes.substr(cursor, listing.lines[line].start - cursor) + text;
    cursor = listing.lines[line].content_end;
  }
  expected += listing.bytes.substr(cursor);
  std::string path = dir + "/AREA.LST";
  fuzz_write(path, data, size);
  if (!listing_replace(path.c_str(), listing, edits)) std::abort();
  if (fuzz_read(path, "<missing>") != expected) std::abort();
  return 0;
}
