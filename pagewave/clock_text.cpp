// 12-hour clock text with am/pm and the MM/DD/YYYY date text.
#include "pagewave/clock_text.h"

#include <cstdio>

#include "platform/dos_clock.h"

namespace {

int remembered_minute = 0;

}  // namespace

int make_time_text(char *out) {
  DosTime now{};
  dos_get_time(&now);
  int hour = now.hour;
  const char *suffix = hour > 11 ? "pm" : "am";
  if (hour > 12) hour -= 12;
  if (hour == 0) hour = 12;
  std::snprintf(out, 15, "%2d:%02d%s", hour, now.minute, suffix);
  const int changed = now.minute != remembered_minute ? 1 : 0;
  remembered_minute = now.minute;
  return changed;
}

void make_date_text(char *out) {
  DosDate today{};
  dos_get_date(&today);
  std::snprintf(out, 11, "%02d/%02d/%04d", today.month, today.day, today.year);
}
