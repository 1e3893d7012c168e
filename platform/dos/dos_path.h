// Host stand-in for DOS path names: one resolver turns a DOS-form path
// (D:\BBS\MWORK\USERS.DAT) or a host path into the host path it names.
#pragma once

#include <string>
#include <string_view>

// Resolves a path the system opens, searches, stats, renames or deletes.
// "\" and "/" both separate components; a leading "X:" stands for the host
// directory in $DOS_DRIVE_X (the host root "/" when unset); each component
// matches an existing directory entry regardless of letter case (an exact
// match wins) and is used as written when nothing matches yet.
std::string dos_host_path(std::string_view path);

// The directory part of a resolved path and the last component, for callers
// that search or create files next to another.
std::string dos_path_dirname(const std::string &host_path);
std::string dos_path_basename(const std::string &host_path);
