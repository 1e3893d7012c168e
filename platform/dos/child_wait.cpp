// The wait for a child program: a pidfd for its end and a self-pipe for the
// program's own end, so that a signal that comes at any moment (just before
// the wait blocks included) wakes it.
#include "platform/dos/child_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/dos/process_table.h"
#include "platform/host/host.h"

namespace {

// How often the groups being ended are looked at, and how often a host
// without pidfds looks for the child's end.
constexpr int LOOK_MS = 50;
// After SIGKILL: how long the groups get to be gone before the wait gives up
// on them (a process stuck in the kernel ends when it comes out).
constexpr uint64_t SETTLE_MS = 1000;
constexpr int MAX_GROUPS = 64;

std::atomic<int> stop_signal{0};
std::atomic<int> wake_fd{-1};
int wake_read_fd = -1;

// What the handlers may reach: the running child's group, and the groups
// below it once it is being ended.
std::atomic<pid_t> running_group{0};
std::atomic<pid_t> stopping_groups[MAX_GROUPS];
std::atomic<int> stopping_count{0};

static_assert(std::atomic<pid_t>::is_always_lock_free, "signal handlers use these");

// Made once in the program's own flow, before any child can be waited for.
void make_wake_pipe() {
  if (wake_read_fd >= 0) return;
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
  wake_read_fd = fds[0];
  wake_fd.store(fds[1]);
}

void drain_wake_pipe() {
  char junk[64];
  while (wake_read_fd >= 0 && ::read(wake_read_fd, junk, sizeof junk) > 0) {
  }
}

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

void on_key_signal(int sig) {
  const int saved_errno = errno;
  const pid_t group = running_group.load();
  if (group > 1) ::kill(-group, sig);
  errno = saved_errno;
}

// The groups of the child and its descendants, added to those already
// known; the handlers see them from here on.
void remember_groups(pid_t pid, std::vector<pid_t> *groups) {
  for (const pid_t g : process_groups_below(process_table_read(), pid)) {
    bool known = false;
    for (const pid_t k : *groups) known = known || k == g;
    if (!known && groups->size() < MAX_GROUPS) groups->push_back(g);
  }
  for (size_t i = 0; i < groups->size(); ++i) stopping_groups[i].store((*groups)[i]);
  stopping_count.store(static_cast<int>(groups->size()));
}

void signal_groups(const std::vector<pid_t> &groups, int sig) {
  for (const pid_t g : groups) {
    ::kill(-g, sig);
    // A stopped job (the sysop's Ctrl+Z) acts on it only once it runs.
    if (sig != SIGKILL) ::kill(-g, SIGCONT);
  }
}

// How the wait is going once an end was asked for.
struct Ending {
  bool asked = false;
  bool killed = false;
  uint64_t deadline = 0;
  std::vector<pid_t> groups;
};

// One step of ending the child; true while there is still something to
// wait for.
bool keep_ending(pid_t pid, bool reaped, Ending *e) {
  const uint64_t now = host_coarse_ms();
  if (!e->asked) {
    e->asked = true;
    e->groups.push_back(pid);
    remember_groups(pid, &e->groups);
    signal_groups(e->groups, stop_signal.load());
    e->deadline = now + CHILD_GRACE_MS;
  }
  if (reaped && !process_groups_live(process_table_read(), e->groups)) return false;
  if (!e->killed && now >= e->deadline) {
    // New processes may have come meanwhile below one that would not end.
    if (!reaped) remember_groups(pid, &e->groups);
    signal_groups(e->groups, SIGKILL);
    e->killed = true;
    e->deadline = now + SETTLE_MS;
  }
  return !reaped || !e->killed || now < e->deadline;
}

// Hands what the pipe holds to the sink; false once it has ended (every
// writer gone) or failed.
bool pass_output(int fd, ChildTextSink sink) {
  char text[4096];
  for (;;) {
    const ssize_t n = ::read(fd, text, sizeof text);
    if (n > 0) {
      sink(text, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

}  // namespace

void child_stop(int sig) {
  const int saved_errno = errno;
  int none = 0;
  stop_signal.compare_exchange_strong(none, sig);
  const int fd = wake_fd.load();
  if (fd >= 0) {
    const char byte = 1;
    const ssize_t n = ::write(fd, &byte, 1);
    (void)n;
  }
  errno = saved_errno;
}

bool child_stopping() { return stop_signal.load() != 0; }

void child_kill_now() {
  const pid_t group = running_group.load();
  if (group > 1) ::kill(-group, SIGKILL);
  const int count = stopping_count.load();
  for (int i = 0; i < count && i < MAX_GROUPS; ++i) {
    const pid_t g = stopping_groups[i].load();
    if (g > 1) ::kill(-g, SIGKILL);
  }
}

void child_keys_take(bool interactive, ChildKeys *saved) {
  for (const int sig : {SIGINT, SIGQUIT}) {
    struct sigaction *previous = sig == SIGINT ? &saved->interrupt : &saved->quit;
    ::sigaction(sig, nullptr, previous);
    struct sigaction action {};
    // A key the program was started with ignored stays ignored.
    const bool ignore = interactive || previous->sa_handler == SIG_IGN;
    action.sa_handler = ignore ? SIG_IGN : on_key_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(sig, &action, nullptr);
  }
}

void child_keys_give_back(const ChildKeys &saved) {
  ::sigaction(SIGINT, &saved.interrupt, nullptr);
  ::sigaction(SIGQUIT, &saved.quit, nullptr);
}

int child_wait(pid_t pid, ChildWatch watch, int output_fd, ChildTextSink sink) {
  make_wake_pipe();
  int output = sink != nullptr ? output_fd : -1;
  running_group.store(pid);
  const int pidfd = open_pidfd(pid);
  int status = -1;
  bool reaped = false;
  Ending ending;
  for (;;) {
    if (!reaped) {
      int s = 0;
      const pid_t r = host_retry([&] { return ::waitpid(pid, &s, WNOHANG); });
      if (r == pid) {
        status = s;
        reaped = true;
      } else if (r < 0) {
        reaped = true;  // not ours to wait for after all
      }
    }
    if (!reaped && watch != nullptr && !child_stopping() && watch()) child_stop(SIGHUP);
    const bool stop = child_stopping();
    if (reaped && !stop) break;
    if (stop && !keep_ending(pid, reaped, &ending)) break;
    // The child's end, a stop request, the next look at the groups or at
    // the watch, or something the child wrote.
    pollfd fds[3] = {
        {reaped ? -1 : pidfd, POLLIN, 0}, {wake_read_fd, POLLIN, 0}, {output, POLLIN, 0}};
    int timeout = stop || pidfd < 0 ? LOOK_MS : -1;
    if (!stop && watch != nullptr && timeout < 0) timeout = CHILD_WATCH_MS;
    ::poll(fds, 3, timeout);
    drain_wake_pipe();
    if (output >= 0 && fds[2].revents != 0 && !pass_output(output, sink)) output = -1;
  }
  // The last words, written just before the end; descendants that still
  // hold the pipe are not waited for.
  if (output >= 0) pass_output(output, sink);
  if (pidfd >= 0) ::close(pidfd);
  stopping_count.store(0);
  running_group.store(0);
  return status;
}

void child_signals_default() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}
