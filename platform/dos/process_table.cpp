// Reading /proc/PID/stat for the parent, group and state of every process.
#include "platform/dos/process_table.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// "PID (NAME) S PPID PGRP ...": the name may hold blanks and parentheses,
// so the fields are counted from its last ')'.
bool read_entry(const char *pid_text, ProcessEntry *entry) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%s/stat", pid_text);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  // A process can end between the directory listing and this open; it is then left out of the
  // table.
  if (fd < 0) return false;
  char text[1024];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return false;
  text[n] = '\0';
  const char *close_paren = std::strrchr(text, ')');
  if (close_paren == nullptr) return false;
  char state = '?';
  long parent = 0;
  long group = 0;
  // For "12 (a) b) S 1 12" the scan starts after the second parenthesis and gives state S, parent
  // 1 and group 12.
  if (std::sscanf(close_paren + 1, " %c %ld %ld", &state, &parent, &group) != 3) return false;
  // atol stops at the blank before the name, so the PID comes from the start of the same text.
  entry->pid = static_cast<pid_t>(std::atol(text));
  entry->parent = static_cast<pid_t>(parent);
  entry->group = static_cast<pid_t>(group);
  entry->state = state;
  return entry->pid > 0;
}

bool counts(const std::vector<pid_t> &groups, pid_t group) {
  return std::find(groups.begin(), groups.end(), group) != groups.end();
}

}  // namespace

std::vector<ProcessEntry> process_table_read() {
  std::vector<ProcessEntry> table;
  DIR *proc = ::opendir("/proc");
  if (proc == nullptr) return table;
  while (const dirent *e = ::readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    ProcessEntry entry;
    if (read_entry(e->d_name, &entry)) table.push_back(entry);
  }
  ::closedir(proc);
  return table;
}

// `below` is both the queue and the record of who was seen, and it grows during the walk, hence
// the index loop. With root 100 in group 100 and its child 101 in group 101, the result is 100,
// 101. A process whose parent has ended has a new parent in /proc, so a table read after that no
// longer links it to `root`.
std::vector<pid_t> process_groups_below(const std::vector<ProcessEntry> &table, pid_t root) {
  const pid_t own = ::getpgrp();
  std::vector<pid_t> below = {root};
  std::vector<pid_t> groups;
  // Breadth first over the parent links; a process is listed once at most.
  for (size_t i = 0; i < below.size(); ++i) {
    for (const ProcessEntry &e : table) {
      // A descendant in the caller's own group adds no group, but its children are still followed.
      if (e.pid == below[i] && e.group > 1 && e.group != own && !counts(groups, e.group)) {
        groups.push_back(e.group);
      }
      if (e.parent == below[i] && !counts(below, e.pid)) below.push_back(e.pid);
    }
  }
  return groups;
}

bool process_groups_live(const std::vector<ProcessEntry> &table, const std::vector<pid_t> &groups) {
  // A zombie keeps its group until it is reaped, so it must not count as live. The answer is only
  // as fresh as `table`, and no groups give false.
  return std::any_of(table.begin(), table.end(), [&groups](const ProcessEntry &e) {
    return e.state != 'Z' && e.state != 'X' && counts(groups, e.group);
  });
}
