// The clock side of the poster: the run's date-time text, the time stamp in
// an entry's first line and the freshness test of an entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

inline constexpr size_t DATE_TIME_SIZE = 15;   // MM/DD/YY HH:MM and its NUL
inline constexpr size_t ANSWER_TIME_SIZE = 6;  // HH:MM and its NUL

// MM/DD/YY HH:MM of a local time: two digits each, the year modulo 100.
void format_date_time(char *out, const std::tm &when);
// The same for the current local time.
void build_date_time(char *out);

// The entry's time stamp, taken from its first line: the five characters
// that begin three after the first "at", and the character two after them,
// "P" for an afternoon time (a line that ends before it gives a morning
// time). False when the line holds no "at" or ends before the five time
// characters (nothing to post); nothing beyond the line is read.
bool answer_time_parse(const char *line, char *time_text, bool *afternoon);

// The number of a digit text: each digit adds its value, and the number is
// multiplied by 10 after a digit that is followed by any further character.
// So "10:15" gives 1015 and " 9:05" gives 905.
int32_t digit_text_number(const char *text);

// True when an entry stamped `time_text` (afternoon or not) falls within the
// `window_minutes` that follow it, at the local time hour:minute (0-23, 0-59).
bool answer_is_fresh(const char *time_text, bool afternoon, uint16_t window_minutes, int hour,
                     int minute);
