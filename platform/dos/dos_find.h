// Host stand-in for the DOS directory search (find first, find next) for
// normal files: regular files only, no directories and no names starting with
// ".", with their names as the host stores them, in name order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/dos_file.h"

// One search in progress and the entry found last.
struct DosFind {
  std::string directory;           // host directory searched
  std::vector<std::string> names;  // matching names, sorted
  size_t next = 0;
  // The entry found last.
  std::string name;
  uint32_t size = 0;  // bytes; files over 4 GiB show 4 GiB - 1
  DosFileTime write_time{};
  long long mtime = 0;  // host modification time, seconds since the epoch
};

// Pattern: a path whose last component may hold the wildcards * and ?, matched
// regardless of letter case; "*.*" matches every name. True when an entry was
// found; false (errno ENOENT) when there is none.
bool dos_find_first(const char *pattern, DosFind *find);
bool dos_find_next(DosFind *find);
