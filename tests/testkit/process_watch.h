// What a door leaves behind: a look through /proc at every process below
// it and at the live members of those processes' groups.
#pragma once

#include <string>
#include <vector>

namespace ptytest {

struct Process {
  int pid = 0;
  int group = 0;
  unsigned long long started = 0;  // clock ticks after boot: tells a reused pid apart
  std::string name;
};

// Every live process below `root` (root itself not), by parent links.
std::vector<Process> processes_below(int root);

// Of `seen`, those still alive, and every other live process in one of
// their groups. A zombie counts as gone: it has ended and waits for its
// parent (init here, for an orphan) to reap it.
std::vector<Process> still_there(const std::vector<Process> &seen);

// "sz 1234, sh 1240" for a failure message.
std::string names(const std::vector<Process> &processes);

}  // namespace ptytest
