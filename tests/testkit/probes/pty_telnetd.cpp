// What a telnet server that runs its doors on a pseudo-terminal (telnetd -E)
// does, in small: the caller's connection, the socket DOOR_COM1=fd:N names,
// on one side; on the other a new pseudo-terminal that becomes the program's
// standard input, output and error (DOOR_COM1=stdio), the bytes copied as
// they are (telnet's binary mode). The program runs as this process (exec),
// so its process id is the one started; the copying is done by a process
// outside its children, which ends once the program and all it started have
// closed the terminal, and then closes the connection.
//   pty_telnetd PROGRAM ARGS...
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Sends what it can of `pending` to `fd` without blocking.
void send_some(int fd, std::string *pending) {
  const ssize_t n = write(fd, pending->data(), pending->size());
  if (n > 0) pending->erase(0, static_cast<size_t>(n));
}

// Until the terminal is closed by every program (EIO on the master) or the
// caller hangs up; what the door sent last still goes to the caller.
void copy(int caller, int master) {
  fcntl(caller, F_SETFL, O_NONBLOCK);
  fcntl(master, F_SETFL, O_NONBLOCK);
  std::string to_caller;
  std::string to_door;
  bool door_open = true;
  char buf[4096];
  while (door_open || !to_caller.empty()) {
    pollfd fds[2] = {{caller,
                      static_cast<short>((to_door.size() < 65536 ? POLLIN : 0) |
                                         (to_caller.empty() ? 0 : POLLOUT)),
                      0},
                     {door_open ? master : -1,
                      static_cast<short>((to_caller.size() < 65536 ? POLLIN : 0) |
                                         (to_door.empty() ? 0 : POLLOUT)),
                      0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EINTR))) door_open = false;
      if (n > 0) to_caller.append(buf, static_cast<size_t>(n));
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = read(caller, buf, sizeof buf);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
      if (n > 0) to_door.append(buf, static_cast<size_t>(n));
    }
    if (!to_caller.empty() && (fds[0].revents & POLLOUT)) send_some(caller, &to_caller);
    if (door_open && !to_door.empty() && (fds[1].revents & POLLOUT)) send_some(master, &to_door);
  }
}

}  // namespace

int main(int argc, char **argv) {
  const char *line = std::getenv("DOOR_COM1");
  if (argc < 2 || line == nullptr || std::strncmp(line, "fd:", 3) != 0) return 2;
  const int caller = std::atoi(line + 3);
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 3;
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  if (terminal < 0) return 3;
  // Twice forked: the copier is no child of the program's.
  const pid_t first = fork();
  if (first < 0) return 3;
  if (first == 0) {
    if (fork() != 0) _exit(0);
    close(terminal);
    copy(caller, master);
    _exit(0);
  }
  waitpid(first, nullptr, 0);
  for (int fd = 0; fd < 3; ++fd) dup2(terminal, fd);
  close(terminal);
  close(caller);
  setenv("DOOR_COM1", "stdio", 1);
  execv(argv[1], argv + 1);
  return 127;
}
