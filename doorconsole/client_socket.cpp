// doorconsole's side of the console socket: finding doors, connecting,
// the peer check and frames.
#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "doorconsole/doorconsole.h"
#include "platform/console/console_place.h"
#include "platform/console/console_socket.h"
#include "platform/console/cp437.h"
#include "platform/host/host.h"

namespace {

// How long a door may take to answer an info request.
constexpr int INFO_WAIT_MS = 2000;

}  // namespace

// Finds the console sockets of running doors, talks to them in frames and turns what the sysop
// typed into a socket path. client_connect does the address, the connection, the peer check and
// HELLO in that order, and fills a DoorLink that client_send, client_receive and client_close then
// work on. client_info uses such a link for one question and closes it; client_doors asks that of
// each path found, and client_find_node searches the result. These calls block, with a limit on
// the waits for a door's answer.
std::vector<std::string> client_socket_paths(std::vector<std::string> *untrusted) {
  std::vector<std::string> paths;
  for (const std::string &dir : console_place_search(untrusted)) {
    DIR *d = ::opendir(dir.c_str());
    if (d == nullptr) continue;  // gone since it was looked at: a door that ended
    while (const dirent *entry = ::readdir(d)) {
      const std::string name = entry->d_name;
      // The length test leaves out an entry named just ".sock", which has no name before the
      // suffix.
      if (name.size() > 5 && name.ends_with(".sock")) paths.push_back(dir + "/" + name);
    }
    ::closedir(d);
  }
  // readdir gives entries in no set order, so the sort over whole paths is what makes listings and
  // repeated scans come out alike.
  std::sort(paths.begin(), paths.end());
  return paths;
}

bool client_connect(const std::string &path, uint8_t mode, DoorLink *link, std::string *error,
                    ConsoleSize window) {
  sockaddr_un address{};
  if (!console_socket_address(path, &address)) {
    *error = path + ": the path is too long for a socket";
    return false;
  }
  // Close-on-exec keeps the descriptor from passing to a program this process might start.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    *error = path + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  // A socket some other user put there is not a door of ours.
  uid_t uid = 0;
  pid_t pid = 0;
  // The check comes before HELLO, so a peer that fails it is sent nothing. The link is filled only
  // after it, so on this failure the caller's link is unchanged.
  if (!console_socket_peer(fd, &uid, &pid) || !console_socket_trusted(uid)) {
    *error = path + ": served by another user (uid " + std::to_string(uid) + "); not used";
    ::close(fd);
    return false;
  }
  link->fd = fd;
  link->pid = pid;
  link->path = path;
  // Bytes left from an earlier use of the link would be read as the start of this door's first
  // frame.
  link->in.clear();
  if (!client_send(*link, CONSOLE_FRAME_HELLO, console_frame_hello_encode(mode, window))) {
    // A door that refuses hangs up at once; what it said first is still there.
    *error = path + ": the door hung up";
    pollfd p{fd, POLLIN, 0};
    // Sending has failed, but bytes the door wrote before it hung up can still be read. Only a
    // whole NOTICE replaces the general text, so a part of one or another frame leaves "the door
    // hung up" standing.
    if (::poll(&p, 1, INFO_WAIT_MS) > 0 && client_receive(*link)) {
      uint8_t type = 0;
      std::string payload;
      if (console_frame_take(link->in, CONSOLE_FRAMES_FROM_DOOR, &type, &payload) ==
              CONSOLE_FRAME_READY &&
          type == CONSOLE_FRAME_NOTICE) {
        *error = path + ": " + client_printable(payload);
      }
    }
    client_close(*link);
    return false;
  }
  return true;
}

