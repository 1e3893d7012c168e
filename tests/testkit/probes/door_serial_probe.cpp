// A small door for the serial tests: opens COM1 as a door would (FOSSIL when
// one is present), answers what the caller types, and reports how it ended.
//   door_serial_probe echo     echo every byte back until the carrier drops
//   door_serial_probe flood N  send N bytes whatever happens to the line
//   door_serial_probe hangup   send "bye", door_hang_up, report, then wait
//                              for descriptor 3 to reach its end
// Prints "carrier lost" or "done" on standard error and exits with 0.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "door/comm/comm.h"
#include "door/startup/door_info.h"
#include "platform/serial/pc_serial.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: door_serial_probe echo|flood N|hangup\n");
    return 2;
  }
  door_info.baud_rate = 38400;
  door_info.com_port = 1;
  fossil_detect();
  comm_open(door_info.com_port);
  comm_set_port(38400, 8, 0, 1);
  if (std::strcmp(argv[1], "echo") == 0) {
    comm_puts("ready\r\n");
    // Bytes that came before the carrier went are still answered.
    for (;;) {
      while (comm_char_ready()) comm_putc(comm_getc());
      if (!comm_carrier()) break;
      pc_serial_idle(5);
    }
    while (comm_char_ready()) comm_putc(comm_getc());
    std::fprintf(stderr, "carrier lost\n");
  } else if (std::strcmp(argv[1], "flood") == 0 && argc > 2) {
    long count = std::strtol(argv[2], nullptr, 10);
    for (long i = 0; i < count; ++i) comm_putc('x');
    std::fprintf(stderr, comm_carrier() ? "done\n" : "carrier lost\n");
  } else if (std::strcmp(argv[1], "hangup") == 0) {
    comm_puts("bye");
    door_hang_up();
    std::fprintf(stderr, comm_carrier() ? "done\n" : "carrier lost\n");
    char byte = 0;
    while (read(3, &byte, 1) > 0) {
    }
  }
  comm_close();
  return 0;
}
