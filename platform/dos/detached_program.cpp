// Detached programs: started through an intermediate child that exits at
// once, so the program is re-parented and reaped by init, not by the door.
#include "platform/dos/detached_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/host/host.h"

bool host_run_detached(const char *const argv[]) {
  if (argv == nullptr || argv[0] == nullptr || argv[0][0] == '\0') return false;
  int report[2];  // the grandchild's exec closes it; a byte on it says exec failed
  if (pipe2(report, O_CLOEXEC) != 0) return false;
  const pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    close(report[0]);
    const pid_t program = fork();
    if (program > 0) _exit(0);
    if (program < 0) {
      const char failed = 1;
      const ssize_t n = write(report[1], &failed, 1);
      (void)n;
      _exit(127);
    }
    setsid();
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    execvp(argv[0], const_cast<char *const *>(argv));
    const char failed = 1;
    const ssize_t n = write(report[1], &failed, 1);
    (void)n;
    _exit(127);
  }
  close(report[1]);
  host_retry([&] { return waitpid(child, nullptr, 0); });
  char byte = 0;
  const ssize_t n = host_retry([&] { return read(report[0], &byte, 1); });
  close(report[0]);
  return n == 0;
}
