// The caller's lrzsz, test patterns and the interrupting relay.
#include "testkit/lrzsz_peer.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

// Runs the caller's transfer program as a child process, makes and checks the data it carries, and
// can break a transfer half way. The pid from start has to be reaped once. When relay cancels, it
// reaps the process itself and a later wait on that pid gives -1; after a hang-up or an
// undisturbed run that is left to wait. processes_in then shows whether anything still runs in a
// test's directory.
extern char **environ;

namespace lrzsz {

pid_t start(const std::vector<std::string> &argv, const std::string &cwd, int in_fd, int out_fd,
            const std::string &err_path, const std::vector<std::string> &env) {
  std::vector<char *> args;
  args.reserve(argv.size() + 1);
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char *> envp;
  envp.reserve(env.size() + 1);
  // The added entries go ahead of the inherited ones, so a lookup that takes the first match, as
  // getenv does, finds the test's value when a name occurs twice.
  for (const std::string &e : env) envp.push_back(const_cast<char *>(e.c_str()));
  for (char **e = environ; *e != nullptr; ++e) envp.push_back(*e);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The actions run in this order in the child. The error file is opened before the directory
  // change, so a relative err_path counts from the test's own directory, and descriptors from 3 up
  // are closed last, once both line ends sit on 0 and 1.
  posix_spawn_file_actions_adddup2(&fa, in_fd, 0);
  posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
  posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec, so SIGPIPE is put back to its default for the
  // child even if the test ignores it.
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &fa, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  // posix_spawnp returns the error number itself, so the message uses rc and not errno.
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  return pid;
}

int wait(pid_t pid, int timeout_s) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Collects the killed process so that it does not stay behind as a zombie.
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A program ended by SIGTERM (15) gives 143, as a shell would report it.
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

std::string pattern(size_t size) {
  std::string bytes(size, '\0');
  // An odd step through each run of 256 bytes meets every value once; the
  // run's number shifts the start so no two runs are the same.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 167 + (i >> 8) * 13) & 0xFF);
  return bytes;
}

bool xmodem_same(const std::string &sent, const std::string &received) {
  // The size test comes first because the unsigned subtraction would wrap for a short file. 1000
  // bytes sent may arrive as 1024, with 24 bytes of padding.
  if (received.size() < sent.size() || received.size() - sent.size() >= 1024) return false;
  if (received.compare(0, sent.size(), sent) != 0) return false;
  for (size_t i = sent.size(); i < received.size(); ++i) {
    if (received[i] != '\x1a') return false;
  }
  return true;
}

std::vector<int> processes_in(const std::string &dir) {
  std::vector<int> found;
  DIR *proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (dirent *e = readdir(proc)) {
    const int pid = std::atoi(e->d_name);
    // Entries such as "self" turn into 0 here and are passed over.
    if (pid <= 0) continue;
    char cwd[4096];
    const std::string link = std::string("/proc/") + e->d_name + "/cwd";
    // readlink adds no terminator, so one byte of the buffer is kept for it. Processes that have
    // just ended or may not be inspected fail here and are skipped.
    const ssize_t n = readlink(link.c_str(), cwd, sizeof cwd - 1);
    if (n <= 0) continue;
    cwd[n] = '\0';
    if (std::strncmp(cwd, dir.c_str(), dir.size()) == 0) found.push_back(pid);
  }
  closedir(proc);
  return found;
}

std::string relay(int driver_fd, int caller_fd, pid_t caller, size_t after, Interrupt how,
                  const std::string &until) {
  std::string drained;
  size_t moved = 0;
  char buf[4096];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  bool interrupted = false;
  auto last_cancel = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < deadline) {
    if (!interrupted && how != Interrupt::none && moved >= after) {
      kill(caller, SIGKILL);
      interrupted = true;
      if (how == Interrupt::hang_up) {
        // shutdown ends the connection for every holder of the socket, yet leaves the descriptor
        // open for its owner to close.
        shutdown(driver_fd, SHUT_RDWR);
        return drained;
      }
      // What the caller's program had sent is still on its way: a terminal
      // program stops between its writes, not in the middle of a block.
      waitpid(caller, nullptr, 0);
      // MSG_DONTWAIT ends the loop once the socket is empty instead of blocking for more.
      for (ssize_t n; (n = recv(caller_fd, buf, sizeof buf, MSG_DONTWAIT)) > 0;) {
        if (write(driver_fd, buf, static_cast<size_t>(n)) != n) return drained;
      }
      // Sets the last cancel far in the past, so the first Ctrl+X goes out at once and not half a
      // second later.
      last_cancel = {};
    }
    // A sender may drop input it had not asked for yet, so the caller
    // presses Ctrl+X again every half second until the driver gives up.
    if (interrupted &&
        std::chrono::steady_clock::now() - last_cancel > std::chrono::milliseconds(500)) {
      const std::string ctrl_x(8, '\x18');
      if (write(driver_fd, ctrl_x.data(), ctrl_x.size()) < 0) return drained;
      last_cancel = std::chrono::steady_clock::now();
    }
    pollfd fds[2] = {{driver_fd, POLLIN, 0}, {caller_fd, POLLIN, 0}};
    const nfds_t count = interrupted ? 1 : 2;
    if (poll(fds, count, 100) < 0 && errno != EINTR) return drained;
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        // The driver's end closing always finishes the relay. The caller's end closing does so
        // only when no interruption is planned; otherwise the loop goes on.
        if (i == 0 || how == Interrupt::none) return drained;  // one side has ended
        continue;
      }
      if (interrupted) {  // the driver's side drained, nothing passed on
        drained.append(buf, static_cast<size_t>(n));
        // Searches all that was drained, so text split over two reads is still found.
        if (!until.empty() && drained.find(until) != std::string::npos) return drained;
        continue;
      }
      const int to = i == 0 ? caller_fd : driver_fd;
      // A hang-up cuts the line at the byte.
      size_t len = static_cast<size_t>(n);
      if (how == Interrupt::hang_up && moved + len > after) len = after - moved;
      // A write may take only part of the buffer, so the rest is offered again.
      for (size_t done = 0; done < len;) {
        const ssize_t w = write(to, buf + done, len - done);
        if (w <= 0) return drained;
        done += static_cast<size_t>(w);
      }
      moved += static_cast<size_t>(n);
    }
  }
  return drained;
}

}  // namespace lrzsz
