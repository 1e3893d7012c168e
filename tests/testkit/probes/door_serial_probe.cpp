// A small door for the serial tests: opens COM1 as a door would (FOSSIL when
// one is present), answers what the caller types, and reports how it ended.
//   door_serial_probe echo     echo every byte back until the carrier drops
//   door_serial_probe stall N  the same, after N passes of touching the port
//                              without reading once the first byte is there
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

namespace {

// Bytes that came before the carrier went are still answered.
void echo_until_carrier_lost() {
  for (;;) {
    while (comm_char_ready()) comm_putc(comm_getc());
    if (!comm_carrier()) break;
    pc_serial_idle(5);
  }
  while (comm_char_ready()) comm_putc(comm_getc());
  std::fprintf(stderr, "carrier lost\n");
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: door_serial_probe echo|stall N|flood N|hangup\n");
    return 2;
  }
  door_info.baud_rate = 38400;
  door_info.com_port = 1;
  fossil_detect();
  comm_open(door_info.com_port);
  comm_set_port(38400, 8, 0, 1);
  if (std::strcmp(argv[1], "echo") == 0) {
    comm_puts("ready\r\n");
    echo_until_carrier_lost();
  } else if (std::strcmp(argv[1], "stall") == 0 && argc > 2) {
    comm_puts("ready\r\n");
    const long passes = std::strtol(argv[2], nullptr, 10);
    while (!comm_char_ready() && comm_carrier()) pc_serial_idle(5);
    for (long i = 0; i < passes; ++i) {
      comm_carrier();
      pc_serial_idle(1);
    }
    echo_until_carrier_lost();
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