bool client_send(DoorLink &link, uint8_t type, const std::string &payload) {
  std::string out;
  console_frame_append(out, type, payload);
  const char *data = out.data();
  size_t left = out.size();
  while (left > 0) {
    // send may take only part of the frame, so the loop goes on from where it stopped.
    // MSG_NOSIGNAL turns a vanished door into an error return; without it SIGPIPE would by default
    // end the process.
    const ssize_t n = host_retry([&] { return ::send(link.fd, data, left, MSG_NOSIGNAL); });
    if (n <= 0) return false;
    data += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

bool client_receive(DoorLink &link) {
  char buffer[16384];
  const ssize_t n = host_retry([&] { return ::recv(link.fd, buffer, sizeof buffer, 0); });
  // Zero is the door's orderly end and a negative value an error; callers treat both as the link
  // being over. One call reads at most 16384 bytes, which may hold part of a frame or several, so
  // callers take frames from link.in afterwards.
  if (n <= 0) return false;
  link.in.append(buffer, static_cast<size_t>(n));
  return true;
}

void client_close(DoorLink &link) {
  if (link.fd >= 0) ::close(link.fd);
  // Setting -1 makes a second close harmless; otherwise it could close an unrelated descriptor
  // that had been given the same number.
  link.fd = -1;
}

bool client_info(const std::string &path, ConsoleInfo *info, pid_t *pid) {
  DoorLink link;
  std::string error;
  if (!client_connect(path, CONSOLE_MODE_INFO, &link, &error)) return false;
  // The pid is stored as soon as the connection stands, so it may be set even when the result is
  // false.
  if (pid != nullptr) *pid = link.pid;
  bool found = false;
  for (;;) {
    uint8_t type = 0;
    std::string payload;
    // Frames are taken before waiting, and only a partial one leads to another read. A bad frame
    // or a whole one of another type ends the question with false.
    const int got = console_frame_take(link.in, CONSOLE_FRAMES_INFO_ANSWER, &type, &payload);
    if (got == CONSOLE_FRAME_READY && type == CONSOLE_FRAME_INFO) {
      found = console_frame_info_decode(payload, info);
      break;
    }
    if (got != CONSOLE_FRAME_PARTIAL) break;
    pollfd p{link.fd, POLLIN, 0};
    // INFO_WAIT_MS bounds each wait for more bytes, not the whole exchange.
    if (::poll(&p, 1, INFO_WAIT_MS) <= 0 || !client_receive(link)) break;
  }
  client_close(link);
  return found;
}

std::vector<DoorFound> client_doors(std::vector<std::string> *untrusted) {
  std::vector<DoorFound> doors;
  for (const std::string &path : client_socket_paths(untrusted)) {
    DoorFound door;
    door.path = path;
    // A socket that gives no usable INFO is left out silently, which is how one that a dead door
    // left behind drops from the list.
    if (client_info(path, &door.info, &door.pid)) doors.push_back(door);
  }
  return doors;
}

std::vector<DoorFound> client_node_doubles(const std::vector<DoorFound> &doors, int node) {
  std::vector<DoorFound> found;
  for (const DoorFound &door : doors) {
    if (door.info.node == node) found.push_back(door);
  }
  // One door alone is no conflict, so callers can read a non-empty result as "two or more".
  if (found.size() < 2) found.clear();
  return found;
}

std::string client_node_choice(int node, const std::vector<DoorFound> &doors) {
  std::string text = "node " + std::to_string(node) + " is served by " +
                     std::to_string(doors.size()) + " running doors:";
  for (const DoorFound &door : doors) {
    text += "\n  pid " + std::to_string(door.pid) + " at " + door.path;
  }
  return text + "\nname one: doorconsole attach pid:PID, or the socket's path";
}

std::string client_find_node(const std::string &node, std::string *error) {
  // A path is handed back as it is, without asking whether a door serves it; connecting will tell.
  if (node.find('/') != std::string::npos) return node;
  const bool by_pid = node.starts_with("pid:");
  const std::string digits = by_pid ? node.substr(4) : node;
  char *end = nullptr;
  const long number = std::strtol(digits.c_str(), &end, 10);
  // The whole text must be a number above zero: "12x" stops at the x, "pid:" leaves no digits, and
  // "0" and "-3" fail the last test.
  if (end == digits.c_str() || *end != '\0' || number <= 0) {
    *error = node + (by_pid ? ": not a process number" : ": not a node number");
    return "";
  }
  std::vector<std::string> untrusted;
  const std::vector<DoorFound> doors = client_doors(&untrusted);
  for (const DoorFound &door : doors) {
    if (by_pid ? door.pid != number : door.info.node != number) continue;
    const std::vector<DoorFound> doubles = client_node_doubles(doors, door.info.node);
    // A pid already tells two doors of one node apart, so only a node number is refused here as
    // ambiguous.
    if (!by_pid && !doubles.empty()) {
      *error = client_node_choice(door.info.node, doubles);
      return "";
    }
    return door.path;
  }
  *error = by_pid ? "no running door of pid " + digits + " serves a console"
                  : "no running door serves the console of node " + node;
  // The places passed over are told only when the search fails, since the door wanted may be in
  // one of them.
  for (const std::string &why : untrusted) *error += "\ndoorconsole: " + why + "; not used";
  return "";
}

std::string client_nothing_found() {
  std::string text = "no door serves a console: looked in " + console_place_names() + "; ";
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  // An empty or relative value gets the same text as an unset one.
  text += runtime != nullptr && runtime[0] == '/'
              ? "a door started with another XDG_RUNTIME_DIR serves in that one's door-console"
              : "XDG_RUNTIME_DIR is not set here: a door started with it serves in its "
                "door-console";
  return text + "; DOOR_CONSOLE_TMPDIR (the same for the doors) moves /tmp";
}

std::string client_printable(const std::string &text) {
  return cp437_text_utf8(text, nullptr, CP437_BELL_GLYPH);
}

std::string client_printable_lines(const std::string &text) {
  // The door's line ends pass through here, and the loop then drops the trailing ones: "a\nb\n\n"
  // ends as "a\nb".
  std::string out = cp437_text_utf8(text, "\n", CP437_BELL_GLYPH);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}
