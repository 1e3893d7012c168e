// The places of the console sockets and the check that a place is private.
#include "platform/console/console_place.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The shared directory the per-user places are made in.
std::string shared_base() {
  const char *tmp = std::getenv("DOOR_CONSOLE_TMPDIR");
  // Only an absolute path counts. A relative one would depend on the working directory, so a door
  // and a search started elsewhere would look in different places.
  return tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
}

// The name of this user's place in the shared directory; the mkdtemp ones
// add a dot and six characters.
std::string user_name() { return "door-console-" + std::to_string(::geteuid()); }

// The fixed places, in order.
std::vector<std::string> fixed_places() {
  std::vector<std::string> places;
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/')
    places.push_back(std::string(runtime) + "/door-console");
  // This place is added whatever the environment holds, so the list is never empty;
  // console_place_names relies on that.
  places.push_back(shared_base() + "/" + user_name());
  return places;
}

void note(std::string *passed, const std::string &why) {
  if (!passed->empty()) *passed += "; ";
  *passed += why;
}

}  // namespace

bool console_place_private(const std::string &dir, std::string *why) {
  struct stat st {};
  // lstat judges the name itself: a symlink fails the directory test below even when it points to
  // a private directory.
  if (::lstat(dir.c_str(), &st) != 0) {
    *why = dir + ": " + std::strerror(errno);
    return false;
  }
  // The mask keeps the group and other bits: mode 0700 leaves 0 and passes, 0750 leaves 050 and
  // fails.
  if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0) return true;
  char detail[96];
  std::snprintf(detail, sizeof detail, " (%s, mode %03o, owner uid %u)",
                S_ISDIR(st.st_mode)   ? "a directory"
                : S_ISLNK(st.st_mode) ? "a symlink"
                                      : "a file",
                static_cast<unsigned>(st.st_mode & 0777), static_cast<unsigned>(st.st_uid));
  *why = dir + " is not a private directory of this user" + detail;
  return false;
}

bool console_place_choose(ConsolePlace *place) {
  *place = ConsolePlace{};
  for (const std::string &dir : fixed_places()) {
    std::string why;
    // A name that exists already is no failure yet: it may be this user's from an earlier run or
    // somebody else's, and mkdir leaves its owner and mode as they are, so the check below
    // decides.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
      note(&place->passed, dir + ": " + std::strerror(errno));
    } else if (!console_place_private(dir, &why)) {
      note(&place->passed, why);
    } else {
      place->dir = dir;
      return true;
    }
  }
  // A name nobody can have taken first: mkdtemp makes it, 0700, or fails.
  std::string pattern = shared_base() + "/" + user_name() + ".XXXXXX";
  // mkdtemp writes the name it made over the six X's, so from here on `pattern` is the real
  // directory.
  if (::mkdtemp(pattern.data()) == nullptr) {
    note(&place->passed, pattern + ": " + std::strerror(errno));
    return false;
  }
  std::string why;
  if (!console_place_private(pattern, &why)) {
    ::rmdir(pattern.c_str());
    note(&place->passed, why);
    return false;
  }
  place->dir = pattern;
  // Tells console_socket_open to have the directory removed along with the socket.
  place->temporary = true;
  return true;
}

std::vector<std::string> console_place_search(std::vector<std::string> *untrusted) {
  std::vector<std::string> candidates = fixed_places();
  const std::string base = shared_base();
  const std::string prefix = user_name() + ".";
  std::vector<std::string> made;
  if (DIR *d = ::opendir(base.c_str())) {
    while (const dirent *entry = ::readdir(d)) {
      const std::string name = entry->d_name;
      // The dot in the prefix keeps users apart: "door-console-100." does not match
      // "door-console-1000.abc123". A name with nothing after the dot is skipped.
      if (name.size() > prefix.size() && name.starts_with(prefix))
        made.push_back(base + "/" + name);
    }
    ::closedir(d);
  }
  // readdir promises no order; sorting gives the same one at each search.
  std::sort(made.begin(), made.end());
  candidates.insert(candidates.end(), made.begin(), made.end());

  std::vector<std::string> places;
  for (const std::string &dir : candidates) {
    struct stat st {};
    // Any other lstat error goes on to the check, which reports it in `untrusted`.
    if (::lstat(dir.c_str(), &st) != 0 && errno == ENOENT) continue;  // no door has made it
    if (std::find(places.begin(), places.end(), dir) != places.end()) continue;
    std::string why;
    if (console_place_private(dir, &why)) {
      places.push_back(dir);
    } else {
      untrusted->push_back(why);
    }
  }
  return places;
}

std::string console_place_names() {
  std::string names;
  for (const std::string &dir : fixed_places()) names += dir + ", ";
  // Drops the last ", " so that " and " can follow.
  names.erase(names.size() - 2);
  return names + " and " + shared_base() + "/" + user_name() + ".*";
}
