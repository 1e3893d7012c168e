// Minutes on and minutes left, across midnight.
#include "door/startup/time_account.h"

#include "platform/dos/dos_clock.h"

// Derives the caller's time from the clock at each call; door_time_left builds on door_time_on,
// and no running total is kept.
DoorClock door_clock_now() {
  DosTime now{};
  dos_get_time(&now);
  return DoorClock{static_cast<int16_t>(now.hour), static_cast<int16_t>(now.minute),
                   static_cast<int16_t>(now.second)};
}

int door_time_on() {
  const DoorClock now = door_clock_now();
  const DoorClock &start = door_info.start_time;
  // Start 23:50:00 and now 00:10:30 give 630 - 85800 = -85170, corrected to 1230 seconds: 20
  // minutes.
  long seconds = (now.hour * 3600L + now.minute * 60L + now.second) -
                 (start.hour * 3600L + start.minute * 60L + start.second);
  if (seconds < 0) seconds += 86400L;  // midnight passed
  return static_cast<int>(seconds / 60);
}

int door_time_left() { return door_info.time_limit - door_time_on(); }
