// Writing corrected lines back to a listing. A new line text as long as the
// old one is written over it in place; one of another length is gathered,
// and when the scan ends a new listing with every correction is written
// beside the old one, flushed to the disk and renamed over it, so no other
// byte of the listing is moved or damaged.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "areatally/listing.h"

struct ListingUpdate {
  std::string path;                                   // the listing, as the area record names it
  FILE *stream = nullptr;                             // "r+b", opened at the first in-place rewrite
  std::vector<std::pair<size_t, std::string>> edits;  // line, new content
  bool needs_new_file = false;
};

// Replaces the content of `line` (its line end stays) with `text`. False when
// the listing cannot be opened or written for an in-place rewrite.
bool listing_update_line(ListingUpdate *update, const Listing &listing, size_t line,
                         std::string text);

// Closes the in-place stream and, when a line changed length, writes the new
// listing and puts it in place of the old. False when that fails; the old
// listing then stays as it is (with the in-place rewrites already made).
bool listing_update_finish(ListingUpdate *update, const Listing &listing);

// Writes `listing`'s bytes with the edits applied (sorted by line) to a new
// file beside `path` and renames it over `path`. False on any failure, with
// the new file removed and `path` untouched.
bool listing_replace(const char *path, const Listing &listing,
                     std::vector<std::pair<size_t, std::string>> edits);
