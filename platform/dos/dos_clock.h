// The DOS date and time: the host's local time (libfaketime moves it in tests).
#pragma once

#include <cstdint>

struct DosTime {
  int hour;        // 0-23
  int minute;      // 0-59
  int second;      // 0-59
  int hundredths;  // 0-99
};

struct DosDate {
  int year;     // 1980-2099
  int month;    // 1-12
  int day;      // 1-31
  int weekday;  // 0 Sunday - 6 Saturday
};

void dos_get_time(DosTime *time);
void dos_get_date(DosDate *date);
