// The configuration file's keyword reader, shared by every program.
#pragma once

#include <cstdint>

inline constexpr int CONFIG_VALUE_SIZE = 129;  // a value and its NUL

enum : int { CONFIG_FOUND = 0, CONFIG_MISSING = 1, CONFIG_CANNOT_OPEN = 2 };

// Looks `keyword` up in the configuration file at `path` and copies its value
// into `value` (at least CONFIG_VALUE_SIZE bytes). The first piece of at most
// 128 characters that is not a comment (";" in column 1) and contains the
// keyword anywhere, letter case included, matches; its value is built from the
// first "=" on, without blanks, further "=" or the line end. Returns
// CONFIG_FOUND, or CONFIG_MISSING / CONFIG_CANNOT_OPEN with `value` untouched.
int config_lookup(const char *path, const char *keyword, char *value);

// The ordinary decimal conversion of a value: optional sign, digits up to the
// first non-digit, 0 without leading digits; kept to a signed 16-bit number.
int16_t config_number(const char *text);
