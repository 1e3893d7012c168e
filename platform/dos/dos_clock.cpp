// DOS date and time from the host's local clock.
#include "platform/dos/dos_clock.h"

#include <ctime>

namespace {

// One clock reading supplies both the calendar fields and the fraction, so they belong to the same
// instant.
void local_now(tm *out, long *nanoseconds) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  localtime_r(&ts.tv_sec, out);
  *nanoseconds = ts.tv_nsec;
}

}  // namespace

void dos_get_time(DosTime *time) {
  tm now{};
  long ns = 0;
  local_now(&now, &ns);
  time->hour = now.tm_hour;
  time->minute = now.tm_min;
  // A leap second can arrive as 60, outside DosTime's range.
  time->second = now.tm_sec > 59 ? 59 : now.tm_sec;
  // 987654321 ns gives 98.
  time->hundredths = static_cast<int>(ns / 10000000L);
}

void dos_get_date(DosDate *date) {
  tm now{};
  long ns = 0;
  local_now(&now, &ns);
  date->year = now.tm_year + 1900;
  // tm_mon counts from 0, whereas tm_wday already has Sunday as 0.
  date->month = now.tm_mon + 1;
  date->day = now.tm_mday;
  date->weekday = now.tm_wday;
}
