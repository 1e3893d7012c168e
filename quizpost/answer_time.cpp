// Date-time text, entry time stamp and the freshness window.
#include "quizpost/answer_time.h"

#include <cstring>

namespace {

// Two digits of a field, a leading zero below 10; the field is taken
// modulo 100 so the text always fills its 14 places.
void put_two_digits(char *out, int value) {
  auto v = static_cast<unsigned>(value < 0 ? -value : value) % 100U;
  out[0] = static_cast<char>('0' + v / 10);
  out[1] = static_cast<char>('0' + v % 10);
}

}  // namespace

void format_date_time(char *out, const std::tm &when) {
  put_two_digits(out, when.tm_mon + 1);
  out[2] = '/';
  put_two_digits(out + 3, when.tm_mday);
  out[5] = '/';
  put_two_digits(out + 6, when.tm_year + 1900);
  out[8] = ' ';
  put_two_digits(out + 9, when.tm_hour);
  out[11] = ':';
  put_two_digits(out + 12, when.tm_min);
  out[14] = '\0';
}

void build_date_time(char *out) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  format_date_time(out, local);
}

bool answer_time_parse(const char *line, char *time_text, bool *afternoon) {
  const char *at = std::strstr(line, "at");
  if (at == nullptr) return false;
  // The five time characters start three after "at" and must lie in the
  // line; the half-day letter two after them counts only where the line
  // still holds it (a line ending sooner is a morning time).
  size_t from = static_cast<size_t>(at - line);
  size_t length = std::strlen(line);
  if (length < from + 3 + 5) return false;
  std::memcpy(time_text, at + 3, 5);
  time_text[5] = '\0';
  *afternoon = length > from + 3 + 6 && at[3 + 6] == 'P';
  return true;
}

int32_t digit_text_number(const char *text) {
  int32_t number = 0;
  for (const char *p = text; *p != '\0'; ++p) {
    if (*p >= '0' && *p <= '9') {
      number += *p - '0';
      if (p[1] != '\0') number *= 10;
    }
  }
  return number;
}

bool answer_is_fresh(const char *time_text, bool afternoon, uint16_t window_minutes, int hour,
                     int minute) {
  int32_t v = digit_text_number(time_text);
  if (v > 1159) v -= 1200;  // 12:MM counts as 0:MM of its half-day
  const char *colon = std::strchr(time_text, ':');
  int32_t mm = colon != nullptr ? digit_text_number(colon + 1) : 0;
  int32_t w = window_minutes;
  // The entry time plus the window, written like v, hours allowed past 11.
  int32_t end = (v - mm) + 100 * ((mm + w) / 60) + (mm + w) % 60;
  bool now_afternoon = hour >= 12;
  int32_t now = (hour % 12) * 100 + minute;
  return afternoon == now_afternoon && now >= v && now < end;
}
