// The console socket: the listening socket and its file, the peer check,
// the clients' frames, their pictures and the stall rule.
#include "platform/console/console_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <sys/ioctl.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/console/console_frame.h"
#include "platform/console/console_place.h"
#include "platform/console/console_render.h"

namespace {

// Consoles served at once (attached, watching, listening for pages); the
// last place is kept for a client that asks for the keyboard, so that
// watchers can never lock the sysop out. Connections not yet greeted and
// info requests, which go at once, have a few places of their own.
constexpr int MAX_CONSOLES = 16;
constexpr size_t MAX_CONNECTIONS = MAX_CONSOLES + 8;
// A client that takes no bytes for this long is dropped, as a stalled
// terminal stops being waited for.
constexpr uint64_t STALL_MS = 2000;
// A connection that says nothing for this long is hung up.
constexpr uint64_t HELLO_MS = 2000;
// Key bytes held for the door at most; beyond that the client waits.
constexpr size_t KEY_LIMIT = 4096;
constexpr size_t READ_CHUNK = 8192;

struct Client {
  int fd = -1;
  uid_t uid = 0;
  pid_t pid = 0;
  uint8_t mode = 0;      // 0 until its HELLO
  bool shows = false;    // sees the picture (keyboard or read-only)
  bool closing = false;  // hang up once `out` is sent
  bool fresh = false;    // just greeted: its first picture is due
  std::string in;
  std::string out;
  uint64_t since_ms = 0;  // connected, or last took bytes while some were owed
  uint16_t rows = 25;     // its window, from its last SIZE frame
  uint16_t columns = 80;
  ConsoleView view;
};

struct Service {
  int listen_fd = -1;
  std::string path;
  bool default_place = false;
  std::string temporary_dir;  // the mkdtemp place the socket is in, if it is in one
  std::vector<Client> clients;
  int keyboard = -1;  // fd of the client with the keyboard
  std::string keys;
  ConsoleInfo info;
  std::string page;              // the PAGE payload while an alert is on
  uint64_t accepted_ms = 0;      // when new connections were last looked for
  std::vector<pollfd> poll_fds;  // kept between waits: an idle wait allocates nothing
  // While a child program (the sysop's shell) runs: its pseudo-terminal,
  // bridged to the clients by a thread of its own, and its latest output
  // for a sysop who attaches again.
  int shell_master = -1;
  int shell_slave = -1;
  std::string shell_tail;
  std::thread bridge;
  std::atomic<bool> bridge_stop{false};
  int bridge_wake[2] = {-1, -1};
  // The service is the door's alone except while the bridge runs; then the
  // two take turns under this lock.
  std::mutex lock;
};

Service service;
// The socket's path for the signal handlers, set before they can run, and
// the directory made for this door alone, removed after it.
char signal_path[sizeof(sockaddr_un::sun_path)] = {};
char signal_dir[sizeof(sockaddr_un::sun_path)] = {};

uint64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

std::string describe(const Client &c) {
  return "uid " + std::to_string(c.uid) + " pid " + std::to_string(c.pid);
}

std::string plain(const char *text) { return console_frame_field(text != nullptr ? text : ""); }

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

bool make_address(const std::string &path, sockaddr_un *address) {
  *address = {};
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// True when a door listens at `path`.
bool socket_alive(const std::string &path) {
  sockaddr_un address{};
  if (!make_address(path, &address)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool alive = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  ::close(fd);
  return alive;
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
  if (!make_address(path, &address)) {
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

void queue_output(Client &c, const char *data, size_t length) {
  console_frame_append(c.out, CONSOLE_FRAME_OUTPUT, data, length);
}

constexpr size_t SHELL_TAIL_LIMIT = 4096;

void show_picture(Client &c) {
  c.shows = true;
  c.view = ConsoleView{};
  if (service.shell_master >= 0) {
    // The shell has the screen: what it showed last, the picture after it.
    if (!service.shell_tail.empty()) {
      queue_output(c, service.shell_tail.data(), service.shell_tail.size());
    }
    return;
  }
  c.fresh = true;
  queue_output(c, CONSOLE_ENTER_SEQUENCE, sizeof CONSOLE_ENTER_SEQUENCE - 1);
}

void set_shell_window(const Client &c) {
  winsize ws{};
  ws.ws_row = c.rows;
  ws.ws_col = c.columns;
  ::ioctl(service.shell_master, TIOCSWINSZ, &ws);
}

void end_session(Client &c, const std::string &notice) {
  if (!notice.empty()) console_frame_append(c.out, CONSOLE_FRAME_NOTICE, notice);
  console_frame_append(c.out, CONSOLE_FRAME_END, "", 0);
  c.closing = true;
  c.shows = false;
  if (service.keyboard == c.fd) service.keyboard = -1;
}

void drop(size_t index) {
  Client &c = service.clients[index];
  if (service.keyboard == c.fd) service.keyboard = -1;
  ::close(c.fd);
  service.clients.erase(service.clients.begin() + static_cast<long>(index));
}

Client *keyboard_client() {
  for (Client &c : service.clients) {
    if (c.fd == service.keyboard) return &c;
  }
  return nullptr;
}

bool asks_keyboard(uint8_t mode) {
  return mode == CONSOLE_MODE_ATTACH || mode == CONSOLE_MODE_TAKEOVER;
}

bool is_console(uint8_t mode) {
  return asks_keyboard(mode) || mode == CONSOLE_MODE_VIEW || mode == CONSOLE_MODE_PAGES;
}

// Why a new console `c` finds no place; empty when it finds one. Watchers
// leave the last place free for one who asks for the keyboard, and a
// takeover has the place of the one it detaches.
std::string no_room(const Client &c, uint8_t mode) {
  if (!is_console(mode)) return "";
  int consoles = 0;
  for (const Client &other : service.clients) {
    consoles += &other != &c && !other.closing && is_console(other.mode);
  }
  if (mode == CONSOLE_MODE_TAKEOVER && keyboard_client() != nullptr) --consoles;
  if (!asks_keyboard(mode) && consoles >= MAX_CONSOLES - 1) {
    return "refused: the last console place is kept for the keyboard";
  }
  if (consoles >= MAX_CONSOLES) return "refused: no place left (--takeover takes the keyboard)";
  return "";
}

void greet(Client &c, uint8_t mode) {
  c.mode = mode;
  const std::string node = "node " + std::to_string(service.info.node);
  if (const std::string refusal = no_room(c, mode); !refusal.empty()) {
    end_session(c, node + ": " + refusal);
    return;
  }
  switch (mode) {
    case CONSOLE_MODE_ATTACH:
    case CONSOLE_MODE_TAKEOVER: {
      Client *holder = keyboard_client();
      if (holder != nullptr && mode == CONSOLE_MODE_ATTACH) {
        console_frame_append(c.out, CONSOLE_FRAME_NOTICE,
                             node + ": " + describe(*holder) +
                                 " has the keyboard; watching read-only (--takeover takes it)");
      } else {
        if (holder != nullptr) {
          end_session(*holder, node + ": taken over by another console (" + describe(c) + ")");
        }
        service.keyboard = c.fd;
      }
      show_picture(c);
      break;
    }
    case CONSOLE_MODE_VIEW:
      show_picture(c);
      break;
    case CONSOLE_MODE_INFO: {
      ConsoleInfo info = service.info;
      info.page_waiting = !service.page.empty();
      const Client *holder = keyboard_client();
      info.attached = holder != nullptr ? describe(*holder) : "";
      for (const Client &other : service.clients)
        info.viewers += other.shows && other.fd != service.keyboard;
      console_frame_append(c.out, CONSOLE_FRAME_INFO, console_info_encode(info));
      c.closing = true;
      break;
    }
    case CONSOLE_MODE_PAGES:
      if (!service.page.empty()) console_frame_append(c.out, CONSOLE_FRAME_PAGE, service.page);
      break;
    default:
      end_session(c, "unknown console mode");
  }
}

// One frame from a client; false when the client is to be dropped.
bool take_frame(Client &c, uint8_t type, const std::string &payload) {
  if (type == CONSOLE_FRAME_HELLO) {
    if (c.mode != 0 || payload.size() != 1) return false;
    greet(c, static_cast<uint8_t>(payload[0]));
    return true;
  }
  if (c.mode == 0) return false;
  const bool keyboard = c.fd == service.keyboard;
  if (type == CONSOLE_FRAME_KEYS && keyboard && service.shell_master >= 0) {
    // Typed into the shell; what its terminal cannot take now is lost, as
    // keys typed far ahead of a busy program.
    const ssize_t n = ::write(service.shell_master, payload.data(), payload.size());
    (void)n;
  } else if (type == CONSOLE_FRAME_KEYS && keyboard) {
    service.keys += payload;
  }
  if (type == CONSOLE_FRAME_SIZE && payload.size() == 4) {
    const auto byte = [&payload](size_t i) { return static_cast<uint8_t>(payload[i]); };
    const auto rows = static_cast<uint16_t>(byte(0) | byte(1) << 8);
    const auto columns = static_cast<uint16_t>(byte(2) | byte(3) << 8);
    if (rows > 0 && columns > 0) {
      c.rows = rows;
      c.columns = columns;
    }
    if (c.shows) c.view.full_redraw = true;
    if (keyboard && service.shell_master >= 0) set_shell_window(c);
  }
  return true;
}

void accept_clients() {
  for (;;) {
    const int fd = ::accept4(service.listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    Client c;
    c.fd = fd;
    c.since_ms = now_ms();
    std::string refusal;
    if (!console_socket_peer(fd, &c.uid, &c.pid)) {
      refusal = "refused: the peer cannot be identified";
    } else if (c.uid != ::geteuid() && c.uid != 0) {
      refusal =
          "refused: this console is only for uid " + std::to_string(::geteuid()) + " and root";
    } else if (service.clients.size() >= MAX_CONNECTIONS) {
      refusal = "refused: too many connections";
    }
    if (!refusal.empty()) {
      std::string out;
      console_frame_append(out, CONSOLE_FRAME_NOTICE, refusal);
      console_frame_append(out, CONSOLE_FRAME_END, "", 0);
      const ssize_t n = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      (void)n;  // a peer that does not read is not waited for
      // Its greeting read first: a socket closed on unread bytes resets the
      // peer's end, which could lose the refusal before it is read.
      char junk[256];
      for (int i = 0; i < 4 && ::recv(fd, junk, sizeof junk, MSG_DONTWAIT) > 0; ++i) {
      }
      ::close(fd);
      continue;
    }
    service.clients.push_back(std::move(c));
  }
}

// Reads a client's frames; false when it is to be dropped.
bool read_client(Client &c) {
  while (c.fd != service.keyboard || service.keys.size() < KEY_LIMIT) {
    char buffer[READ_CHUNK];
    const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0) return false;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (c.closing) continue;
    c.in.append(buffer, static_cast<size_t>(n));
    uint8_t type = 0;
    std::string payload;
    for (;;) {
      const int got = console_frame_take(c.in, "HKW", &type, &payload);
      if (got == CONSOLE_FRAME_BAD) return false;
      if (got == CONSOLE_FRAME_PARTIAL) break;
      if (!take_frame(c, type, payload)) return false;
    }
  }
  return true;
}

// Sends what a client is owed; false when it is to be dropped.
bool write_client(Client &c, uint64_t now) {
  while (!c.out.empty()) {
    const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      c.out.erase(0, static_cast<size_t>(n));
      c.since_ms = now;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return now - c.since_ms < STALL_MS;
    return false;
  }
  c.since_ms = now;
  return !c.closing;
}

// Takes client frames, draws the picture on every client that has caught
// up and sends what each is owed; new connections are taken when
// `accept_now` (the listening socket is looked at only then, so that an idle
// door makes no more calls than with a terminal).
void serve(bool accept_now) {
  if (service.listen_fd < 0) return;
  if (accept_now) accept_clients();
  const uint64_t now = now_ms();
  if (accept_now) service.accepted_ms = now;
  std::string picture;
  for (size_t i = 0; i < service.clients.size();) {
    Client &c = service.clients[i];
    bool keep = read_client(c);
    if (keep && c.mode == 0 && now - c.since_ms >= HELLO_MS) keep = false;
    // A picture only for a client that has taken the last one, or the first
    // one behind the greeting.
    if (keep && c.shows && service.shell_master < 0 && (c.out.empty() || c.fresh)) {
      c.fresh = false;
      picture.clear();
      console_render(c.view, picture);
      if (!picture.empty()) queue_output(c, picture.data(), picture.size());
    }
    if (keep) keep = write_client(c, now);
    if (keep) {
      ++i;
    } else {
      drop(i);
    }
  }
}

// Adds the clients to a poll: their frames (while keys can be taken) and
// what they are owed. Returns `wait` shortened to the nearest stall or
// greeting limit.
int add_client_polls(std::vector<pollfd> &fds, uint64_t now, int wait) {
  for (const Client &c : service.clients) {
    short events = 0;
    if (c.fd != service.keyboard || service.keys.size() < KEY_LIMIT) events |= POLLIN;
    if (!c.out.empty()) events |= POLLOUT;
    fds.push_back(pollfd{c.fd, events, 0});
    if (!c.out.empty() || c.mode == 0) {
      const uint64_t limit = c.mode == 0 ? HELLO_MS : STALL_MS;
      const uint64_t left = now - c.since_ms >= limit ? 0 : limit - (now - c.since_ms);
      if (wait < 0 || left < static_cast<uint64_t>(wait)) wait = static_cast<int>(left) + 1;
    }
  }
  return wait;
}

// What the shell shows goes to every screen, and its tail is kept for a
// sysop who attaches while it runs.
void shell_output(const char *data, size_t length) {
  for (Client &c : service.clients) {
    if (c.shows) queue_output(c, data, length);
  }
  service.shell_tail.append(data, length);
  if (service.shell_tail.size() > SHELL_TAIL_LIMIT) {
    service.shell_tail.erase(0, service.shell_tail.size() - SHELL_TAIL_LIMIT);
  }
}

// Reads what the shell wrote; false when its terminal has nothing more.
bool take_shell_output() {
  char buffer[16384];
  const ssize_t n = ::read(service.shell_master, buffer, sizeof buffer);
  if (n <= 0) return false;
  shell_output(buffer, static_cast<size_t>(n));
  return true;
}

// The bridge's thread: the shell's output to the clients, the keyboard
// client's keys into the shell, connections taken and dropped as ever.
void bridge_loop() {
  std::vector<pollfd> fds;
  bool accept_now = false;
  while (!service.bridge_stop.load()) {
    int wait = 1000;
    {
      const std::lock_guard<std::mutex> hold(service.lock);
      serve(accept_now);
      fds.clear();
      fds.push_back(pollfd{service.bridge_wake[0], POLLIN, 0});
      fds.push_back(pollfd{service.shell_master, POLLIN, 0});
      fds.push_back(pollfd{service.listen_fd, POLLIN, 0});
      wait = add_client_polls(fds, now_ms(), wait);
    }
    const int n = ::poll(fds.data(), fds.size(), wait);
    if (n < 0 && errno != EINTR) return;
    const std::lock_guard<std::mutex> hold(service.lock);
    if (n > 0 && (fds[1].revents & POLLIN)) {
      take_shell_output();
    } else if (n > 0 && (fds[1].revents & (POLLHUP | POLLERR))) {
      ::usleep(10000);  // nobody holds the shell's side open: nothing to wait for there
    }
    accept_now = n > 0 && (fds[2].revents & POLLIN);
  }
}

// Connections are looked for at every wait, and at least this often while
// the program only delays.
constexpr uint64_t ACCEPT_EVERY_MS = 100;

void broadcast_output(const char *data, size_t length) {
  for (Client &c : service.clients) {
    if (c.shows) queue_output(c, data, length);
  }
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
    std::fprintf(stderr, "DOOR_CONSOLE: cannot serve the console at %s: %s\n", where.c_str(),
                 why.c_str());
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
  for (Client &c : service.clients) {
    if (c.shows) queue_output(c, CONSOLE_LEAVE_SEQUENCE, sizeof CONSOLE_LEAVE_SEQUENCE - 1);
    if (c.mode != CONSOLE_MODE_INFO) end_session(c, c.mode == CONSOLE_MODE_PAGES ? "" : notice);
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

void console_socket_flush() {
  const std::lock_guard<std::mutex> hold(service.lock);
  serve(now_ms() - service.accepted_ms >= ACCEPT_EVERY_MS);
}

size_t console_socket_read(uint8_t *buffer, size_t size) {
  const std::lock_guard<std::mutex> hold(service.lock);
  if (service.keys.empty()) {
    for (Client &c : service.clients) {
      if (c.fd == service.keyboard && !read_client(c))
        c.closing = true;  // dropped at the next serve
    }
  }
  const size_t n = service.keys.size() < size ? service.keys.size() : size;
  service.keys.copy(reinterpret_cast<char *>(buffer), n);
  service.keys.erase(0, n);
  return n;
}

void console_socket_wait(int timeout_ms, bool want_input, int wake_fd, pollfd *more,
                         int more_count) {
  const std::lock_guard<std::mutex> hold(service.lock);
  const uint64_t start = now_ms();
  std::vector<pollfd> &fds = service.poll_fds;
  bool accept_now = true;
  for (;;) {
    serve(accept_now);
    if (want_input && !service.keys.empty()) return;
    const uint64_t now = now_ms();
    int wait = -1;
    if (timeout_ms >= 0) {
      const uint64_t passed = now - start;
      if (passed >= static_cast<uint64_t>(timeout_ms)) return;
      wait = static_cast<int>(static_cast<uint64_t>(timeout_ms) - passed);
    }
    fds.clear();
    if (wake_fd >= 0) fds.push_back(pollfd{wake_fd, POLLIN, 0});
    const size_t listen_index = fds.size();
    if (service.listen_fd >= 0) fds.push_back(pollfd{service.listen_fd, POLLIN, 0});
    wait = add_client_polls(fds, now, wait);
    // The program's own descriptors (the caller's line) end the wait too.
    const size_t more_at = fds.size();
    for (int i = 0; i < more_count; ++i) fds.push_back(more[i]);
    const int n = ::poll(fds.data(), fds.size(), wait);
    bool more_ready = false;
    for (int i = 0; i < more_count; ++i) {
      more[i].revents = n > 0 ? fds[more_at + static_cast<size_t>(i)].revents : 0;
      more_ready = more_ready || more[i].revents != 0;
    }
    if (more_ready) return;
    if (n < 0 && errno != EINTR) return;
    if (n == 0 && timeout_ms >= 0 && now_ms() - start >= static_cast<uint64_t>(timeout_ms)) return;
    if (n > 0 && wake_fd >= 0 && (fds[0].revents & POLLIN)) return;
    accept_now = n > 0 && listen_index < fds.size() && (fds[listen_index].revents & POLLIN);
  }
}

void console_socket_bell() {
  const std::lock_guard<std::mutex> hold(service.lock);
  serve(false);
  broadcast_output("\a", 1);
  serve(false);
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
  if (named == service.path || !clear_path(named, &why)) return;  // a live one keeps its name
  if (::rename(service.path.c_str(), named.c_str()) == 0) {
    service.path = named;
    set_signal_path(named);
  }
}

void console_socket_page(bool waiting, int node, const char *caller, const char *reason) {
  const std::lock_guard<std::mutex> hold(service.lock);
  if (!waiting) {
    service.page.clear();
    return;
  }
  const std::string payload = std::to_string(node) + '\t' + plain(caller) + '\t' + plain(reason);
  service.page = payload;
  for (Client &c : service.clients) {
    if (c.shows || c.mode == CONSOLE_MODE_PAGES) {
      console_frame_append(c.out, CONSOLE_FRAME_PAGE, payload);
    }
  }
  serve(false);
}

bool console_socket_suspend() {
  const std::lock_guard<std::mutex> hold(service.lock);
  if (service.listen_fd < 0 || service.shell_master >= 0) return false;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  char name[64];
  int slave = -1;
  if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0 &&
      ::ptsname_r(master, name, sizeof name) == 0) {
    slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  if (slave < 0 || ::pipe2(service.bridge_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
    return false;
  }
  serve(false);
  service.shell_master = master;
  service.shell_slave = slave;
  service.shell_tail.clear();
  Client *holder = keyboard_client();
  Client window;
  set_shell_window(holder != nullptr ? *holder : window);
  for (Client &c : service.clients) {
    if (c.shows) queue_output(c, CONSOLE_LEAVE_SEQUENCE, sizeof CONSOLE_LEAVE_SEQUENCE - 1);
  }
  service.keys.clear();
  service.bridge_stop.store(false);
  service.bridge = std::thread(bridge_loop);
  return true;
}

int console_socket_shell_terminal() { return service.shell_slave; }

void console_socket_shell_text(const char *text, size_t length) {
  const std::lock_guard<std::mutex> hold(service.lock);
  if (service.shell_master < 0) return;
  shell_output(text, length);
  serve(false);
}

void console_socket_resume() {
  if (!service.bridge.joinable()) return;
  service.bridge_stop.store(true);
  const char byte = 1;
  const ssize_t n = ::write(service.bridge_wake[1], &byte, 1);
  (void)n;
  service.bridge.join();
  const std::lock_guard<std::mutex> hold(service.lock);
  while (take_shell_output()) {
  }
  ::close(service.shell_master);
  ::close(service.shell_slave);
  ::close(service.bridge_wake[0]);
  ::close(service.bridge_wake[1]);
  service.shell_master = service.shell_slave = -1;
  service.bridge_wake[0] = service.bridge_wake[1] = -1;
  for (Client &c : service.clients) {
    if (c.shows) show_picture(c);
  }
  serve(false);
}
