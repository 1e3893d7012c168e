// The /proc look of process_watch.h.
#include "testkit/process_watch.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ptytest {
namespace {

// Pairs a process with its parent's pid. The parent serves only to build the tree in
// processes_below and is not handed to callers.
struct Entry {
  Process process;
  int parent = 0;
};

// Live processes only: fields after the name, which may hold ')' itself.
std::vector<Entry> live_processes() {
  std::vector<Entry> all;
  DIR *proc = opendir("/proc");
  if (proc == nullptr) return all;
  while (const dirent *e = readdir(proc)) {
    const int pid = std::atoi(e->d_name);
    // Names in /proc that are not numbers give 0 from atoi and are passed over.
    if (pid <= 0) continue;
    std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    // A process may end between the directory read and this one; it is then skipped like any that
    // has gone.
    if (!std::getline(in, line)) continue;
    // The first '(' and the last ')' bound the name: "12 (a) b) S 1 12" gives the name "a) b" and
    // leaves "S 1 12" to parse.
    const size_t open = line.find('(');
    const size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    Entry entry;
    rest >> state >> entry.parent >> entry.process.group;
    std::string skipped;
    // State, parent and group were fields 3 to 5; passing over 6 to 21 leaves the stream at field
    // 22, the start time.
    for (int field = 6; field < 22 && rest >> skipped; ++field) {
    }
    rest >> entry.process.started;
    if (!rest || state == 'Z' || state == 'X') continue;
    entry.process.pid = pid;
    entry.process.name = line.substr(open + 1, close - open - 1);
    all.push_back(entry);
  }
  closedir(proc);
  return all;
}

}  // namespace

std::vector<Process> processes_below(int root) {
  const std::vector<Entry> all = live_processes();
  std::vector<int> parents = {root};
  std::vector<Process> below;
  // The list grows while it is walked, so children, then grandchildren, are found from one
  // snapshot. The index stays valid when push_back moves the storage.
  for (size_t i = 0; i < parents.size(); ++i) {
    for (const Entry &e : all) {
      if (e.parent != parents[i]) continue;
      below.push_back(e.process);
      parents.push_back(e.process.pid);
    }
  }
  return below;
}

std::vector<Process> still_there(const std::vector<Process> &seen) {
  std::vector<Process> there;
  for (const Entry &e : live_processes()) {
    // A pid counts only with the same start time, so a reused number does not match. The group
    // test also catches members that were not in `seen`.
    const bool same = std::any_of(seen.begin(), seen.end(), [&e](const Process &p) {
      return (p.pid == e.process.pid && p.started == e.process.started) ||
             p.group == e.process.group;
    });
    if (same) there.push_back(e.process);
  }
  return there;
}

std::string names(const std::vector<Process> &processes) {
  std::string text;
  for (const Process &p : processes) {
    text += (text.empty() ? "" : ", ") + p.name + " " + std::to_string(p.pid);
  }
  return text;
}

}  // namespace ptytest
