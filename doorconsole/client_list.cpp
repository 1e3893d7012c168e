// doorconsole list: one line per running door that serves a console.
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "doorconsole/doorconsole.h"

namespace {

// Prints the table of running doors from one snapshot: client_doors asks the sockets once, and the
// same list feeds the rows and the search for nodes that two doors serve. Such nodes are gathered
// while the rows are printed and explained below the table. The places passed over and the
// nothing-found text go to standard error.
std::string how_long(long long started) {
  long long seconds = static_cast<long long>(std::time(nullptr)) - started;
  if (seconds < 0) seconds = 0;
  char text[32];
  // Hours are not folded into days: 3725 seconds give 1:02:05 and 90000 give 25:00:00.
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return text;
}

}  // namespace

int client_list() {
  std::vector<std::string> untrusted;
  const std::vector<DoorFound> doors = client_doors(&untrusted);
  for (const std::string &why : untrusted)
    std::fprintf(stderr, "doorconsole: %s; not used\n", why.c_str());
  std::printf("%-5s %-12s %-25s %-9s %-5s %s\n", "NODE", "PROGRAM", "CALLER", "TIME", "PAGE",
              "ATTACHED");
  std::vector<int> doubled;
  for (const DoorFound &door : doors) {
    const ConsoleInfo &info = door.info;
    // A doubled node turns up in one row per door; the search of `doubled` keeps its choice text
    // to one printing.
    if (!client_node_doubles(doors, info.node).empty() &&
        std::find(doubled.begin(), doubled.end(), info.node) == doubled.end()) {
      doubled.push_back(info.node);
    }
    std::string attached = info.attached.empty() ? "-" : client_printable(info.attached);
    if (info.viewers > 0) attached += " (+" + std::to_string(info.viewers) + " watching)";
    std::printf("%-5d %-12s %-25s %-9s %-5s %s\n", info.node,
                client_printable(info.program).c_str(), client_printable(info.caller).c_str(),
                how_long(info.started).c_str(), info.page_waiting ? "yes" : "-", attached.c_str());
  }
  if (doors.empty()) std::fprintf(stderr, "doorconsole: %s\n", client_nothing_found().c_str());
  // A door that still held the node's socket when the next one started.
  for (const int node : doubled) {
    std::printf("%s\n", client_node_choice(node, client_node_doubles(doors, node)).c_str());
  }
  return 0;
}
