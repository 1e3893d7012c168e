// Scanning one file area: every file of its directory looked up in its
// listing, the listed and actual sizes reported, wrong sizes corrected.
#pragma once

#include <cstdint>
#include <string>

struct AreaScan {
  int32_t number;
  std::string name;          // the area's name
  std::string directory;     // the area's file directory, no trailing backslash
  std::string listing_path;  // the area's listing file
};

// Writes the area line, the headings, one line for every directory entry
// found in the listing and the final line end; corrects the listing. Returns
// the exit code 0; a listing that cannot be opened, read or written ends the
// program with message 5.
int area_scan(const AreaScan &area);
