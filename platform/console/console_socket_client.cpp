// One console client's life: its connection taken (the peer rule), its
// greeting and the console places, the frames it sends, what it is owed and
// the stall rule.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console/console_socket.h"
#include "platform/console/console_socket_state.h"
#include "platform/host/host.h"

namespace {

ConsoleService &service = console_service;

// Consoles served at once (attached, watching, listening for pages); the
// last place is kept for a client that asks for the keyboard, so that
// watchers can never lock the sysop out. Connections not yet greeted and
// info requests, which go at once, have a few places of their own.
constexpr int MAX_CONSOLES = 16;
constexpr size_t MAX_CONNECTIONS = MAX_CONSOLES + 8;
constexpr size_t READ_CHUNK = 8192;

std::string describe(const ConsoleClient &c) {
  return "uid " + std::to_string(c.uid) + " pid " + std::to_string(c.pid);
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
std::string no_room(const ConsoleClient &c, uint8_t mode) {
  if (!is_console(mode)) return "";
  int consoles = 0;
  for (const ConsoleClient &other : service.clients) {
    consoles += &other != &c && !other.closing && is_console(other.mode);
  }
  if (mode == CONSOLE_MODE_TAKEOVER && console_socket_keyboard_client() != nullptr) --consoles;
  if (!asks_keyboard(mode) && consoles >= MAX_CONSOLES - 1) {
    return "refused: the last console place is kept for the keyboard";
  }
  if (consoles >= MAX_CONSOLES) return "refused: no place left (--takeover takes the keyboard)";
  return "";
}

void greet(ConsoleClient &c, uint8_t mode, ConsoleSize window) {
  c.mode = mode;
  console_socket_set_window(c, window);
  const std::string node = "node " + std::to_string(service.info.node);
  if (const std::string refusal = no_room(c, mode); !refusal.empty()) {
    console_socket_end_session(c, node + ": " + refusal, CONSOLE_END_REFUSED);
    return;
  }
  if (is_console(mode) && mode != CONSOLE_MODE_PAGES && !service.held_notice.empty()) {
    console_frame_append(c.out, CONSOLE_FRAME_NOTICE, service.held_notice);
    service.held_notice.clear();
  }
  switch (mode) {
    case CONSOLE_MODE_ATTACH:
    case CONSOLE_MODE_TAKEOVER: {
      ConsoleClient *holder = console_socket_keyboard_client();
      if (holder != nullptr && mode == CONSOLE_MODE_ATTACH) {
        console_frame_append(c.out, CONSOLE_FRAME_NOTICE,
                             node + ": " + describe(*holder) +
                                 " has the keyboard; watching read-only (--takeover takes it)");
      } else {
        if (holder != nullptr) {
          console_socket_end_session(*holder,
                                     node + ": taken over by another console (" + describe(c) + ")",
                                     CONSOLE_END_TAKEN_OVER);
        }
        service.keyboard = c.fd;
      }
      console_socket_show_picture(c);
      break;
    }
    case CONSOLE_MODE_VIEW:
      console_socket_show_picture(c);
      break;
    case CONSOLE_MODE_INFO: {
      ConsoleInfo info = service.info;
      info.page_waiting = !service.page.empty();
      const ConsoleClient *holder = console_socket_keyboard_client();
      info.attached = holder != nullptr ? describe(*holder) : "";
      for (const ConsoleClient &other : service.clients)
        info.viewers += other.shows && other.fd != service.keyboard;
      console_frame_append(c.out, CONSOLE_FRAME_INFO, console_frame_info_encode(info));
      c.closing = true;
      break;
    }
    case CONSOLE_MODE_PAGES:
      if (!service.page.empty()) console_frame_append(c.out, CONSOLE_FRAME_PAGE, service.page);
      break;
    default:
      console_socket_end_session(c, "unknown console mode", CONSOLE_END_REFUSED);
  }
}

// One frame from a client; false when the client is to be dropped.
bool take_frame(ConsoleClient &c, uint8_t type, const std::string &payload) {
  if (type == CONSOLE_FRAME_HELLO) {
    uint8_t mode = 0;
    ConsoleSize window;
    if (c.mode != 0 || !console_frame_hello_decode(payload, &mode, &window)) return false;
    greet(c, mode, window);
    return true;
  }
  if (c.mode == 0) return false;
  const bool keyboard = c.fd == service.keyboard;
  if (type == CONSOLE_FRAME_KEYS && keyboard && service.shell_master >= 0) {
    // Typed into the shell; what its terminal cannot take now is lost, as
    // keys typed far ahead of a busy program.
    host_write_all(service.shell_master, payload.data(), payload.size(), 0);
  } else if (type == CONSOLE_FRAME_KEYS && keyboard) {
    service.keys += payload;
  }
  ConsoleSize size;
  if (type == CONSOLE_FRAME_SIZE && console_frame_size_decode(payload, &size)) {
    console_socket_set_window(c, size);
    if (keyboard && service.shell_master >= 0) console_socket_set_shell_window(c);
  }
  return true;
}

}  // namespace

void console_socket_accept() {
  for (;;) {
    const int fd = host_retry([] {
      return ::accept4(service.listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    });
    if (fd < 0) return;
    ConsoleClient c;
    c.fd = fd;
    c.since_ms = host_monotonic_ms();
    std::string refusal;
    if (!console_socket_peer(fd, &c.uid, &c.pid)) {
      refusal = "refused: the peer cannot be identified";
    } else if (!console_socket_trusted(c.uid)) {
      refusal =
          "refused: this console is only for uid " + std::to_string(::geteuid()) + " and root";
    } else if (service.clients.size() >= MAX_CONNECTIONS) {
      refusal = "refused: too many connections";
    }
    if (!refusal.empty()) {
      std::string out;
      console_frame_append_end(out, refusal, CONSOLE_END_REFUSED);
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

void console_socket_queue_output(ConsoleClient &c, const char *data, size_t length) {
  console_frame_append(c.out, CONSOLE_FRAME_OUTPUT, data, length);
}

void console_socket_show_picture(ConsoleClient &c) {
  c.shows = true;
  const int hidden = c.view.hidden_rows;
  c.view = ConsoleView{};
  c.view.hidden_rows = hidden;
  if (service.shell_master >= 0) {
    // The shell has the screen: what it showed last, the picture after it.
    if (!service.shell_tail.empty()) {
      console_socket_queue_output(c, service.shell_tail.data(), service.shell_tail.size());
    }
    if (!service.transfer.empty()) {
      console_frame_append(c.out, CONSOLE_FRAME_TRANSFER, service.transfer);
    }
    return;
  }
  c.fresh = true;
  console_socket_queue_output(c, CONSOLE_ENTER_SEQUENCE, sizeof CONSOLE_ENTER_SEQUENCE - 1);
}

void console_socket_set_window(ConsoleClient &c, ConsoleSize size) {
  if (size.rows > 0 && size.columns > 0) {
    c.rows = size.rows;
    c.columns = size.columns;
  }
  c.view.hidden_rows = c.rows < VIDEO_ROWS ? VIDEO_ROWS - c.rows : 0;
  c.view.full_redraw = true;
}

bool console_socket_window_fits(const ConsoleClient &c) {
  return c.rows >= CONSOLE_MIN_ROWS && c.columns >= CONSOLE_MIN_COLUMNS;
}

void console_socket_end_session(ConsoleClient &c, const std::string &notice, uint8_t how) {
  console_frame_append_end(c.out, notice, how);
  c.closing = true;
  c.shows = false;
  if (service.keyboard == c.fd) service.keyboard = -1;
}

ConsoleClient *console_socket_keyboard_client() {
  for (ConsoleClient &c : service.clients) {
    if (c.fd == service.keyboard) return &c;
  }
  return nullptr;
}

bool console_socket_read_client(ConsoleClient &c) {
  while (c.fd != service.keyboard || service.keys.size() < CONSOLE_KEY_LIMIT) {
    char buffer[READ_CHUNK];
    const ssize_t n = host_retry([&] { return ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT); });
    if (n == 0) return false;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    if (c.closing) continue;
    c.in.append(buffer, static_cast<size_t>(n));
    uint8_t type = 0;
    std::string payload;
    for (;;) {
      const int got = console_frame_take(c.in, CONSOLE_FRAMES_FROM_CLIENT, &type, &payload);
      if (got == CONSOLE_FRAME_BAD) return false;
      if (got == CONSOLE_FRAME_PARTIAL) break;
      if (!take_frame(c, type, payload)) return false;
    }
  }
  return true;
}

bool console_socket_write_client(ConsoleClient &c, uint64_t now) {
  while (!c.out.empty()) {
    const ssize_t n = host_retry(
        [&] { return ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT); });
    if (n > 0) {
      c.out.erase(0, static_cast<size_t>(n));
      c.since_ms = now;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return now - c.since_ms < CONSOLE_STALL_MS;
    }
    return false;
  }
  c.since_ms = now;
  return !c.closing;
}

void console_socket_drop(size_t index) {
  ConsoleClient &c = service.clients[index];
  if (service.keyboard == c.fd) service.keyboard = -1;
  ::close(c.fd);
  service.clients.erase(service.clients.begin() + static_cast<long>(index));
}
