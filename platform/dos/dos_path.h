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

// The line that follows a message about a file: "Host file HOST: REASON",
// with HOST the host path `path` resolves to. When `path` starts with a
// drive letter that no DOS_DRIVE_X maps and nothing is there, the line says
// so: "Host file /MWORK/M0001.TXT: No such file or directory (drive S: is
// not mapped: set DOS_DRIVE_S)".
std::string dos_host_file_line(std::string_view path, std::string_view reason);
