// 12-hour clock text with am/pm and the MM/DD/YYYY date text.
#include "pagewave/clock_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/dos/dos_clock.h"

namespace {

int remembered_minute = 0;

// The clock's fields are in range, so the texts always fit; cut them anyway.
void copy_text(char *out, const char *text, size_t size) {
  const size_t length = std::min(std::strlen(text), size - 1);
  std::memcpy(out, text, length);
  out[length] = '\0';
}

}  // namespace

int make_time_text(char *out) {
  DosTime now{};
  dos_get_time(&now);
  int hour = now.hour;
  const char *suffix = hour > 11 ? "pm" : "am";
  if (hour > 12) hour -= 12;
  if (hour == 0) hour = 12;
  char text[40];
  std::snprintf(text, sizeof text, "%2d:%02d%s", hour, now.minute, suffix);
  copy_text(out, text, 15);
  const int changed = now.minute != remembered_minute ? 1 : 0;
  remembered_minute = now.minute;
  return changed;
}

void make_date_text(char *out) {
  DosDate today{};
  dos_get_date(&today);
  char text[40];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", today.month, today.day, today.year);
  copy_text(out, text, 11);
}
