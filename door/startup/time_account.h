// The caller's time: whole minutes on since start-up and minutes left of the
// time limit, by the DOS clock (a run past midnight keeps counting).
#pragma once

#include "door/startup/door_info.h"

// The DOS clock's time of day now (what door start-up stores in start_time).
DoorClock door_clock_now();

// Whole minutes since door_info.start_time.
int door_time_on();

// door_info.time_limit - door_time_on(); negative once the limit is passed.
int door_time_left();
