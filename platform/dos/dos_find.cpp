// The DOS directory search for normal files over the host's directories.
#include "platform/dos/dos_find.h"

#include <dirent.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos/dos_path.h"

namespace {

bool has_wildcard(const std::string &s) { return s.find_first_of("*?") != std::string::npos; }

// DOS wildcard match, regardless of case. "*.*" and "*" match every name;
// "NAME.*" also matches NAME without an extension, as DOS does.
bool name_matches(const std::string &pattern, const std::string &name) {
  if (pattern == "*.*" || pattern == "*") return true;
  if (!has_wildcard(pattern)) return ::strcasecmp(pattern.c_str(), name.c_str()) == 0;
  if (::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0) return true;
  // fnmatch wants the dot to be there, so "README.*" fails on "README" above. With its last two
  // characters cut, the stem "README" matches. A name that has a dot gets no second try.
  if (pattern.size() > 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
      name.find('.') == std::string::npos) {
    std::string stem = pattern.substr(0, pattern.size() - 2);
    return ::fnmatch(stem.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0;
  }
  return false;
}

// Both searches end here: it steps through the collected names until one is still a regular file.
// The stat happens now, not when the directory was listed, so a file deleted in between is passed
// over. It follows links, so a link to a regular file counts as one.
bool load_entry(DosFind *find) {
  while (find->next < find->names.size()) {
    const std::string &name = find->names[find->next++];
    std::string full = find->directory == "/" ? "/" + name : find->directory + "/" + name;
    struct stat st {};
    if (::stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    find->name = name;
    // Without the cap a file of 5 GiB would wrap to 1 GiB in the 32-bit field.
    find->size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
    find->mtime = st.st_mtim.tv_sec;
    find->write_time = dos_file_time_from_host(find->mtime);
    return true;
  }
  // With the list emptied, another call fails the same way; the fields of the entry found last
  // keep their values.
  find->names.clear();
  find->next = 0;
  errno = ENOENT;
  return false;
}

}  // namespace

bool dos_find_first(const char *pattern, DosFind *find) {
  *find = DosFind{};
  std::string host = dos_host_path(pattern);
  // The wildcard component is resolved as written; match it against names.
  find->directory = dos_path_dirname(host);
  std::string wanted = dos_path_basename(host);
  DIR *d = ::opendir(find->directory.c_str());
  if (d == nullptr) {
    errno = ENOENT;
    return false;
  }
  while (dirent *e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    if (name_matches(wanted, e->d_name)) find->names.emplace_back(e->d_name);
  }
  ::closedir(d);
  // readdir gives no order of its own; this one is by byte, so "B" comes before "a".
  std::sort(find->names.begin(), find->names.end());
  return load_entry(find);
}

bool dos_find_next(DosFind *find) { return load_entry(find); }
