// Running lrzsz on the line: started directly with its argument list in the
// directory it works in, waited for, and ended with us when the pager or the
// system ends the driver (the signal passed on, SIGKILL after a short
// grace), so that no transfer program outlives it.
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/dos/child_program.h"
#include "platform/dos/child_wait.h"
#include "platform/host/host.h"
#include "ttprot/ttprot.h"

namespace {

// The signals that end the driver while a transfer runs; the interrupt and
// quit keys are passed on by the run itself.
constexpr int ENDING_SIGNALS[] = {SIGHUP, SIGTERM};

// RTS/CTS flow control on a serial line as asked; other lines have none.
// Gives true when the terminal modes were changed and must be put back.
bool set_flow(bool flow, termios *saved) {
  if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, saved) != 0) return false;
  termios modes = *saved;
  if (flow)
    modes.c_cflag |= CRTSCTS;
  else
    modes.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  if (tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0) return true;
  // The transfer goes on with the line's flow control as it is.
  host_report_failure_on(
      STDIN_FILENO, "ttprot",
      flow ? "cannot turn RTS/CTS flow control on" : "cannot turn RTS/CTS flow control off");
  return false;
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
  // The caller is being let go: a line that takes no more has nothing to be told.
  host_write_all(STDOUT_FILENO, abort_sequence, sizeof abort_sequence - 1);
}

int ttprot_run(const std::vector<std::string> &argv, const std::string &cwd, bool flow) {
  ChildProgram child;
  child.arguments = argv;
  // Progress reports are for a sysop watching a terminal; into a pipe or a
  // log they would only fill it (and a full pipe stops the transfer).
  if (isatty(STDERR_FILENO) == 0) child.arguments.insert(child.arguments.begin() + 1, "-q");
  child.path = child_find_on_path(argv[0]);
  child.directory = cwd;
  child.stdin_fd = STDIN_FILENO;
  child.stdout_fd = STDOUT_FILENO;
  child.stderr_fd = STDERR_FILENO;
  if (child.path.empty()) {
    ttprot_message("cannot run %s: %s (lrzsz is needed)", argv[0].c_str(), std::strerror(ENOENT));
    return -1;
  }

  struct sigaction action {};
  action.sa_handler = child_stop;
  sigemptyset(&action.sa_mask);
  struct sigaction previous[std::size(ENDING_SIGNALS)] = {};
  for (size_t i = 0; i < std::size(ENDING_SIGNALS); ++i) {
    sigaction(ENDING_SIGNALS[i], &action, &previous[i]);
  }
  termios saved{};
  const bool flow_set = set_flow(flow, &saved);
  const int result = child_run(child);
  if (result == CHILD_NOT_STARTED && errno == EINTR) {
    ttprot_message("ended before %s could start", argv[0].c_str());
  } else if (result == CHILD_NOT_STARTED) {
    ttprot_message("cannot run %s: %s (lrzsz is needed)", argv[0].c_str(), std::strerror(errno));
  }
  if (flow_set && tcsetattr(STDIN_FILENO, TCSANOW, &saved) != 0) {
    host_report_failure_on(STDIN_FILENO, "ttprot", "cannot put the line's terminal modes back");
  }
  for (size_t i = 0; i < std::size(ENDING_SIGNALS); ++i) {
    sigaction(ENDING_SIGNALS[i], &previous[i], nullptr);
  }
  return result;
}
