// Today's month and day as the birthday test compares them.
#include <cstdio>

#include "cakeday/cakeday.h"
#include "platform/dos/dos_clock.h"

std::string cakeday_today() {
  DosDate date{};
  dos_get_date(&date);
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/", date.month % 100, date.day % 100);
  return text;
}

bool cakeday_is_birthday(const std::string &birthday, const std::string &today) {
  return birthday.find(today) != std::string::npos;
}
