// A door that only starts up: reads the header and the drop file as a door
// does, then prints what it learned on standard output, one field a line.
#include <cstdio>

#include "door/startup/door_info.h"
#include "door/startup/door_init.h"
#include "door/startup/door_startup.h"

int main(int argc, char **argv) {
  door_read_startup(argc, argv);
  const DoorInfo &d = door_info;
  std::printf("user_name=%s\nfirst_name=%s\nalias=%s\nlocation=%s\nphone=%s\n", d.user_name,
              d.first_name, d.alias, d.location, d.phone);
  std::printf("bbs_name=%s\ndrop_directory=%s\nheader_text=%s\n", d.bbs_name, d.drop_directory,
              door_header_text);
  std::printf("ansi_enabled=%d\nsecurity_level=%d\ntime_limit=%d\nnode=%d\n", d.ansi_enabled,
              d.security_level, d.time_limit, d.node);
  std::printf("error_correcting=%d\nbaud_rate=%ld\nlocked_rate=%ld\ncom_port=%d\nirq=%d\n",
              d.error_correcting, static_cast<long>(d.baud_rate), static_cast<long>(d.locked_rate),
              d.com_port, d.irq);
  std::printf("fossil=%d\nREADY\n", d.fossil);
  return 0;
}
