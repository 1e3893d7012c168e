// The console socket handed to the sysop's shell: a pseudo-terminal bridged
// to the clients by a thread of its own while the door waits for the child.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/console/console_socket.h"
#include "platform/console/console_socket_state.h"
#include "platform/host/host.h"

namespace {

ConsoleService &service = console_service;

constexpr size_t SHELL_TAIL_LIMIT = 4096;

// What the shell shows goes to every screen, and its tail is kept for a
// sysop who attaches while it runs.
void shell_output(const char *data, size_t length) {
  console_socket_broadcast(data, length);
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
      console_socket_serve(accept_now);
      fds.clear();
      fds.push_back(pollfd{service.bridge_wake[0], POLLIN, 0});
      fds.push_back(pollfd{service.shell_master, POLLIN, 0});
      fds.push_back(pollfd{service.listen_fd, POLLIN, 0});
      wait = console_socket_add_polls(fds, host_monotonic_ms(), wait);
    }
    const int n = ::poll(fds.data(), fds.size(), wait);
    if (n < 0 && errno != EINTR) return;
    const std::lock_guard<std::mutex> hold(service.lock);
    if (n > 0 && (fds[1].revents & POLLIN)) {
      take_shell_output();
    } else if (n > 0 && (fds[1].revents & (POLLHUP | POLLERR))) {
      host_sleep_ms(10);  // nobody holds the shell's side open: nothing to wait for there
    }
    accept_now = n > 0 && (fds[2].revents & POLLIN);
  }
}

// The transfer, or that it is over, to every screen.
void tell_transfer() {
  for (ConsoleClient &c : service.clients) {
    if (c.shows) console_frame_append(c.out, CONSOLE_FRAME_TRANSFER, service.transfer);
  }
}

}  // namespace

void console_socket_transfer(bool sending, const char *file, const char *protocol) {
  const std::lock_guard<std::mutex> hold(service.lock);
  ConsoleTransfer transfer;
  transfer.sending = sending;
  transfer.file = file != nullptr ? file : "";
  transfer.protocol = protocol != nullptr ? protocol : "";
  service.transfer = console_frame_transfer_encode(transfer);
  if (service.shell_master >= 0) {
    tell_transfer();
    console_socket_serve(false);
  }
}

void console_socket_set_shell_window(const ConsoleClient &c) {
  winsize ws{};
  ws.ws_row = c.rows;
  ws.ws_col = c.columns;
  if (::ioctl(service.shell_master, TIOCSWINSZ, &ws) != 0) {
    host_report_failure_on(service.shell_master, "DOOR_CONSOLE",
                           "cannot set the shell's window size");
  }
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
    service.transfer.clear();
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
    return false;
  }
  console_socket_serve(false);
  service.shell_master = master;
  service.shell_slave = slave;
  service.shell_tail.clear();
  ConsoleClient *holder = console_socket_keyboard_client();
  ConsoleClient window;
  console_socket_set_shell_window(holder != nullptr ? *holder : window);
  console_socket_broadcast(CONSOLE_LEAVE_SEQUENCE, sizeof CONSOLE_LEAVE_SEQUENCE - 1);
  if (!service.transfer.empty()) tell_transfer();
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
  console_socket_serve(false);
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
  if (!service.transfer.empty()) {
    service.transfer.clear();
    tell_transfer();
  }
  for (ConsoleClient &c : service.clients) {
    if (c.shows) console_socket_show_picture(c);
  }
  console_socket_serve(false);
}
