// The process-wide caller record and its start values.
#include "door/startup/door_info.h"

#include <cstring>

namespace {

DoorInfo door_info_start() {
  DoorInfo info;
  std::memset(&info, 0, sizeof info);
  info.ansi_enabled = 1;
  info.time_limit = 60;
  info.node = 1;
  return info;
}

}  // namespace

DoorInfo door_info = door_info_start();

void door_info_reset() { door_info = door_info_start(); }
