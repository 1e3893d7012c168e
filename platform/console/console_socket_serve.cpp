// Serving every client of the console socket: the frames taken, the pictures
// drawn, what each is owed sent, the waits, and the door's calls that reach
// them all (keys, a bell, a page).
#include <poll.h>

#include <cerrno>
#include <string>

#include "platform/console/console_socket.h"
#include "platform/console/console_socket_state.h"
#include "platform/host/host.h"

ConsoleService console_service;

namespace {

ConsoleService &service = console_service;

// Connections are looked for at every wait, and at least this often while
// the program only delays.
constexpr uint64_t ACCEPT_EVERY_MS = 100;

// Instead of a picture cut to pieces: the size needed, once per window change.
void too_small(ConsoleClient &c, std::string &out) {
  if (!c.view.full_redraw) return;
  c.view.full_redraw = false;
  c.view.cursor_shown = -1;
  out += "\x1b[0m\x1b[2J\x1b[H";
  out += "This window is " + std::to_string(c.columns) + " x " + std::to_string(c.rows) + ".\r\n";
  out += "The door's screen needs " + std::to_string(CONSOLE_MIN_COLUMNS) + " x " +
         std::to_string(CONSOLE_MIN_ROWS) + "\r\nor more: make the window larger.";
}

}  // namespace

// Takes client frames, draws the picture on every client that has caught
// up and sends what each is owed; new connections are taken when
// `accept_now` (the listening socket is looked at only then, so that an idle
// door makes no more calls than with a terminal).
void console_socket_serve(bool accept_now) {
  if (service.listen_fd < 0) return;
  if (accept_now) console_socket_accept();
  const uint64_t now = host_monotonic_ms();
  if (accept_now) service.accepted_ms = now;
  std::string picture;
  for (size_t i = 0; i < service.clients.size();) {
    ConsoleClient &c = service.clients[i];
    bool keep = console_socket_read_client(c);
    if (keep && c.mode == 0 && now - c.since_ms >= CONSOLE_HELLO_MS) keep = false;
    // A picture only for a client that has taken the last one, or the first
    // one behind the greeting.
    if (keep && c.shows && service.shell_master < 0 && (c.out.empty() || c.fresh)) {
      c.fresh = false;
      picture.clear();
      if (console_socket_window_fits(c)) {
        console_render(c.view, picture);
      } else {
        too_small(c, picture);
      }
      if (!picture.empty()) console_socket_queue_output(c, picture.data(), picture.size());
    }
    if (keep) keep = console_socket_write_client(c, now);
    if (keep) {
      ++i;
    } else {
      console_socket_drop(i);
    }
  }
}

void console_socket_broadcast(const char *data, size_t length) {
  for (ConsoleClient &c : service.clients) {
    if (c.shows) console_socket_queue_output(c, data, length);
  }
}

// Adds the clients to a poll: their frames (while keys can be taken) and
// what they are owed. Returns `wait` shortened to the nearest stall or
// greeting limit.
int console_socket_add_polls(std::vector<pollfd> &fds, uint64_t now, int wait) {
  for (const ConsoleClient &c : service.clients) {
    short events = 0;
    if (c.fd != service.keyboard || service.keys.size() < CONSOLE_KEY_LIMIT) events |= POLLIN;
    if (!c.out.empty()) events |= POLLOUT;
    fds.push_back(pollfd{c.fd, events, 0});
    if (!c.out.empty() || c.mode == 0) {
      const uint64_t limit = c.mode == 0 ? CONSOLE_HELLO_MS : CONSOLE_STALL_MS;
      const uint64_t left = now - c.since_ms >= limit ? 0 : limit - (now - c.since_ms);
      if (wait < 0 || left < static_cast<uint64_t>(wait)) wait = static_cast<int>(left) + 1;
    }
  }
  return wait;
}

void console_socket_flush() {
  const std::lock_guard<std::mutex> hold(service.lock);
  console_socket_serve(host_monotonic_ms() - service.accepted_ms >= ACCEPT_EVERY_MS);
}

size_t console_socket_read(uint8_t *buffer, size_t size) {
  const std::lock_guard<std::mutex> hold(service.lock);
  if (service.keys.empty()) {
    for (ConsoleClient &c : service.clients) {
      if (c.fd == service.keyboard && !console_socket_read_client(c))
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
  // A transfer said of a program that never started: the door waits for keys again.
  if (service.shell_master < 0) service.transfer.clear();
  const uint64_t start = host_monotonic_ms();
  std::vector<pollfd> &fds = service.poll_fds;
  bool accept_now = true;
  for (;;) {
    console_socket_serve(accept_now);
    if (want_input && !service.keys.empty()) return;
    const uint64_t now = host_monotonic_ms();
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
    wait = console_socket_add_polls(fds, now, wait);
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
    if (n == 0 && timeout_ms >= 0 &&
        host_monotonic_ms() - start >= static_cast<uint64_t>(timeout_ms)) {
      return;
    }
    if (n > 0 && wake_fd >= 0 && (fds[0].revents & POLLIN)) return;
    accept_now = n > 0 && listen_index < fds.size() && (fds[listen_index].revents & POLLIN);
  }
}

void console_socket_bell() {
  const std::lock_guard<std::mutex> hold(service.lock);
  console_socket_serve(false);
  console_socket_broadcast("\a", 1);
  console_socket_serve(false);
}

void console_socket_page(bool waiting, int node, const char *caller, const char *reason) {
  const std::lock_guard<std::mutex> hold(service.lock);
  if (!waiting) {
    service.page.clear();
    return;
  }
  ConsolePage page;
  page.node = node;
  page.caller = caller != nullptr ? caller : "";
  page.reason = reason != nullptr ? reason : "";
  const std::string payload = console_frame_page_encode(page);
  service.page = payload;
  for (ConsoleClient &c : service.clients) {
    if (c.shows || c.mode == CONSOLE_MODE_PAGES) {
      console_frame_append(c.out, CONSOLE_FRAME_PAGE, payload);
    }
  }
  console_socket_serve(false);
}
