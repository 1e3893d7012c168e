// The process-wide record of the caller and the connection in a door.
// Door start-up fills it; the serial driver, the terminal I/O, the status bar
// and the door programs read its fields directly.
#pragma once

#include <cstdint>

inline constexpr int DOOR_TEXT_SIZE = 81;  // 80 characters and the NUL

// A local time of day, as the DOS clock gives it.
struct DoorClock {
  int16_t hour;
  int16_t minute;
  int16_t second;
};

struct DoorInfo {
  char user_name[DOOR_TEXT_SIZE];       // caller's full name
  char first_name[DOOR_TEXT_SIZE];      // user_name up to its first blank
  char location[DOOR_TEXT_SIZE];        // city or location line
  char phone[DOOR_TEXT_SIZE];           // phone number
  char alias[DOOR_TEXT_SIZE];           // alias, or user_name for formats without one
  char bbs_name[DOOR_TEXT_SIZE];        // header line 3
  char drop_directory[DOOR_TEXT_SIZE];  // header line 2 as written, ends in a separator
  int16_t ansi_enabled;                 // the caller's terminal shows ANSI
  int16_t security_level;
  int16_t time_limit;  // minutes left when the door started; F6/F7 change it
  int16_t node;
  int16_t error_correcting;  // the modem link is error-correcting
  int32_t baud_rate;         // connect speed; 0 is local mode (no serial I/O at all)
  int32_t locked_rate;       // speed to program instead of baud_rate when not 0
  int16_t com_port;          // 1-4; other values leave the port closed
  int16_t irq;               // non-standard IRQ 0-15; 0 is the port's usual one
  int16_t fossil;            // a FOSSIL driver serves every port access
  DoorClock start_time;      // local time when start-up finished
};

// The one record of the process, holding its start values at load.
extern DoorInfo door_info;

// Puts every field back to its start value (zero, "", and ansi_enabled 1,
// time_limit 60, node 1).
void door_info_reset();
