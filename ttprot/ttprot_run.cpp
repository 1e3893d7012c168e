// Running lrzsz on the line: started directly with its argument list in the
// directory it works in, waited for, and ended with us when the pager or the
// system ends the driver, so that no transfer program outlives it.
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ttprot/ttprot.h"

extern char **environ;

namespace {

volatile sig_atomic_t running_child = 0;

void pass_on(int sig) {
  if (running_child > 0) kill(static_cast<pid_t>(running_child), sig);
}

constexpr int PASSED_SIGNALS[] = {SIGHUP, SIGINT, SIGTERM, SIGQUIT};

// RTS/CTS flow control on a serial line as asked; other lines have none.
// Gives true when the terminal modes were changed and must be put back.
bool set_flow(bool flow, termios *saved) {
  if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, saved) != 0) return false;
  termios modes = *saved;
  if (flow)
    modes.c_cflag |= CRTSCTS;
  else
    modes.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  return tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0;
}

}  // namespace

void ttprot_message(const char *format, ...) {
  std::fputs("ttprot: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

void ttprot_cancel_caller() {
  static const char abort_sequence[] =
      "\x18\x18\x18\x18\x18\x18\x18\x18\x18\x18\b\b\b\b\b\b\b\b\b\b";
  ssize_t ignored = write(STDOUT_FILENO, abort_sequence, sizeof abort_sequence - 1);
  (void)ignored;
}

int ttprot_run(const std::vector<std::string> &argv, const std::string &cwd, bool flow) {
  // Progress reports are for a sysop watching a terminal; into a pipe or a
  // log they would only fill it (and a full pipe stops the transfer).
  std::vector<std::string> words = argv;
  if (isatty(STDERR_FILENO) == 0) words.insert(words.begin() + 1, "-q");
  std::vector<char *> args;
  args.reserve(words.size() + 1);
  for (const std::string &a : words) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The program starts with every signal at its default and none blocked,
  // whatever the pager had ignored (SIGPIPE above all).
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : PASSED_SIGNALS) sigaddset(&defaults, sig);
  sigaddset(&defaults, SIGPIPE);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  struct sigaction action {};
  action.sa_handler = pass_on;
  sigemptyset(&action.sa_mask);
  struct sigaction previous[std::size(PASSED_SIGNALS)] = {};
  for (size_t i = 0; i < std::size(PASSED_SIGNALS); ++i) {
    sigaction(PASSED_SIGNALS[i], &action, &previous[i]);
  }

  termios saved{};
  const bool flow_set = set_flow(flow, &saved);
  // Held back until the child's number is known, so none is lost.
  sigset_t passed;
  sigset_t before;
  sigemptyset(&passed);
  for (int sig : PASSED_SIGNALS) sigaddset(&passed, sig);
  sigprocmask(SIG_BLOCK, &passed, &before);
  pid_t pid = -1;
  const int err = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (err == 0) running_child = pid;
  sigprocmask(SIG_SETMASK, &before, nullptr);

  int result = -1;
  if (err != 0) {
    ttprot_message("cannot run %s: %s (lrzsz is needed)", args[0], std::strerror(err));
  } else {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    running_child = 0;
    result = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  }
  if (flow_set) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  for (size_t i = 0; i < std::size(PASSED_SIGNALS); ++i) {
    sigaction(PASSED_SIGNALS[i], &previous[i], nullptr);
  }
  return result;
}
