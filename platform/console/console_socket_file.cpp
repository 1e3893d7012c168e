// The console socket's file: listening at its place, a stale socket cleared,
// the node's name, its removal (also from the signal handlers) and the peer
// check.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/console/console_place.h"
#include "platform/console/console_socket.h"
#include "platform/console/console_socket_state.h"
#include "platform/host/host.h"

namespace {

ConsoleService &service = console_service;

// The socket's path for the signal handlers, set before they can run, and
// the directory made for this door alone, removed after it.
char signal_path[sizeof(sockaddr_un::sun_path)] = {};
char signal_dir[sizeof(sockaddr_un::sun_path)] = {};

void set_signal_path(const std::string &path) {
  signal_path[0] = '\0';
  std::snprintf(signal_path, sizeof signal_path, "%s", path.c_str());
}

// A place made by mkdtemp is this door's alone: it goes with the socket.
void set_temporary_dir(const std::string &dir) {
  service.temporary_dir = dir;
  signal_dir[0] = '\0';
  // Cut short it would name some other directory.
  if (dir.size() < sizeof signal_dir) std::memcpy(signal_dir, dir.c_str(), dir.size() + 1);
}

void remove_temporary_dir() {
  signal_dir[0] = '\0';
  if (!service.temporary_dir.empty()) ::rmdir(service.temporary_dir.c_str());
  service.temporary_dir.clear();
}

// True when a door listens at `path`; `pid` gets the listener's pid.
bool socket_alive(const std::string &path, pid_t *pid = nullptr) {
  sockaddr_un address{};
  if (!console_socket_address(path, &address)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool alive = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  uid_t uid = 0;
  if (alive && pid != nullptr && !console_socket_peer(fd, &uid, pid)) *pid = 0;
  ::close(fd);
  return alive;
}

// Another door still serves this node's name: said once on standard error
// (the BBS's log) and to the first console that attaches.
void tell_node_held(const std::string &named, int node) {
  pid_t holder = 0;
  if (!socket_alive(named, &holder)) return;
  service.held_notice = "node " + std::to_string(node) + ": " + named +
                        " is held by another running door (pid " + std::to_string(holder) +
                        "); this door (pid " + std::to_string(::getpid()) + ") serves at " +
                        service.path;
  std::fprintf(stderr, "DOOR_CONSOLE: %s\n", service.held_notice.c_str());
}

// Makes way for a socket at `path`: nothing there, or a stale socket that
// is removed. A live socket or anything else (a file, a symlink) is left
// alone and refused with `why`.
bool clear_path(const std::string &path, std::string *why) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    *why = std::strerror(errno);
    return false;
  }
  if (!S_ISSOCK(st.st_mode)) {
    *why = "something that is not a socket is there; it is left alone";
    return false;
  }
  if (socket_alive(path)) {
    *why = "another door serves its console there";
    return false;
  }
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    *why = std::strerror(errno);
    return false;
  }
  return true;
}

int listen_at(const std::string &path, std::string *why) {
  sockaddr_un address{};
  if (!console_socket_address(path, &address)) {
    *why = "the path is too long for a socket";
    return -1;
  }
  if (!clear_path(path, why)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *why = std::strerror(errno);
    return -1;
  }
  // The file is made 0600 from the start: nobody else may connect even for a moment.
  const mode_t old_mask = ::umask(0177);
  const int bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
  const int bind_errno = errno;
  ::umask(old_mask);
  if (bound != 0 || ::listen(fd, 8) != 0) {
    *why = std::strerror(bound != 0 ? bind_errno : errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool console_socket_peer(int fd, uid_t *uid, pid_t *pid) {
  ucred cred{};
  socklen_t length = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return false;
  *uid = cred.uid;
  *pid = cred.pid;
  return true;
}

bool console_socket_trusted(uid_t uid) { return uid == ::geteuid() || uid == 0; }

bool console_socket_address(const std::string &path, sockaddr_un *address) {
  *address = {};
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool console_socket_open(const char *path) {
  std::string why;
  std::string where;
  if (path != nullptr && path[0] != '\0') {
    where = path;
  } else {
    ConsolePlace place;
    if (!console_place_choose(&place)) {
      std::fprintf(stderr, "DOOR_CONSOLE: %s; no console served\n", place.passed.c_str());
      return false;
    }
    // A place passed over may be another user's trap: the sysop hears of it,
    // and where the console is instead.
    if (!place.passed.empty()) {
      std::fprintf(stderr, "DOOR_CONSOLE: %s; the console is served in %s instead\n",
                   place.passed.c_str(), place.dir.c_str());
    }
    where = place.dir + "/pid" + std::to_string(::getpid()) + ".sock";
    service.default_place = true;
    if (place.temporary) set_temporary_dir(place.dir);
  }
  const int fd = listen_at(where, &why);
  if (fd < 0) {
    host_report("DOOR_CONSOLE", ("cannot serve the console at " + where).c_str(), why.c_str());
    remove_temporary_dir();
    return false;
  }
  service.listen_fd = fd;
  service.path = where;
  service.info.started = static_cast<long long>(std::time(nullptr));
  set_signal_path(where);
  return true;
}

void console_socket_close(const std::string &farewell) {
  console_socket_resume();
  const std::lock_guard<std::mutex> hold(service.lock);
  if (service.listen_fd < 0) return;
  const std::string notice = farewell.empty() ? "the door has ended" : farewell;
  for (ConsoleClient &c : service.clients) {
    if (c.shows) {
      console_socket_queue_output(c, CONSOLE_LEAVE_SEQUENCE, sizeof CONSOLE_LEAVE_SEQUENCE - 1);
    }
    if (c.mode != CONSOLE_MODE_INFO) {
      console_socket_end_session(c, c.mode == CONSOLE_MODE_PAGES ? "" : notice,
                                 CONSOLE_END_DOOR_ENDED);
    }
    const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    (void)n;  // the door is ending: a client that does not read is not waited for
    ::close(c.fd);
  }
  service.clients.clear();
  service.keyboard = -1;
  ::close(service.listen_fd);
  service.listen_fd = -1;
  ::unlink(service.path.c_str());
  signal_path[0] = '\0';
  remove_temporary_dir();
}

void console_socket_unlink_now() {
  if (signal_path[0] != '\0') ::unlink(signal_path);
  if (signal_dir[0] != '\0') ::rmdir(signal_dir);
}

void console_socket_set_identity(int node, const char *program, const char *caller) {
  const std::lock_guard<std::mutex> hold(service.lock);
  service.info.node = node;
  service.info.program = program != nullptr ? program : "";
  service.info.caller = caller != nullptr ? caller : "";
  if (service.listen_fd < 0 || !service.default_place || node <= 0) return;
  const std::string dir = service.path.substr(0, service.path.rfind('/'));
  const std::string named = dir + "/node" + std::to_string(node) + ".sock";
  std::string why;
  if (named == service.path) return;
  if (!clear_path(named, &why)) {  // a live one keeps its name
    tell_node_held(named, node);
    return;
  }
  if (::rename(service.path.c_str(), named.c_str()) == 0) {
    service.path = named;
    set_signal_path(named);
  }
}
