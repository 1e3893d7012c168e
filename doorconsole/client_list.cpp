// doorconsole list: one line per running door that serves a console.
#include <cstdio>
#include <ctime>

#include "doorconsole/doorconsole.h"

namespace {

std::string how_long(long long started) {
  long long seconds = static_cast<long long>(std::time(nullptr)) - started;
  if (seconds < 0) seconds = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return text;
}

}  // namespace

int client_list() {
  std::vector<std::string> untrusted;
  const std::vector<std::string> paths = client_socket_paths(&untrusted);
  for (const std::string &why : untrusted)
    std::fprintf(stderr, "doorconsole: %s; not used\n", why.c_str());
  std::printf("%-5s %-12s %-25s %-9s %-5s %s\n", "NODE", "PROGRAM", "CALLER", "TIME", "PAGE",
              "ATTACHED");
  int doors = 0;
  for (const std::string &path : paths) {
    ConsoleInfo info;
    if (!client_info(path, &info)) continue;  // a door that has ended
    ++doors;
    std::string attached = info.attached.empty() ? "-" : client_printable(info.attached);
    if (info.viewers > 0) attached += " (+" + std::to_string(info.viewers) + " watching)";
    std::printf("%-5d %-12s %-25s %-9s %-5s %s\n", info.node,
                client_printable(info.program).c_str(), client_printable(info.caller).c_str(),
                how_long(info.started).c_str(), info.page_waiting ? "yes" : "-", attached.c_str());
  }
  if (doors == 0) std::fprintf(stderr, "doorconsole: %s\n", client_nothing_found().c_str());
  return 0;
}
