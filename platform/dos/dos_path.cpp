// The path resolver: DOS drive letters, both separators, and components
// matched against the host's directory entries without regard to case.
#include "platform/dos/dos_path.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <vector>

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool exists(const std::string &path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of directory `dir` that names `component`: itself when it exists
// as written, else the first entry equal to it regardless of letter case,
// else the component unchanged (a file about to be created).
std::string match_component(const std::string &dir, const std::string &component) {
  std::string joined =
      dir.empty() ? component : (dir == "/" ? "/" + component : dir + "/" + component);
  if (component == "." || component == ".." || exists(joined)) return component;
  DIR *d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return component;
  // Of several names that differ only in case, take the first in byte order
  // so the choice does not depend on the directory's layout.
  std::string found;
  while (dirent *e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, component.c_str()) == 0 && (found.empty() || found > e->d_name)) {
      found = e->d_name;
    }
  }
  if (found.empty()) found = component;
  ::closedir(d);
  return found;
}

// The variable that maps the drive letter `path` starts with ("DOS_DRIVE_D"
// for "D:\BBS"); empty when it has none.
std::string drive_variable(std::string_view path) {
  if (path.size() < 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0]))) {
    return {};
  }
  std::string var = "DOS_DRIVE_X";
  var[10] = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
  return var;
}

// The host directory a path starts from: a drive's root for "X:", "/" for a
// leading separator, else nothing (relative). `*next` is set past the drive.
// The result is built by construction rather than assignment: GCC 12 reports
// a false -Wrestrict overlap on an inlined assignment from a C string here.
std::string path_root(std::string_view path, size_t *next) {
  *next = 0;
  const std::string var = drive_variable(path);
  if (!var.empty()) {
    const char *root = std::getenv(var.c_str());
    std::string_view dir = (root != nullptr && *root != '\0') ? root : "/";
    *next = 2;
    // "D:NAME" without a separator is taken as below the drive's root too.
    while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
    return std::string(dir);
  }
  if (!path.empty() && is_separator(path[0])) return std::string(1, '/');
  return {};
}

}  // namespace

std::string dos_host_path(std::string_view path) {
  size_t i = 0;
  std::string result = path_root(path, &i);

  std::vector<std::string> components;
  while (i < path.size()) {
    while (i < path.size() && is_separator(path[i])) ++i;
    size_t start = i;
    while (i < path.size() && !is_separator(path[i])) ++i;
    if (i > start) components.emplace_back(path.substr(start, i - start));
  }

  for (const auto &component : components) {
    std::string name = match_component(result, component);
    if (result.empty())
      result = name;
    else if (result == "/")
      result += name;
    else
      result += "/" + name;
  }
  if (result.empty()) return std::string(1, '.');
  return result;
}

std::string dos_path_dirname(const std::string &host_path) {
  size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host_path.substr(0, slash);
}

std::string dos_path_basename(const std::string &host_path) {
  size_t slash = host_path.rfind('/');
  return slash == std::string::npos ? host_path : host_path.substr(slash + 1);
}

std::string dos_host_file_line(std::string_view path, std::string_view reason) {
  const std::string host = dos_host_path(path);
  std::string line = "Host file " + host + ": " + std::string(reason);
  const std::string var = drive_variable(path);
  const char *root = var.empty() ? nullptr : std::getenv(var.c_str());
  if (!var.empty() && (root == nullptr || *root == '\0') && !exists(host)) {
    line += " (drive " + std::string(1, var.back()) + ": is not mapped: set " + var + ")";
  }
  return line;
}
