// door_carrier_lost and its fresh form: the one test of the caller's carrier
// that the key waits and the sysop's shell share.
#include "door/comm/comm.h"
#include "door/startup/door_info.h"
#include "door/terminal/door_input.h"

bool door_carrier_lost() { return door_info.baud_rate != 0 && comm_carrier() == 0; }

bool door_carrier_lost_now() { return door_info.baud_rate != 0 && comm_carrier_now() == 0; }
