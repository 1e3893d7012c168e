// The paging-hours rule.
#include "pagewave/caller_lists.h"
#include "pagewave/pager_settings.h"
#include "platform/dos/dos_clock.h"

namespace {

// Every character but ":" is a digit of the number: 08:30 is 830. The texts
// hold 14 characters at most, which a 64-bit number takes without overflow.
long long hour_number(const char *text) {
  long long value = 0;
  for (const char *p = text; *p != '\0'; ++p) {
    if (*p != ':') value = value * 10 + (*p - '0');
  }
  return value;
}

}  // namespace

int outside_paging_hours() {
  if (!pager.hours_given) return 0;
  const long long start = hour_number(pager.hours_start);
  const long long end = hour_number(pager.hours_end);
  DosTime now{};
  dos_get_time(&now);
  const long long time = now.hour * 100 + now.minute;
  if (end > start) return time < start || time > end ? 1 : 0;
  return time < start && time > end ? 1 : 0;
}
