// doorconsole watch: one line per page, from every door that serves a
// console (or the nodes named), doors started later included.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>

#include "doorconsole/doorconsole.h"

namespace {

// How often the socket directory is looked at again for new doors.
constexpr int RESCAN_MS = 1000;

// Keeps one connection in page mode to each watched door and prints its pages as they come. Each
// pass scans for sockets, connects to wanted doors not yet linked, then polls the links for at
// most RESCAN_MS. The map by socket path is the state carried between passes; a link that ends is
// removed from it. The loop has no exit of its own.
bool wanted(const std::vector<std::string> &nodes, int node) {
  if (nodes.empty()) return true;
  for (const std::string &n : nodes) {
    if (std::atoi(n.c_str()) == node) return true;
  }
  return false;
}

void print_page(const std::string &payload, bool bell) {
  const ConsolePage page = console_frame_page_decode(payload);
  char when[16];
  const std::time_t now = std::time(nullptr);
  std::strftime(when, sizeof when, "%H:%M:%S", std::localtime(&now));
  std::printf("%s node %d: page from %s: %s%s\n", when, page.node,
              client_printable(page.caller).c_str(), client_printable(page.reason).c_str(),
              bell ? "\a" : "");
  // Output to a pipe or file is buffered, so without the flush a page could stay unseen long after
  // it came.
  std::fflush(stdout);
}

}  // namespace

int client_watch(const std::vector<std::string> &nodes, bool bell) {
  std::map<std::string, DoorLink> links;  // by socket path
  std::vector<std::string> said;          // the places passed over, told once
  for (;;) {
    std::string error;
    std::vector<std::string> untrusted;
    const std::vector<std::string> paths = client_socket_paths(&untrusted);
    // The list is told again, in full, only when it differs from the last one told; otherwise it
    // would repeat with each pass.
    if (untrusted != said) {
      for (const std::string &why : untrusted) {
        std::fprintf(stderr, "doorconsole: %s; not used\n", why.c_str());
      }
      said = untrusted;
    }
    for (const std::string &path : paths) {
      if (links.count(path) != 0) continue;
      ConsoleInfo info;
      // The node number has to be known before choosing, so INFO is asked on a separate connection
      // first.
      if (!client_info(path, &info) || !wanted(nodes, info.node)) continue;
      DoorLink link;
      // DoorLink has no destructor, so the copy in the map keeps the descriptor open when the
      // local one goes.
      if (client_connect(path, CONSOLE_MODE_PAGES, &link, &error)) links[path] = link;
    }
    std::vector<pollfd> fds;
    std::vector<std::string> order;
    for (const auto &[path, link] : links) {
      fds.push_back(pollfd{link.fd, POLLIN, 0});
      // order[i] names the link behind fds[i], so erasing from the map below does not upset the
      // pairing.
      order.push_back(path);
    }
    // With no links this is just the pause between scans.
    const int n = ::poll(fds.data(), fds.size(), RESCAN_MS);
    if (n <= 0) continue;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      DoorLink &link = links[order[i]];
      bool keep = client_receive(link);
      uint8_t type = 0;
      std::string payload;
      // One read may bring several pages, so frames are taken until only a partial one is left.
      while (keep) {
        const int got = console_frame_take(link.in, CONSOLE_FRAMES_FROM_DOOR, &type, &payload);
        if (got == CONSOLE_FRAME_PARTIAL) break;
        if (got == CONSOLE_FRAME_BAD || type == CONSOLE_FRAME_END) keep = false;
        if (got == CONSOLE_FRAME_READY && type == CONSOLE_FRAME_PAGE) print_page(payload, bell);
      }
      if (!keep) {
        client_close(link);
        // Erasing the path lets a later scan connect to a new door that serves there.
        links.erase(order[i]);
      }
    }
  }
}
