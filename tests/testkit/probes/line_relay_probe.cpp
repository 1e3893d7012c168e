// A door's transfer step alone: opens COM1 as the environment says
// (DOOR_COM1, DOOR_TELNET, DOOR_CHARSET) and runs the program given with
// child_run on the line, through the relay when the line has a codec; ends
// with the program's exit code.
//   line_relay_probe PROGRAM ARGS...
#include <string>

#include "platform/dos/child_program.h"
#include "platform/serial/host_line.h"
#include "platform/serial/line_relay.h"

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  HostLine *line = host_line_for_com(1);
  ChildProgram program;
  program.path = child_find_program(argv[1]);
  for (int i = 1; i < argc; ++i) program.arguments.emplace_back(argv[i]);
  program.stderr_fd = 2;
  LineRelay relay;
  if (line_relay_start(line, &relay)) {
    program.stdin_fd = program.stdout_fd = relay.child_fd;
  } else {
    program.stdin_fd = host_line_read_fd(line);
    program.stdout_fd = host_line_write_fd(line);
  }
  const int status = child_run(program);
  line_relay_finish(line, &relay);
  host_line_close_all();
  return status;
}
