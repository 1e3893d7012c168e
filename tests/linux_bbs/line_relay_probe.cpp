// A door's transfer step alone: opens COM1 as the environment says
// (DOOR_COM1, DOOR_TELNET, DOOR_CHARSET), runs the program given on a relay
// with the relay as its standard input and output, and ends with the
// program's exit code (3 when the line needs no relay).
//   line_relay_probe PROGRAM ARGS...
#include <sys/wait.h>
#include <unistd.h>

#include "platform/host_line.h"
#include "platform/line_relay.h"

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  HostLine *line = host_line_for_com(1);
  LineRelay relay;
  if (!line_relay_open(line, &relay)) return 3;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(relay.child_fd, 0);
    dup2(relay.child_fd, 1);
    close(relay.child_fd);
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  const int status = line_relay_run(line, &relay, pid);
  host_line_close_all();
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}
