// DOOR32.SYS, the drop file of BBS packages that hand the door the caller's
// connection as an open descriptor: a telnet socket or a serial device.
#include <cstdio>

#include "door/startup/door_info.h"
#include "door/startup/door_startup.h"
#include "door/startup/drop_file.h"
#include "platform/serial/host_line.h"

namespace {

enum CommType : int16_t { COMM_LOCAL = 0, COMM_SERIAL = 1, COMM_TELNET = 2 };

// A socket carries no speed; the BBS may write 0 for it, which must not turn
// a remote caller into a local logon.
constexpr int32_t SOCKET_RATE = 115200;

}  // namespace

void read_door32_sys() {
  DoorInfo &d = door_info;
  drop_open("DOOR32.SYS", false);
  const int16_t comm_type = drop_number16(drop_line(1));
  const int32_t handle = drop_number32(drop_line(2));
  const int32_t rate = drop_number32(drop_line(3));
  // Line 4 (the BBS software) and 5 (the user's record number) are not used:
  // the BBS name comes from the configuration header, as with every format.
  drop_text(d.user_name, drop_line(6));
  drop_text(d.alias, drop_line(7));
  d.security_level = drop_number16(drop_line(8));
  d.time_limit = drop_number16(drop_line(9));
  // Emulation 0 is plain ASCII; ANSI, Avatar, RIP and "best available"
  // terminals all show ANSI. Some packages leave the last two lines out.
  if (const char *emulation = drop_line_if_present(10))
    d.ansi_enabled = drop_number16(emulation) != 0;
  if (const char *node = drop_line_if_present(11)) d.node = drop_number16(node);
  drop_close();

  if (comm_type == COMM_LOCAL) {
    d.com_port = 0;
    d.baud_rate = 0;
    return;
  }
  if (comm_type != COMM_SERIAL && comm_type != COMM_TELNET) {
    door_startup_fail("\xFE ERROR: Invalid DOOR32.SYS comm type %d!\a\a\n", comm_type);
  }
  const HostDescriptor kind = host_line_descriptor_kind(handle);
  if (comm_type == COMM_TELNET && kind != HostDescriptor::socket) {
    door_startup_fail("\xFE ERROR: DOOR32.SYS handle %ld is not an open socket!\a\a\n",
                      static_cast<long>(handle));
  }
  if (comm_type == COMM_SERIAL && kind != HostDescriptor::terminal) {
    door_startup_fail("\xFE ERROR: DOOR32.SYS handle %ld is not an open serial device!\a\a\n",
                      static_cast<long>(handle));
  }
  char name[24];
  std::snprintf(name, sizeof name, "fd:%ld", static_cast<long>(handle));
  host_line_assign_com(1, name, comm_type == COMM_TELNET);
  d.com_port = 1;
  d.baud_rate = rate > 0 ? rate : SOCKET_RATE;
}
