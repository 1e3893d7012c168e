// The host's process table as /proc shows it: which processes descend from
// a child program and which of its process groups still have live members,
// so that ending a child reaches its grandchildren too.
#pragma once

#include <sys/types.h>

#include <vector>

struct ProcessEntry {
  pid_t pid = 0;
  pid_t parent = 0;
  pid_t group = 0;
  char state = '?';  // as /proc gives it: 'Z' for a process that ended but was not reaped
};

// Every process that can be seen now.
std::vector<ProcessEntry> process_table_read();

// The process groups of `root` and of all its descendants, each once, never
// the calling program's own group or the kernel's.
std::vector<pid_t> process_groups_below(const std::vector<ProcessEntry> &table, pid_t root);

// True while a process that has not ended belongs to one of `groups`.
bool process_groups_live(const std::vector<ProcessEntry> &table, const std::vector<pid_t> &groups);
